var a = 17, b = 5;
ShowMessage(a + b); ShowMessage(a - b); ShowMessage(a * b); ShowMessage(a % b); ShowMessage(-a % b);
ShowMessage(a / b); ShowMessage((a + b) * (a - b)); ShowMessage(2 + 3 * 4 - 6 / 2);
