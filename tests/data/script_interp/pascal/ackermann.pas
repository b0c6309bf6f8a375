function Ack(m, n: Integer): Integer;
begin
  if m = 0 then Result := n + 1
  else if n = 0 then Result := Ack(m - 1, 1)
  else Result := Ack(m - 1, Ack(m, n - 1));
end;
begin
  WriteLn(Ack(2, 3)); WriteLn(Ack(3, 3));
end.
