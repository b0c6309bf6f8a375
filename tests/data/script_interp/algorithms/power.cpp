Variant pow2(int b, int e) { Variant r = 1; Variant x = b; while (e > 0) { if (e % 2 == 1) r = r * x; if (e > 1) x = x * x; e = e div 2; } return r; }
{ ShowMessage(IntToStr(pow2(2, 10))); ShowMessage(IntToStr(pow2(3, 13))); ShowMessage(IntToStr(pow2(7, 0))); ShowMessage(IntToStr(pow2(2, 40))); }
