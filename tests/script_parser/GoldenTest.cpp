// Whole-program trees: the worked example and, per language, a program that uses every rule.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "Helpers.h"
#include "script/parser/Grammar.h"

namespace qpx::script::test {
namespace {

// CRLF and LF line endings must give the same tree with the same positions.
TEST(ScriptParserGolden, WorkedExampleGivesItsTree) {
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n"
      "<program>\n"
      "  <compoundstmt pos=\"1:1\">\n"
      "    <assignstmt pos=\"2:3\">\n"
      "      <dsgn pos=\"2:3\">\n"
      "        <node text=\"a\" pos=\"2:4\"/>\n"
      "      </dsgn>\n"
      "      <expr pos=\"2:8\" pos1=\"2:9\">\n"
      "        <number text=\"1\" pos=\"2:9\"/>\n"
      "      </expr>\n"
      "    </assignstmt>\n"
      "  </compoundstmt>\n"
      "  <types/>\n"
      "</program>\n";
  EXPECT_EQ(Outcome("begin\r\n  a := 1;\r\nend.", "PascalScript"), expected);
  EXPECT_EQ(Outcome("begin\n  a := 1;\nend.", "PascalScript"), expected);
}

// One language's golden input file, plus the rule names it is allowed never to match.
struct GoldenCase {
  const char* language;
  const char* file;
  std::set<std::string> unused;  // rules the language defines but never refers to
};

class ScriptParserGoldenAll : public ::testing::TestWithParam<GoldenCase> {};

// Parses a file meant to use every grammar rule, checks through the match callback that each rule
// fired, then compares the IL text with the stored .il file.
TEST_P(ScriptParserGoldenAll, EveryRuleMatchesAndTheTreeIsStable) {
  const GoldenCase& c = GetParam();
  // Called before SelectLanguage, which then picks the language by its name.
  RegisterStandardLanguages();
  const std::string dir = DataPath("golden");
  TqsUnitSource units;
  // The golden directory is the only include path given to the unit source.
  units.IncludePath = {dir};
  TqsILParser p;
  p.SelectLanguage(c.language);
  // units is declared before p, so it is destroyed after p and stays alive as long as p refers to
  // it.
  p.Units = &units;
  std::set<std::string> matched;
  // Collects the name of every rule that matched during the parse.
  p.OnRuleMatched = [&](const std::string& rule) { matched.insert(rule); };
  const std::string source = ReadFile(dir + "/" + c.file);
  // ReadFile returns an empty string for a missing file, so this also catches a wrong file name.
  ASSERT_FALSE(source.empty());
  ASSERT_TRUE(p.MakeILScript(source)) << p.ErrorPos().ToString() << ": " << p.ErrorMsg();
  std::string actual = ILCodeText(*p.TakeILScript());

  for (const std::string& rule : GetGrammar(c.language)->RuleNames()) {
    // Rules listed in unused are left out of the coverage check.
    if (c.unused.count(rule)) continue;
    EXPECT_TRUE(matched.count(rule)) << c.file << " never matches rule " << rule;
  }

  const std::string goldenPath = dir + "/" + c.file + ".il";
  // With QPX_UPDATE_GOLDEN set, the golden file is rewritten with the actual tree before the
  // comparison, so the comparison then passes.
  if (std::getenv("QPX_UPDATE_GOLDEN")) {
    // Binary mode writes the text byte for byte, with no line-ending translation.
    std::ofstream(goldenPath, std::ios::binary) << actual;
  }
  EXPECT_EQ(actual, ReadFile(goldenPath)) << "actual tree:\n" << actual;
}

INSTANTIATE_TEST_SUITE_P(
    Languages, ScriptParserGoldenAll,
    ::testing::Values(GoldenCase{"PascalScript", "all_rules.pas", {"empty"}},
                      GoldenCase{"C++Script", "all_rules.cpp", {}},
                      GoldenCase{"JScript", "all_rules.js", {}},
                      GoldenCase{"BasicScript", "all_rules.vb", {}}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so the '+' in C++Script is
      // replaced.
      std::string n = info.param.language;
      return n == "C++Script" ? std::string("CppScript") : n;
    });

// The grammar XML compiled into the library is what the converter makes of the compact sources.
TEST(ScriptParserGolden, GrammarFilesMatchTheirSources) {
  namespace fs = std::filesystem;
  // The process id in the directory name keeps concurrent runs from sharing a directory.
  const fs::path out = fs::temp_directory_path() / ("qpx_grammars_" + std::to_string(::getpid()));
  fs::create_directories(out);
  // Runs the converter into the temporary directory, discarding its standard output.
  const std::string cmd = "python3 " + std::string(QPX_SOURCE_DIR) + "/tools/grammar/qsgrammar.py " +
                          out.string() + " >/dev/null";
  // A non-zero exit status stops the test before any files are compared.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // Each generated file must match the copy under src/script/grammars byte for byte.
  for (const char* name : {"pascalscript.xml", "cppscript.xml", "basicscript.xml", "jscript.xml"}) {
    EXPECT_EQ(ReadFile((out / name).string()),
              ReadFile(std::string(QPX_SOURCE_DIR) + "/src/script/grammars/" + name))
        << name << " differs from tools/grammar; run tools/grammar/qsgrammar.py";
  }
  // Removes the temporary directory and everything the converter wrote into it.
  fs::remove_all(out);
}

}  // namespace
}  // namespace qpx::script::test
