procedure U;
begin
end;

begin
end.
