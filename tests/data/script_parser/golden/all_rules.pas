program Demo;
uses 'unit1.pas';
const
  Max = 10;
var
  i, j: Integer;
  s: String = 'a';
  arr: array[0..9, 2] of Integer;
  list: array of Variant;

procedure Show(var x: Integer; const y: String);
begin
  x := x + 1
end;

function Twice(a: Integer): Integer;
var t: Integer;
begin
  Result := a * 2 div 1 mod 3 and 7 shl 1 shr 1 / 2 as TObject;
  Exit
end;

begin
  i := -1 + 2 - 3 or 4 xor 5;
  s := 'it''s' + #13#10 + 'x';
  j := $FF;
  if (i >= 1) and not (j <> 2) then
    Show(i, s)
  else
    i := 0;
  case i of
    1, 2..3: j := 1;
    4: j := 2;
  else
    j := 3;
  end;
  repeat
    i := i + 1;
    if i > 5 then Break else Continue
  until i = 10;
  while i < 20 do i := i + 1;
  for i := 1 to Max do j := j * i;
  for i := 10 downto 1 do Twice(i);
  try
    arr[0, 1] := Twice(i)
  finally
    j := 0
  end;
  try
    j := 1
  except
    j := 2
  end;
  with Memo1, Font do
    Color := i in [1, 2];
  j := <Customers."Company">;
  if Sender is TObject then s := Memo1.Lines.Text <= 'x';
  p := @Show;
end.
