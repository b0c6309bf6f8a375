function Gcd(a, b: Integer): Integer;
begin
  while b <> 0 do begin Result := b; b := a mod b; a := Result; end;
  Result := a;
end;
begin
  WriteLn(Gcd(48, 18)); WriteLn(Gcd(17, 5)); WriteLn(Gcd(1071, 462)); WriteLn(Gcd(100, 75));
end.
