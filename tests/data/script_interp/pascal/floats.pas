var x: Double;
begin
  x := 7 / 2; WriteLn(FloatToStr(x));
  WriteLn(FloatToStr(1 / 4)); WriteLn(FloatToStr(10 / 8)); WriteLn(FloatToStr(Sqrt(144)));
  WriteLn(FloatToStr(Abs(-2.5))); WriteLn(FloatToStr(Int(3.75))); WriteLn(FloatToStr(Frac(3.75)));
  WriteLn(Round(2.5)); WriteLn(Round(3.5)); WriteLn(Round(-2.5)); WriteLn(Trunc(-3.7)); WriteLn(Trunc(3.7));
end.
