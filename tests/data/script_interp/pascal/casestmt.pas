var i: Integer; c: Char;
begin
  for i := 0 to 10 do
    case i of
      0: WriteLn('zero');
      1, 2: WriteLn('small');
      3..5: WriteLn('medium');
    else
      WriteLn('large ' + IntToStr(i));
    end;
  c := 'x';
  case c of
    'a'..'m': WriteLn('first half');
    'n'..'z': WriteLn('second half');
  end;
end.
