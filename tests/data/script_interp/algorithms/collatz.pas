function Steps(n: Integer): Integer;
begin Result := 0; while n <> 1 do begin if n mod 2 = 0 then n := n div 2 else n := 3 * n + 1; Result := Result + 1; end; end;
var i: Integer;
begin for i := 1 to 10 do ShowMessage(IntToStr(i) + ': ' + IntToStr(Steps(i))); ShowMessage(IntToStr(Steps(27))); end.
