var i, j, count: Integer; isPrime: Boolean;
begin
  count := 0;
  for i := 2 to 100 do begin
    isPrime := True;
    j := 2;
    while (j * j <= i) and isPrime do begin
      if i mod j = 0 then isPrime := False;
      j := j + 1;
    end;
    if isPrime then begin count := count + 1; WriteLn(i); end;
  end;
  ShowMessage('count ' + IntToStr(count));
end.
