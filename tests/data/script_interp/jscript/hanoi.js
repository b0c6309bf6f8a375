var moves = 0;
function hanoi(n, a, b, c) {
  if (n == 0) return;
  hanoi(n - 1, a, c, b);
  moves++;
  hanoi(n - 1, b, a, c);
}
hanoi(6, "A", "B", "C"); ShowMessage(moves);
