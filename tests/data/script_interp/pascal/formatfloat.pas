begin
  WriteLn(FormatFloat('0.00', 3.14159));
  WriteLn(FormatFloat('#,##0.00', 1234567.891));
  WriteLn(FormatFloat('0.###', 2.5));
  WriteLn(FormatFloat('000', 7));
  WriteLn(FormatFloat('#.##', 0.5));
  WriteLn(FormatFloat('0', 12.3));
end.
