int steps(int n) { int r = 0; while (n != 1) { if (n % 2 == 0) n = n div 2; else n = 3 * n + 1; r++; } return r; }
{ int i; for (i = 1; i <= 10; i++) ShowMessage(IntToStr(i) + ": " + IntToStr(steps(i))); ShowMessage(IntToStr(steps(27))); }
