var i: Integer;
begin
  WriteLn('before');
  i := 1 div (i - i);
  WriteLn('after');
end.
