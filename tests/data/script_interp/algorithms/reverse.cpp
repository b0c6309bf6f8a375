string rev(string s) { string r = ""; int i; for (i = Length(s); i >= 1; i--) r = r + Copy(s, i, 1); return r; }
{ ShowMessage(rev("hello")); ShowMessage(rev("Quillpress")); ShowMessage(rev("héllo")); }
