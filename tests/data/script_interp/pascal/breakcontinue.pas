var i, s: Integer;
begin
  s := 0;
  for i := 1 to 100 do begin
    if i mod 3 = 0 then Continue;
    if i > 20 then Break;
    s := s + i;
  end;
  WriteLn(s); WriteLn(i);
end.
