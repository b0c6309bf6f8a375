var y, m, d: Word; dt: TDateTime;
begin
  dt := EncodeDate(2024, 2, 28) + 1;
  DecodeDate(dt, y, m, d);
  WriteLn(IntToStr(y) + '-' + IntToStr(m) + '-' + IntToStr(d));
  WriteLn(DayOfWeek(EncodeDate(2024, 1, 1)));
  WriteLn(FormatDateTime('yyyy/mm/dd', EncodeDate(2001, 9, 9)));
  WriteLn(FormatDateTime('hh:nn:ss', EncodeTime(13, 45, 30, 0)));
end.
