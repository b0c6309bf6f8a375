var moves: Integer;
procedure Hanoi(n: Integer; a, b, c: String);
begin
  if n = 0 then Exit;
  Hanoi(n - 1, a, c, b);
  moves := moves + 1;
  if n = 3 then WriteLn('move 3 ' + a + '->' + c);
  Hanoi(n - 1, b, a, c);
end;
begin
  moves := 0; Hanoi(5, 'A', 'B', 'C'); WriteLn(moves);
end.
