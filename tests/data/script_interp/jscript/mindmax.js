var a = [12, -4, 33, 7, 0, 33, -9];
var mn = a[0], mx = a[0], sum = 0;
for (var i = 0; i < 7; i++) { if (a[i] < mn) mn = a[i]; if (a[i] > mx) mx = a[i]; sum += a[i]; }
ShowMessage(mn); ShowMessage(mx); ShowMessage(sum);
