for (var i = 0; i < 4; i++) {
  var a = (i % 2) == 1, b = i >= 2;
  if (a && b) ShowMessage("both");
  else if (a || b) ShowMessage("one");
  else ShowMessage("none");
  if (!a) ShowMessage("not a");
}
