function Rev(s: String): String;
var i: Integer;
begin Result := ''; for i := Length(s) downto 1 do Result := Result + Copy(s, i, 1); end;
begin ShowMessage(Rev('hello')); ShowMessage(Rev('Quillpress')); ShowMessage(Rev('héllo')); end.
