function Pow(b, e)
  dim r
  r = 1
  while e > 0
    if e mod 2 = 1 then r = r * b
    if e > 1 then b = b * b
    e = e \ 2
  wend
  return r
end function
ShowMessage(IntToStr(Pow(2, 10)))
ShowMessage(IntToStr(Pow(3, 13)))
ShowMessage(IntToStr(Pow(7, 0)))
ShowMessage(IntToStr(Pow(2, 40)))

