for (var i = 1; i <= 4; i++) {
  var line = "";
  for (var j = 1; j <= 4; j++) line = line + (i * j) + " ";
  ShowMessage(line);
}
