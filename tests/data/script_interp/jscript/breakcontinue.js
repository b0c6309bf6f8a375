var s = 0;
for (var i = 1; i <= 100; i++) {
  if (i % 3 == 0) continue;
  if (i > 20) break;
  s += i;
}
ShowMessage(s);
