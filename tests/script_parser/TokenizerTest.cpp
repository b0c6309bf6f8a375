// The tokeniser: numbers, strings, data references, comments, line ends and positions.
#include <gtest/gtest.h>

#include "script/parser/Grammar.h"
#include "script/parser/Languages.h"
#include "script/parser/Tokenizer.h"

namespace qpx::script::test {
namespace {

TqsParser For(const char* language, std::string_view text) {
  RegisterStandardLanguages();
  TqsParser p;
  GetGrammar(language)->ApplyTo(p);
  p.SetText(text);
  return p;
}

TEST(ScriptTokenizer, Numbers) {
  struct Case {
    const char* language;
    const char* text;
    const char* number;
    size_t end;
  } cases[] = {
      {"PascalScript", "12", "12", 2},
      {"PascalScript", "1..5", "1", 1},  // a range, not a fraction
      {"PascalScript", "1.5e+3x", "1.5e+3", 6},
      {"PascalScript", "2e", "2", 1},  // incomplete exponent stays unread
      {"PascalScript", "3.", "3", 1},
      {"PascalScript", "$FFz", "$FF", 3},
      {"C++Script", "0x1F;", "$1F", 4},
      {"C++Script", "0x;", "0", 1},
      {"BasicScript", "  7.25", "7.25", 6},
      {"PascalScript", "abc", "", 0},
  };
  for (const Case& c : cases) {
    TqsParser p = For(c.language, c.text);
    EXPECT_EQ(p.GetNumber(), c.number) << c.text;
    EXPECT_EQ(p.Position, c.end) << c.text;
  }
}

TEST(ScriptTokenizer, Strings) {
  struct Case {
    const char* language;
    const char* text;
    const char* value;
  } cases[] = {
      {"PascalScript", "'it''s'", "'it's'"},
      {"PascalScript", "'a'#13#10'b'", "'a\r\nb'"},
      {"PascalScript", "#$41#66", "'AB'"},
      {"PascalScript", "#233", "'\xC3\xA9'"},  // character codes become UTF-8
      {"PascalScript", "''", "''"},
      {"PascalScript", "'unterminated", ""},
      {"PascalScript", "'line\nbreak'", ""},
      {"PascalScript", "'tab\tok'", "'tab\tok'"},
      {"C++Script", "\"a\\\"b\"", "'a\"b'"},
      {"C++Script", "\"\\n\\r\\t\\x41\\x\"", "'\n\rtA'"},
      {"C++Script", "\"a\"\"b\"", "'ab'"},  // doubled quotes are two strings joined
      {"BasicScript", "\"say \"\"hi\"\"\"", "'say \"hi\"'"},
      {"JScript", "\"\\", ""},
  };
  for (const Case& c : cases) {
    TqsParser p = For(c.language, c.text);
    EXPECT_EQ(p.GetString(), c.value) << c.text;
  }
}

TEST(ScriptTokenizer, DataReferenceEndsAtItsMatchingBracket) {
  TqsParser p = For("PascalScript", "Cust.\"A>B\"[<x>]> + 1");
  EXPECT_EQ(p.GetFRString(), "Cust.\"A>B\"[<x>]");
  EXPECT_EQ(p.GetChar(), ">");
  TqsParser q = For("PascalScript", "never closed");
  EXPECT_EQ(q.GetFRString(), "never closed");
}

TEST(ScriptTokenizer, CommentsAndLineEnds) {
  TqsParser p = For("PascalScript", "{ a } (* b *) // c\n  x");
  EXPECT_EQ(p.GetWord(), "x");
  TqsParser open = For("PascalScript", "{ never closed");
  open.SkipSpaces();
  EXPECT_EQ(open.Position, open.Size());

  // BasicScript: "rem" only as a whole word, in any case; every kind of line end counts.
  TqsParser b = For("BasicScript", "REM note\r\nremark ' c\rx _\n y");
  EXPECT_TRUE(b.GetEOL());
  EXPECT_EQ(b.GetWord(), "remark");
  EXPECT_TRUE(b.GetEOL());  // the comment stops before the CR
  EXPECT_EQ(b.GetWord(), "x");
  EXPECT_EQ(b.GetWord(), "y");  // "_" at the end of a line continues it
  EXPECT_TRUE(b.GetEOL());      // the end of the text ends a line
  TqsParser u = For("BasicScript", "_x");
  EXPECT_EQ(u.GetWord(), "_x");
}

TEST(ScriptTokenizer, KeywordsAndIdentifiers) {
  TqsParser p = For("PascalScript", "BEGIN Begin2 caf\xC3\xA9");
  EXPECT_EQ(p.GetIdent(), "");
  EXPECT_EQ(p.GetWord(), "BEGIN");
  EXPECT_EQ(p.GetIdent(), "Begin2");
  EXPECT_EQ(p.GetIdent(), "caf\xC3\xA9");
  TqsParser c = For("C++Script", "IF if");
  EXPECT_EQ(c.GetIdent(), "IF");  // C++Script keywords compare with case
  EXPECT_EQ(c.GetIdent(), "");
}

TEST(ScriptTokenizer, PositionsCountCharactersAndEveryLineEnd) {
  TqsParser p = For("PascalScript", "ab\r\nc\xC3\xA9x\rz\n");
  EXPECT_EQ(p.XY(0), (TextPos{1, 1}));
  EXPECT_EQ(p.XY(4), (TextPos{2, 1}));
  EXPECT_EQ(p.XY(7), (TextPos{2, 3}));  // after "cé": the é is one column
  EXPECT_EQ(p.XY(9), (TextPos{3, 1}));  // a lone CR ends a line
  EXPECT_EQ(p.GetPlainPosition({2, 3}), 7);
  EXPECT_EQ(p.GetPlainPosition({9, 1}), -1);
}

}  // namespace
}  // namespace qpx::script::test
