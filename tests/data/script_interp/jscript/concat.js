ShowMessage("a" + 1); ShowMessage(1 + "a"); ShowMessage(1 + 2 + "a"); ShowMessage("a" + 1 + 2);
var x = 5; x += 3; ShowMessage(x); x -= 2; ShowMessage(x); x *= 4; ShowMessage(x); x /= 8; ShowMessage(x);
