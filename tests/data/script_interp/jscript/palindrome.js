function isPal(s) {
  var n = Length(s);
  for (var i = 1; i <= Trunc(n / 2); i++) if (Copy(s, i, 1) != Copy(s, n - i + 1, 1)) return 0;
  return 1;
}
var words = ["racecar", "hello", "abba", "a", "ab"];
for (var i = 0; i < 5; i++) { if (isPal(words[i]) == 1) ShowMessage(words[i] + " yes"); else ShowMessage(words[i] + " no"); }
