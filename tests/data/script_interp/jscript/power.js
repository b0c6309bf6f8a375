function pow(b, e) { var r = 1; while (e > 0) { if (e % 2 == 1) r = r * b; b = b * b; e = Trunc(e / 2); } return r; }
ShowMessage(pow(2, 10)); ShowMessage(pow(3, 7)); ShowMessage(pow(7, 0)); ShowMessage(pow(5, 5));
