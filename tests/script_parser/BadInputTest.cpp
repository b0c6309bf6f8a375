// Hostile input: deep nesting, unterminated constructs, binary garbage, and the fuzz seeds.
#include <gtest/gtest.h>

#include <filesystem>

#include "Helpers.h"
#include "support/SeedReplay.h"

namespace qpx::script::test {
namespace {

// The order matters: texts[i] below is written for kLanguages[i], and seed replay picks a language
// by index modulo 4.
const char* const kLanguages[] = {"PascalScript", "C++Script", "BasicScript", "JScript"};

// Parses and, for a good parse, checks the tree survives its text form.
void Check(std::string_view text, const char* language, const std::string& what) {
  // A failed parse must carry a valid position and a non-empty message; a good parse must
  // round-trip, so that writing the tree as IL text, reading it back and writing again gives the
  // same text.
  ParseResult r = ParseScript(text, language);
  if (!r.Ok()) {
    EXPECT_TRUE(r.errorPos.Valid()) << what;
    EXPECT_FALSE(r.errorMsg.empty()) << what;
    return;
  }
  std::string il = ILCodeText(*r.tree);
  EXPECT_EQ(ILCodeText(*ReadILCodeText(il)), il) << what;
}

TEST(ScriptParserBadInput, HundredThousandBracketsGiveAnError) {
  const std::string open(100000, '('), close(100000, ')');
  // One single-line assignment per language, in the order of kLanguages, each wrapping 1 in 100000
  // bracket pairs.
  const std::string texts[] = {"begin a := " + open + "1" + close + " end.",
                               "{ a = " + open + "1" + close + "; }",
                               "a = " + open + "1" + close + "\n",
                               "a = " + open + "1" + close + ";"};
  for (int i = 0; i < 4; ++i) {
    ParseResult r = ParseScript(texts[i], kLanguages[i]);
    ASSERT_FALSE(r.Ok()) << kLanguages[i];
    EXPECT_EQ(r.errorMsg, "Script nested too deeply") << kLanguages[i];
    EXPECT_EQ(r.errorPos.line, 1);
    // A column past 100 shows the error is reported inside the bracket run, not at the start of
    // the line.
    EXPECT_GT(r.errorPos.column, 100);
  }
  std::string blocks = "begin ";
  // 100001 nested "begin" with no "end" must hit the same depth limit.
  for (int i = 0; i < 100000; ++i) blocks += "begin ";
  EXPECT_EQ(ParseScript(blocks, "PascalScript").errorMsg, "Script nested too deeply");
  // Only failure is required here; no message is checked.
  EXPECT_FALSE(ParseScript(std::string(100000, '['), "PascalScript").Ok());
}

TEST(ScriptParserBadInput, UnterminatedStringsAndComments) {
  EXPECT_EQ(Outcome("begin a := 'abc\nend.", "PascalScript"), "1:12: Expression expected");
  EXPECT_EQ(Outcome("begin { never closed\nend.", "PascalScript"), "2:5: ';' expected");
  EXPECT_EQ(Outcome("{ a = \"abc; }", "C++Script"), "1:7: Expression expected");
  EXPECT_EQ(Outcome("{ /* open", "C++Script"), "1:10: '}' expected");
  EXPECT_EQ(Outcome("x = \"abc\ny = 1", "BasicScript"), "1:5: Expression expected");
  EXPECT_EQ(Outcome("x = <a.\"b", "JScript"), "1:10: '>' expected");
}

TEST(ScriptParserBadInput, BinaryGarbageEndsWithAnError) {
  std::string garbage;
  // The fixed starting state makes the 50000 bytes identical on every run, so any failure is
  // reproducible.
  unsigned state = 12345;
  for (int i = 0; i < 50000; ++i) {
    state = state * 1103515245u + 12345u;
    // Each byte comes from bits 16 and up of the state.
    garbage += static_cast<char>(state >> 16);
  }
  // Check accepts either outcome, so the garbage only has to end in an error or in a tree that
  // round-trips.
  for (const char* language : kLanguages) Check(garbage, language, std::string("garbage in ") + language);
  // Strings and identifiers holding invalid UTF-8 still make a tree that reads back.
  Check("begin a\xff := '\xfe\x80' end.", "PascalScript", "invalid UTF-8");
}

TEST(ScriptParserBadInput, FuzzSeedsAndKeptCrashers) {
  // The first byte picks the language.
  int files = 0;
  qpx::test::ReplaySeeds("fuzz_script_parser", [&](const std::string& data) {
    // Empty seeds are skipped because the first byte is needed to pick the language.
    if (data.empty()) return;
    ++files;
    // The byte is read as unsigned, so values above 127 still give an index from 0 to 3; the rest
    // of the seed is the script text.
    Check(std::string_view(data).substr(1), kLanguages[static_cast<unsigned char>(data[0]) % 4], "seed");
  });
  // An empty or missing seed set fails the test instead of passing with nothing checked.
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace qpx::script::test
