bool isPal(string s) { int n = Length(s), i; for (i = 1; i <= n div 2; i++) if (Copy(s, i, 1) != Copy(s, n - i + 1, 1)) return false; return true; }
void check(string s) { if (isPal(s)) ShowMessage(s + " yes"); else ShowMessage(s + " no"); }
{ check("racecar"); check("hello"); check("abba"); check("x"); }
