function Fact(n)
  if n <= 1 then return 1
  return n * Fact(n - 1)
end function
dim i
for i = 1 to 12
  ShowMessage(IntToStr(i) & "! = " & IntToStr(Fact(i)))
next

