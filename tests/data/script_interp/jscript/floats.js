ShowMessage(7 / 2); ShowMessage(1 / 4); ShowMessage(10 / 8); ShowMessage(2.5 * 4); ShowMessage(0.5 + 0.25);
ShowMessage(Trunc(7.9)); ShowMessage(Trunc(-7.9)); ShowMessage(-2.5 * 2);
