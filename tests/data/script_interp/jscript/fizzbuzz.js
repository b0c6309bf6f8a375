for (var i = 1; i <= 20; i++) {
  if (i % 15 == 0) ShowMessage("FizzBuzz");
  else if (i % 3 == 0) ShowMessage("Fizz");
  else if (i % 5 == 0) ShowMessage("Buzz");
  else ShowMessage(i);
}
