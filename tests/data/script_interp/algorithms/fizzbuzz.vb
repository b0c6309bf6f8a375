dim i
for i = 1 to 15
  if i mod 15 = 0 then
    ShowMessage("FizzBuzz")
  elseif i mod 3 = 0 then
    ShowMessage("Fizz")
  elseif i mod 5 = 0 then
    ShowMessage("Buzz")
  else
    ShowMessage(IntToStr(i))
  end if
next

