var big: Int64; i: Integer;
begin
  big := 1;
  for i := 1 to 40 do big := big * 2;
  WriteLn(IntToStr(big));
  WriteLn(IntToStr(big div 3)); WriteLn(IntToStr(big mod 1000007));
  WriteLn(IntToStr(StrToInt64('123456789012')));
end.
