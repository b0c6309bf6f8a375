function Outer(n: Integer): Integer;
var acc: Integer;
  procedure Add(k: Integer);
  begin acc := acc + k; end;
var i: Integer;
begin
  acc := 0;
  for i := 1 to n do Add(i);
  Result := acc;
end;
begin
  WriteLn(Outer(10)); WriteLn(Outer(100));
end.
