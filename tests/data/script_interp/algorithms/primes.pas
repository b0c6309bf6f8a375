var i, j: Integer; p: Boolean; s: String;
begin
  s := '';
  for i := 2 to 50 do begin
    p := True; j := 2;
    while (j * j <= i) and p do begin if i mod j = 0 then p := False; j := j + 1; end;
    if p then s := s + IntToStr(i) + ' ';
  end;
  ShowMessage(s);
end.
