function ack(m, n) {
  if (m == 0) return n + 1;
  if (n == 0) return ack(m - 1, 1);
  return ack(m - 1, ack(m, n - 1));
}
ShowMessage(ack(2, 3)); ShowMessage(ack(3, 3));
