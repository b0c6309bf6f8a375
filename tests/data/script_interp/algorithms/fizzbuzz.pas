var i: Integer;
begin
  for i := 1 to 15 do
    if i mod 15 = 0 then ShowMessage('FizzBuzz')
    else if i mod 3 = 0 then ShowMessage('Fizz')
    else if i mod 5 = 0 then ShowMessage('Buzz')
    else ShowMessage(IntToStr(i));
end.
