for (var i = 0; i < 6; i++) {
  switch (i) {
    case 0: { ShowMessage("zero"); break; }
    case 1: { ShowMessage("one"); break; }
    case 2: { ShowMessage("two"); break; }
    default: { ShowMessage("many " + i); break; }
  }
}
