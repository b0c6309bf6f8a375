function Gcd(a, b)
  dim t
  while b <> 0
    t = b : b = a mod b : a = t
  wend
  return a
end function
ShowMessage(IntToStr(Gcd(48, 18)))
ShowMessage(IntToStr(Gcd(1071, 462)))
ShowMessage(IntToStr(Gcd(17, 5)))

