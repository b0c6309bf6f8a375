function ToBin(n: Integer): String;
begin
  Result := '';
  if n = 0 then Result := '0';
  while n > 0 do begin
    Result := IntToStr(n mod 2) + Result;
    n := n div 2;
  end;
end;
var i: Integer;
begin
  for i := 0 to 10 do WriteLn(ToBin(i));
  WriteLn(ToBin(255)); WriteLn(ToBin(1024));
end.
