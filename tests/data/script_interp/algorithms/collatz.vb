function Steps(n)
  dim r
  r = 0
  while n <> 1
    if n mod 2 = 0 then
      n = n \ 2
    else
      n = 3 * n + 1
    end if
    r = r + 1
  wend
  return r
end function
dim i
for i = 1 to 10
  ShowMessage(IntToStr(i) & ": " & IntToStr(Steps(i)))
next
ShowMessage(IntToStr(Steps(27)))

