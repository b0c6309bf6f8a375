function toBin(n) { if (n == 0) return "0"; var r = ""; while (n > 0) { r = (n % 2) + r; n = Trunc(n / 2); } return r; }
for (var i = 0; i <= 10; i++) ShowMessage(toBin(i));
ShowMessage(toBin(255));
