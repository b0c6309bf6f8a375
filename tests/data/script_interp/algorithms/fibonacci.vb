dim a, b, t, i, s
a = 0 : b = 1 : s = ""
for i = 1 to 15
  s = s & IntToStr(a) & " "
  t = a + b : a = b : b = t
next
ShowMessage(s)

