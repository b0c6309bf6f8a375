function FirstMultiple(n, m: Integer): Integer;
var i: Integer;
begin
  Result := -1;
  for i := n to n + 100 do
    if i mod m = 0 then begin Result := i; Exit; end;
end;
begin
  WriteLn(FirstMultiple(10, 7)); WriteLn(FirstMultiple(50, 13)); WriteLn(FirstMultiple(1, 1));
end.
