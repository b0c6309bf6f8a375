var s, r: String; i: Integer;
begin
  s := 'abcxyz'; r := '';
  for i := 1 to Length(s) do r := r + Chr(Ord(s[i]) - 32);
  WriteLn(r);
  r := '';
  for i := Length(s) downto 1 do r := r + s[i];
  WriteLn(r);
  WriteLn(Ord('A')); WriteLn(Chr(97));
end.
