var count = 0;
for (var i = 2; i <= 100; i++) {
  var prime = 1;
  for (var j = 2; j * j <= i; j++) { if (i % j == 0) { prime = 0; break; } }
  if (prime == 1) { count++; ShowMessage(i); }
}
ShowMessage("count " + count);
