var n, steps: Integer;
begin
  n := 27; steps := 0;
  repeat
    if n mod 2 = 0 then n := n div 2 else n := 3 * n + 1;
    steps := steps + 1;
  until n = 1;
  WriteLn(steps);
  n := 0;
  while n < 100 do n := n * 2 + 1;
  WriteLn(n);
end.
