var s: String; i: Integer;
begin
  s := 'Hello, World';
  WriteLn(Length(s)); WriteLn(Copy(s, 8, 5)); WriteLn(Pos('World', s)); WriteLn(UpperCase(s)); WriteLn(LowerCase(s));
  Delete(s, 6, 7); WriteLn(s); Insert(' there', s, 6); WriteLn(s);
  for i := 1 to 3 do s := s + IntToStr(i); WriteLn(s);
  WriteLn(Trim('   padded   ') + '|');
end.
