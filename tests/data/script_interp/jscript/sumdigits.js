function digits(n) { var s = 0; while (n > 0) { s += n % 10; n = Trunc(n / 10); } return s; }
ShowMessage(digits(12345)); ShowMessage(digits(99999)); ShowMessage(digits(1000001));
