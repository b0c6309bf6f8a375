var i: Integer; s: String;
begin
  s := '';
  for i := 1 to 20 do
    if i in [2, 3, 5, 7, 11..13, 17, 19] then s := s + IntToStr(i) + ',';
  WriteLn(s);
  if 'e' in ['a', 'e', 'i', 'o', 'u'] then WriteLn('vowel');
end.
