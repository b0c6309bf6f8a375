var s = "";
for (var i = 2; i <= 50; i++) {
  var p = 1;
  for (var j = 2; j * j <= i; j++) if (i % j == 0) p = 0;
  if (p == 1) s = s + IntToStr(i) + " ";
}
ShowMessage(s);
