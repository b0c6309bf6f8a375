dim i, j, p, s
s = ""
for i = 2 to 50
  p = 1
  j = 2
  while j * j <= i
    if i mod j = 0 then p = 0
    j = j + 1
  wend
  if p = 1 then s = s & IntToStr(i) & " "
next
ShowMessage(s)

