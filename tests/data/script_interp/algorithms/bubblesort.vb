dim a, i, j, t, s
a = [5, 3, 8, 1, 9, 2, 7, 4]
for i = 0 to 6
  for j = 0 to 6 - i
    if a[j] > a[j + 1] then
      t = a[j] : a[j] = a[j + 1] : a[j + 1] = t
    end if
  next
next
s = ""
for i = 0 to 7
  s = s & IntToStr(a[i]) & " "
next
ShowMessage(s)

