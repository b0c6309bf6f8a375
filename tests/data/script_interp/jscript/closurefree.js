var total = 0;
function add(x) { total = total + x; return total; }
for (var i = 1; i <= 5; i++) add(i * i);
ShowMessage(total);
ShowMessage(add(100));
