const
  Limit = 10;
  Greeting = 'Hi';
  Factor = 3;
var i, s: Integer;
begin
  s := 0;
  for i := 1 to Limit do s := s + i * Factor;
  WriteLn(Greeting + ' ' + IntToStr(s));
end.
