int fact(int n) { if (n <= 1) { return 1; } return n * fact(n - 1); }
{ int i; for (i = 1; i <= 12; i++) ShowMessage(IntToStr(i) + "! = " + IntToStr(fact(i))); }
