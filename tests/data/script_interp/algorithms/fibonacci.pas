var a, b, t, i: Integer; s: String;
begin
  a := 0; b := 1; s := '';
  for i := 1 to 15 do begin s := s + IntToStr(a) + ' '; t := a + b; a := b; b := t; end;
  ShowMessage(s);
end.
