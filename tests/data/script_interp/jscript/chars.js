var s = "abcxyz", r = "";
for (var i = 1; i <= Length(s); i++) r = r + Chr(Ord(Copy(s, i, 1)) - 32);
ShowMessage(r);
ShowMessage(Ord("A")); ShowMessage(Chr(97));
