int gcd(int a, int b) { int t; while (b != 0) { t = b; b = a % b; a = t; } return a; }
{ ShowMessage(IntToStr(gcd(48, 18))); ShowMessage(IntToStr(gcd(1071, 462))); ShowMessage(IntToStr(gcd(17, 5))); }
