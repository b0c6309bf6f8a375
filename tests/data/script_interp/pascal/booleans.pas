var a, b: Boolean; i: Integer;
begin
  for i := 0 to 3 do begin
    a := (i and 1) = 1; b := (i and 2) = 2;
    if a and b then WriteLn('both')
    else if a or b then WriteLn('one')
    else WriteLn('none');
    if a xor b then WriteLn('xor') ;
    if not a then WriteLn('not a');
  end;
end.
