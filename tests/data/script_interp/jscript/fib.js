function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }
for (var i = 0; i <= 15; i++) ShowMessage(fib(i));
