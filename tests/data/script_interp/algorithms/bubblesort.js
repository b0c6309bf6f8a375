var a = [5, 3, 8, 1, 9, 2, 7, 4];
for (var i = 0; i < 7; i++) for (var j = 0; j < 7 - i; j++)
  if (a[j] > a[j + 1]) { var t = a[j]; a[j] = a[j + 1]; a[j + 1] = t; }
var s = ""; for (var k = 0; k < 8; k++) s = s + IntToStr(a[k]) + " ";
ShowMessage(s);
