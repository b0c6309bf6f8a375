var x: Integer;
begin
  x := 1234;
  WriteLn(x and 255); WriteLn(x or 7); WriteLn(x xor 1023); WriteLn(x shl 3); WriteLn(x shr 2);
  WriteLn((x shr 4) and 15); WriteLn(not 0 and 7);
end.
