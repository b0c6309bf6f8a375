function Rev(s)
  dim r, i
  r = ""
  for i = Length(s) to 1 step -1
    r = r & Copy(s, i, 1)
  next
  return r
end function
ShowMessage(Rev("hello"))
ShowMessage(Rev("Quillpress"))
ShowMessage(Rev("héllo"))

