function Gcd(a, b: Integer): Integer;
var t: Integer;
begin while b <> 0 do begin t := b; b := a mod b; a := t; end; Result := a; end;
begin ShowMessage(IntToStr(Gcd(48, 18))); ShowMessage(IntToStr(Gcd(1071, 462))); ShowMessage(IntToStr(Gcd(17, 5))); end.
