var s: String;
begin
  WriteLn(StrToInt('42') + 1);
  WriteLn(FloatToStr(StrToFloat('2.5') * 2));
  s := IntToStr(-17); WriteLn(s + '!');
  WriteLn(IntToStr(Length(IntToStr(123456))));
  WriteLn(CompareText('abc', 'ABC'));
end.
