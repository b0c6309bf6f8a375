{
  int a[8]; int i, j, t; string s = "";
  a[0] = 5; a[1] = 3; a[2] = 8; a[3] = 1; a[4] = 9; a[5] = 2; a[6] = 7; a[7] = 4;
  for (i = 0; i < 7; i++) for (j = 0; j < 7 - i; j++)
    if (a[j] > a[j + 1]) { t = a[j]; a[j] = a[j + 1]; a[j + 1] = t; }
  for (i = 0; i < 8; i++) s = s + IntToStr(a[i]) + " ";
  ShowMessage(s);
}
