var counts = [0, 0, 0, 0, 0];
var s = "31415926535897932384";
for (var i = 1; i <= Length(s); i++) { var d = Ord(Copy(s, i, 1)) - 48; if (d < 5) counts[d]++; }
for (var k = 0; k < 5; k++) ShowMessage(k + ": " + counts[k]);
