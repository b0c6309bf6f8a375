var a = 3, b = 7;
if (a < b) ShowMessage("lt"); if (a <= 3) ShowMessage("le"); if (b > a) ShowMessage("gt");
if (b >= 7) ShowMessage("ge"); if (a != b) ShowMessage("ne"); if ("abc" < "abd") ShowMessage("str lt");
if ("b" > "a") ShowMessage("str gt");
