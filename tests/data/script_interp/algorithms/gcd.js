function gcd(a, b) { while (b != 0) { var t = b; b = a % b; a = t; } return a; }
ShowMessage(IntToStr(gcd(48, 18))); ShowMessage(IntToStr(gcd(1071, 462))); ShowMessage(IntToStr(gcd(17, 5)));
