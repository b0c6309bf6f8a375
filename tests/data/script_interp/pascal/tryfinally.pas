var i: Integer;
begin
  for i := 1 to 3 do begin
    try
      if i = 2 then Continue;
      WriteLn('body ' + IntToStr(i));
    finally
      WriteLn('finally ' + IntToStr(i));
    end;
  end;
  try
    WriteLn(StrToInt('abc'));
  except
    WriteLn('caught');
  end;
end.
