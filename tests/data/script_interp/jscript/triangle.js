for (var i = 1; i <= 5; i++) { var s = ""; for (var j = 0; j < i; j++) s = s + "*"; ShowMessage(s); }
