var log = "";
try { log = log + "a"; } finally { log = log + "b"; }
ShowMessage(log);
for (var i = 1; i <= 3; i++) {
  try { if (i == 2) continue; ShowMessage("body " + i); } finally { ShowMessage("finally " + i); }
}
