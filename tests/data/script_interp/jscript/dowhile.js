var i = 0, s = 0;
do { s += i; i++; } while (i < 10);
ShowMessage(s);
do { ShowMessage("once"); } while (false);
