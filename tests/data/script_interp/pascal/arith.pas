var a, b: Integer;
begin
  a := 17; b := 5;
  WriteLn(a + b); WriteLn(a - b); WriteLn(a * b); WriteLn(a div b); WriteLn(a mod b);
  WriteLn(-a div b); WriteLn(-a mod b); WriteLn(a div (-b)); WriteLn((a + b) * (a - b));
  WriteLn(2 + 3 * 4 - 6 div 2);
end.
