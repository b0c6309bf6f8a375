var m = [[1, 2, 3], [4, 5, 6], [7, 8, 9]];
var t = 0;
for (var i = 0; i < 3; i++) t += m[i][i];
ShowMessage(t);
m[1][1] = 50;
ShowMessage(m[1][0] + m[1][1] + m[1][2]);
