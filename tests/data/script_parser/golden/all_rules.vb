imports "unit1.vb"
dim i as integer, arr[10, 2], s = "a"
dim d as decimal = 1.5
sub Show(byref x, byval y as string)
  x = x + 1
end sub
function Twice(a) as integer
  return a * 2 / 1 \ 3 mod 2 as TObject
end function
i = -1 + 2 - 3 & "x"
if i >= 1 and not i <> 2 or i <= 0 xor i = 1 then Show(i, s)
if i > 5 then
  i = 0
elseif i < 2 then
  i = 1
else
  i = 2
end if
select case i
case 1, 2..3: j = 1
case 4:
  j = 2
case else:
  j = 3
end select
do
  i = i + 1
  if i > 5 then exit
loop until i = 10
do
  continue
loop while i < 3
while i < 20
  i = i + 1 : break
wend
for i = 1 to 10 step 2
  j = j * i
next
try
  arr[0, 1] = Twice(i)
finally
  j = 0
end try
try
  j = 1
catch
  j = 2
end try
with Memo1
  Color = [1, 2] in 1 is TObject
end with
set p = new TObject(nil)
delete p
p = addressof Show
s = <Customers."Company"> ' comment
rem a whole-line comment
