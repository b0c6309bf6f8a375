var a = [5, 3, 8, 1, 9, 2, 7, 4];
var n = 8;
for (var i = 0; i < n - 1; i++)
  for (var j = 0; j < n - 1 - i; j++)
    if (a[j] > a[j + 1]) { var t = a[j]; a[j] = a[j + 1]; a[j + 1] = t; }
var s = "";
for (var k = 0; k < n; k++) s = s + a[k] + " ";
ShowMessage(s);
