function gcd(a, b) { while (b != 0) { var t = b; b = a % b; a = t; } return a; }
ShowMessage(gcd(48, 18)); ShowMessage(gcd(17, 5)); ShowMessage(gcd(1071, 462));
