begin
  WriteLn(Format('%d items', [42]));
  WriteLn(Format('[%5d]', [42]));
  WriteLn(Format('[%-5d]', [42]));
  WriteLn(Format('%s and %s', ['this', 'that']));
  WriteLn(Format('%.2f', [3.14159]));
  WriteLn(Format('%x', [255]));
  WriteLn(Format('%.3d', [7]));
  WriteLn(Format('%8.3f|', [2.5]));
end.
