import "unit1.js";
var i = 0, arr[10, 2], s;
function Show(&x, y) {
  x += 1;
}
function Twice(a) {
  return a * 2;
}
i = -1 + 2;
if (i >= 1 && !(i != 2) || i <= 0) Show(i, s); else i = 0;
switch (i) {
  case 1: i = 1;
  case 2..3: { i = 2; break; }
  default: i = 3;
}
do { i++; continue; } while (i == 10);
while (i < 20) i--;
for (i = 0; i < 10; i++) s = s + i;
for (var k = 0; k < 2; ) k++
try { arr[0, 1] = Twice(i); } finally { i -= 1; }
try i = 1; except i = 2;
with (Memo1) Font.Color = [1, 2];
delete p;
p = new TObject();
s = <Customers."Company">;
{ s = "a\"b\n" + 0xFF; }
