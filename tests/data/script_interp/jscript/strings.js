var s = "Hello, World";
ShowMessage(Length(s)); ShowMessage(Copy(s, 8, 5)); ShowMessage(Pos("World", s)); ShowMessage(UpperCase(s));
var r = "";
for (var i = 1; i <= 3; i++) r = r + i;
ShowMessage(s + r);
