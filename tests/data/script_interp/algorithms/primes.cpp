{
  int i, j, p; string s = "";
  for (i = 2; i <= 50; i++) {
    p = 1;
    for (j = 2; j * j <= i; j++) if (i % j == 0) p = 0;
    if (p == 1) s = s + IntToStr(i) + " ";
  }
  ShowMessage(s);
}
