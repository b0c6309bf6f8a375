{
  int a = 0, b = 1, t, i; string s = "";
  for (i = 1; i <= 15; i++) { s = s + IntToStr(a) + " "; t = a + b; a = b; b = t; }
  ShowMessage(s);
}
