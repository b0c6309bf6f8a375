procedure Swap(var a, b: Integer);
var t: Integer;
begin t := a; a := b; b := t; end;
procedure AddTo(var total: Integer; x: Integer);
begin total := total + x; end;
var x, y, sum, i: Integer;
begin
  x := 10; y := 20; Swap(x, y); WriteLn(x); WriteLn(y);
  sum := 0; for i := 1 to 10 do AddTo(sum, i * i); WriteLn(sum);
end.
