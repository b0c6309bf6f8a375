function Pow(b, e: Integer): Int64;
var r, x: Int64;
begin r := 1; x := b; while e > 0 do begin if e mod 2 = 1 then r := r * x; if e > 1 then x := x * x; e := e div 2; end; Result := r; end;
begin ShowMessage(IntToStr(Pow(2, 10))); ShowMessage(IntToStr(Pow(3, 13))); ShowMessage(IntToStr(Pow(7, 0))); ShowMessage(IntToStr(Pow(2, 40))); end.
