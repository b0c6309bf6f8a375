function Fact(n: Integer): Int64;
begin
  if n <= 1 then Result := 1 else Result := n * Fact(n - 1);
end;
var i: Integer;
begin
  for i := 1 to 20 do ShowMessage(IntToStr(i) + '! = ' + IntToStr(Fact(i)));
end.
