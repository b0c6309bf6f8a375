var a = 0, b = 1, s = "";
for (var i = 1; i <= 15; i++) { s = s + IntToStr(a) + " "; var t = a + b; a = b; b = t; }
ShowMessage(s);
