#include "unit1.cpp"
#define Max 10
int i, j = 0, arr[10][2];
float f;
void Show(int &x, string y = "a")
{
  x += 1;
}
int Twice(int a)
{
  return a * 2 / 1 % 3 << 1 >> 1 div 2;
}
{
  i = -1 + 2 - 3 ^ 4;
  j = 0xFF;
  string s = "a\"b\n";
  if (i >= 1 && !(j != 2) || i <= 0) Show(i, s); else i = 0;
  switch (i) {
    case 1, 2..3: j = 1;
    case 4: { j = 2; break; }
    default: j = 3;
  }
  do { i++; if (i > 5) break; else continue; } while (i == 10);
  while (i < 20) i--;
  for (i = 0, j = 1; i < 10; i++) j *= i;
  for (int k = 0; k < 2; ) ;
  try { arr[0][1] = Twice(i); } finally { j -= 0; }
  try { j /= 1; } except { j = 2; }
  delete p;
  p = new TObject(nil);
  j = <Customers."Company">;
  f = [1, 2] in 1 is TObject > &Show;
  Memo1.Lines.Text = "x";
  exit;
  return;
}
