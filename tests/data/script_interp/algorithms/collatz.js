function steps(n) { var r = 0; while (n != 1) { if (n % 2 == 0) n = n / 2; else n = 3 * n + 1; r++; } return r; }
for (var i = 1; i <= 10; i++) ShowMessage(IntToStr(i) + ": " + IntToStr(steps(i)));
ShowMessage(IntToStr(steps(27)));
