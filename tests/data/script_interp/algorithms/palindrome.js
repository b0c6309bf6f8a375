function isPal(s) { var n = Length(s); for (var i = 1; i <= Trunc(n / 2); i++) if (Copy(s, i, 1) != Copy(s, n - i + 1, 1)) return false; return true; }
function check(s) { if (isPal(s)) ShowMessage(s + " yes"); else ShowMessage(s + " no"); }
check("racecar"); check("hello"); check("abba"); check("x");
