function IsPal(s)
  dim n, i
  n = Length(s)
  for i = 1 to n \ 2
    if Copy(s, i, 1) <> Copy(s, n - i + 1, 1) then return False
  next
  return True
end function
sub Check(s)
  if IsPal(s) then
    ShowMessage(s & " yes")
  else
    ShowMessage(s & " no")
  end if
end sub
Check("racecar")
Check("hello")
Check("abba")
Check("x")

