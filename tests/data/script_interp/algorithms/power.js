function pow(b, e) { var r = 1; while (e > 0) { if (e % 2 == 1) r = r * b; if (e > 1) b = b * b; e = Trunc(e / 2); } return r; }
ShowMessage(IntToStr(pow(2, 10))); ShowMessage(IntToStr(pow(3, 13))); ShowMessage(IntToStr(pow(7, 0))); ShowMessage(IntToStr(pow(2, 40)));
