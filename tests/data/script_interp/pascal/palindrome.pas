function IsPal(s: String): Boolean;
var i, n: Integer;
begin
  Result := True; n := Length(s);
  for i := 1 to n div 2 do
    if s[i] <> s[n - i + 1] then Result := False;
end;
procedure Check(s: String);
begin
  if IsPal(s) then WriteLn(s + ' yes') else WriteLn(s + ' no');
end;
begin
  Check('racecar'); Check('hello'); Check('abba'); Check('a'); Check('ab');
end.
