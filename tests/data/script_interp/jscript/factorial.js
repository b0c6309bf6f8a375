function fact(n) { var r = 1; for (var i = 2; i <= n; i++) r = r * i; return r; }
for (var i = 1; i <= 12; i++) ShowMessage(i + "! = " + fact(i));
