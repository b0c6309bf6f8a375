function IsPal(s: String): Boolean;
var i, n: Integer;
begin Result := True; n := Length(s); for i := 1 to n div 2 do if Copy(s, i, 1) <> Copy(s, n - i + 1, 1) then Result := False; end;
procedure Check(s: String);
begin if IsPal(s) then ShowMessage(s + ' yes') else ShowMessage(s + ' no'); end;
begin Check('racecar'); Check('hello'); Check('abba'); Check('x'); end.
