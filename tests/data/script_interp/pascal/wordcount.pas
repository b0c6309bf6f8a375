var s, w: String; i, words: Integer;
begin
  s := 'the quick  brown fox jumps over the lazy dog';
  words := 0; w := '';
  for i := 1 to Length(s) + 1 do begin
    if (i > Length(s)) or (s[i] = ' ') then begin
      if w <> '' then begin words := words + 1; WriteLn(w); end;
      w := '';
    end else w := w + s[i];
  end;
  WriteLn(words);
end.
