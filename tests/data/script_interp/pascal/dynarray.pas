var a: array of Integer; i, s: Integer;
begin
  SetLength(a, 10);
  for i := 0 to 9 do a[i] := i * i;
  s := 0;
  for i := 0 to 9 do s := s + a[i];
  WriteLn(s); WriteLn(Length(a));
  SetLength(a, 3);
  WriteLn(Length(a)); WriteLn(a[2]);
end.
