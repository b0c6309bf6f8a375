// The grammar walk: language selection, the mended faults, units and the language registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "Helpers.h"
#include "platform/Error.h"

namespace qpx::script::test {
namespace {

// On a parse failure, it records a non-fatal failure naming the language, text, position and
// message. It still returns the tree, which may be null, so callers assert on it.
std::unique_ptr<SyntaxTree> Parse(const std::string& text, const std::string& language) {
  ParseResult r = ParseScript(text, language);
  EXPECT_TRUE(r.Ok()) << language << ": " << text << " -> " << r.errorPos.ToString() << ": " << r.errorMsg;
  return std::move(r.tree);
}

// The flat operand/operator sequence of the first expr in the tree: "a = 1 and b".
std::string ExprShape(const SyntaxNode& n) {
  // Only the first expr found in pre-order is flattened. A dsgn child contributes its first
  // child's text; every other child contributes its own text, which is where the "(" and ")" in
  // the expected shapes come from.
  if (n.Is("expr")) {
    std::string s;
    for (const auto& c : n.children) {
      if (!s.empty()) s += ' ';
      if (c->Is("dsgn")) s += (*c)[0].text;
      else s += c->text;
    }
    return s;
  }
  // With no expr here, it returns the first non-empty shape among the children. It returns an
  // empty string when no expr exists anywhere below.
  for (const auto& c : n.children) {
    std::string s = ExprShape(*c);
    if (!s.empty()) return s;
  }
  return {};
}

TEST(ScriptParser, ComparisonsBindTighterThanLogicalOperators) {
  struct Case {
    const char* language;
    const char* text;
    const char* shape;
  } cases[] = {
      {"C++Script", "{ x = a == 1 && b == 2 || c; }", "( a = 1 ) and ( b = 2 ) or ( c )"},
      {"JScript", "x = a + 1 && !b", "( a + 1 ) and ( not b )"},
      {"BasicScript", "x = not a = 1 and b <> 2 xor c\n", "not ( a = 1 ) and ( b <> 2 ) xor ( c )"},
      // PascalScript keeps its own rule: `and` binds tighter than `=`.
      {"PascalScript", "begin x := a = 1 and b end.", "a = 1 and b"},
  };
  // The shapes show each language's operators in one form: == becomes =, && becomes and, ||
  // becomes or, and ! becomes not. Comparisons are grouped in parentheses, except in PascalScript,
  // whose sequence stays flat.
  for (const Case& c : cases) {
    auto t = Parse(c.text, c.language);
    ASSERT_TRUE(t);
    EXPECT_EQ(ExprShape(t->root), c.shape) << c.language << ": " << c.text;
  }
}

TEST(ScriptParser, WholeTextMustBeConsumed) {
  // "begin end. " is 11 characters, so "junk" starts at column 12.
  EXPECT_EQ(Outcome("begin end. junk", "PascalScript"), "1:12: Unexpected 'junk'");
  EXPECT_EQ(Outcome("} x = 1", "JScript"), "1:1: Unexpected '}'");
  EXPECT_EQ(Outcome("x = 1\n@", "BasicScript"), "2:1: Unexpected '@'");
  // A half-read operator is no longer swallowed: the statement must end before it.
  EXPECT_EQ(Outcome("begin a := b *; end.", "PascalScript"), "1:14: ';' expected");
  // Column 9 is the '+', counting from '{' at column 1.
  EXPECT_EQ(Outcome("{ a = b + ; }", "C++Script"), "1:9: ';' expected");
  // A failure that records no message still reports where the text stopped making sense.
  EXPECT_EQ(Outcome("do\nx = 1\n", "BasicScript"), "3:1: Unexpected end of text");
  // Empty programs are fine where the language allows them.
  EXPECT_TRUE(ParseScript("", "JScript").Ok());
  // Text holding only line ends is an empty program.
  EXPECT_TRUE(ParseScript("\n\n", "BasicScript").Ok());
}

TEST(ScriptParser, BasicLineEndsOfEveryKind) {
  for (const char* eol : {"\n", "\r\n", "\r"}) {
    std::string text = std::string("x = 1 ' note") + eol + "rem whole line" + eol + "y = 2";
    auto t = Parse(text, "BasicScript");
    ASSERT_TRUE(t);
    const SyntaxNode& list = t->root[0];
    // The trailing comment and the rem line add no statements, so only the two assignments remain.
    ASSERT_EQ(list.Count(), 2u) << "line end " << int(eol[0]);
    EXPECT_EQ(list[1].pos, (TextPos{3, 1}));
  }
}

TEST(ScriptParser, SpecialForms) {
  // A ';' before else or end of a case statement is accepted.
  EXPECT_TRUE(ParseScript("begin case a of 1: b; else c; end end.", "PascalScript").Ok());
  // A ';' before end is accepted both with and without an else branch.
  EXPECT_TRUE(ParseScript("begin case a of 1: b; 2: c; end end.", "PascalScript").Ok());
  // `< >` is no not-equal operator.
  EXPECT_EQ(Outcome("begin x := a < > b end.", "PascalScript"), "1:14: ';' expected");
  // A data reference becomes a call of Get.
  auto t = Parse("begin x := <Customers.\"Company\"> end.", "PascalScript");
  ASSERT_TRUE(t);
  // Walks from the root into the first statement and then to the assignment's second child, its
  // right-hand side.
  const SyntaxNode& expr = t->root[0][0][1];
  ASSERT_TRUE(expr.Is("expr"));
  const SyntaxNode& call = expr[0];
  ASSERT_TRUE(call.Is("dsgn"));
  EXPECT_EQ(call[0].text, "Get");
  EXPECT_EQ(call[1][0].text, "'Customers.\"Company\"'");
  // Column 32 is the closing '>' of the data reference: '<' is at 12, and "Customers.\"Company\""
  // fills columns 13 to 31.
  EXPECT_EQ(call.pos, (TextPos{1, 32}));
}

TEST(ScriptParser, AsIsACastOperatorWhereTheLanguageHasIt) {
  struct Case {
    const char* language;
    const char* text;
    const char* shape;
  } cases[] = {
      {"PascalScript", "begin x := a + b as TFoo * 2 end.", "a + b as TFoo * 2"},
      {"BasicScript", "dim x as integer = a as TFoo\n", "( a as TFoo )"},
  };
  for (const Case& c : cases) {
    auto t = Parse(c.text, c.language);
    ASSERT_TRUE(t);
    EXPECT_EQ(ExprShape(t->root), c.shape) << c.language << ": " << c.text;
  }
  // A reserved word in PascalScript; an ordinary name where the language has no such operator.
  EXPECT_EQ(Outcome("var as: Integer; begin end.", "PascalScript"), "1:5: Identifier expected");
  // In JScript and C++Script, `as` works as a variable name in declarations and assignments.
  EXPECT_TRUE(ParseScript("var as = 1; as = as + 1;", "JScript").Ok());
  EXPECT_TRUE(ParseScript("{ int as = 1; as = as + 1; }", "C++Script").Ok());
}

TEST(ScriptParser, LanguageLineSelectsTheLanguage) {
  for (const char* eol : {"\n", "\r\n"}) {
    std::string text = std::string("#language BasicScript") + eol + "x = 1" + eol;
    ParseResult r = ParseScript(text, "PascalScript");
    ASSERT_TRUE(r.Ok()) << r.errorMsg;
    // The directive overrides the language argument passed in.
    EXPECT_EQ(r.tree->language, "BasicScript");
    EXPECT_FALSE(r.tree->needDeclareVars);
    EXPECT_EQ(r.tree->root[0][0].pos, (TextPos{2, 1}));
  }
  // A UTF-8 byte-order mark before the directive is skipped.
  ParseResult bom = ParseScript("\xEF\xBB\xBF#language JScript\nx = 1;", "PascalScript");
  ASSERT_TRUE(bom.Ok()) << bom.errorMsg;
  EXPECT_EQ(bom.tree->language, "JScript");
  ParseResult bad = ParseScript("#language  Cobol\nx", "PascalScript");
  EXPECT_EQ(bad.errorMsg, "Language 'Cobol' not found");
  // The position points at the name: '#' is column 1, "language" fills 2 to 9, and two spaces
  // follow, so "Cobol" starts at 12.
  EXPECT_EQ(bad.errorPos, (TextPos{1, 12}));
}

TEST(ScriptParser, UnitsAreInsertedOnceAndErrorsNameTheirUnit) {
  TqsUnitSource units;
  // Returning false for any other name produces the "Unit ... not found" error.
  units.OnGetUnit = [](const std::string& name, std::string& text) {
    if (name == "a") text = "uses 'b'; begin end.";
    else if (name == "self") text = "uses 'b', 'self'; begin end.";
    else if (name == "b") text = "procedure B; begin end; begin end.";
    else if (name == "bad") text = "begin x := end.";
    else return false;
    return true;
  };
  ParseResult r = ParseScript("uses 'a', 'b'; begin end.", "PascalScript", &units);
  ASSERT_TRUE(r.Ok()) << r.errorMsg;
  const SyntaxNode& a = r.tree->root[0];
  ASSERT_TRUE(a.Is("uses"));
  EXPECT_EQ(a.unit, "a");
  ASSERT_TRUE(a[0].Is("uses"));
  EXPECT_EQ(a[0].unit, "b");
  EXPECT_TRUE(a[0][0].Is("procedure"));
  // b, named by both the main text and a, is inserted only inside a. The main program's next child
  // is therefore its compound statement.
  EXPECT_TRUE(r.tree->root[1].Is("compoundstmt")) << "b is not inserted twice";

  ParseResult bad = ParseScript("uses 'bad'; begin end.", "PascalScript", &units);
  EXPECT_EQ(bad.errorMsg, "Expression expected");
  // The position lies in the unit's own text: in "begin x := end." the word "end" starts at column
  // 12. errorUnit names that unit.
  EXPECT_EQ(bad.errorPos, (TextPos{1, 12}));
  EXPECT_EQ(bad.errorUnit, "bad");

  // A unit that names itself would run its main block twice: refused.
  ParseResult self = ParseScript("uses 'self'; begin end.", "PascalScript", &units);
  EXPECT_EQ(self.errorMsg, "Circular unit reference: 'self'");
  EXPECT_EQ(self.errorUnit, "self");

  ParseResult missing = ParseScript("uses 'nowhere.pas'; begin end.", "PascalScript", &units);
  EXPECT_EQ(missing.errorMsg, "Unit 'nowhere.pas' not found");

  // Units are also read from the include path.
  TqsUnitSource files;
  // The folder that does not exist is passed over, and the search goes on to the next entry.
  files.IncludePath = {"/nonexistent", DataPath("golden")};
  ParseResult fromFile = ParseScript("uses 'unit1.pas'; begin end.", "PascalScript", &files);
  ASSERT_TRUE(fromFile.Ok()) << fromFile.errorMsg;
  EXPECT_EQ(fromFile.tree->root[0].unit, "unit1.pas");
}

TEST(ScriptParser, UnitsThatUseEachOtherEndlesslyStop) {
  TqsUnitSource units;
  int calls = 0;
  units.OnGetUnit = [&](const std::string& name, std::string& text) {
    ++calls;
    text = "uses '" + name + "x'; begin end.";  // always a new name
    return true;
  };
  ParseResult r = ParseScript("uses 'u'; begin end.", "PascalScript", &units);
  EXPECT_FALSE(r.Ok());
  // Each unit names a new one, so only the depth limit stops the chain. The callback runs at most
  // kMaxUnitDepth + 1 times.
  EXPECT_LE(calls, TqsILParser::kMaxUnitDepth + 1);
}

TEST(ScriptParserLanguages, RegistryListsLooksUpAndRefuses) {
  // The standard languages are listed first, in this order.
  RegisterStandardLanguages();
  std::vector<std::string> names = GetLanguageList();
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
            (std::vector<std::string>{"PascalScript", "C++Script", "BasicScript", "JScript"}));
  // The lookup ignores case and returns the language's XML definition.
  EXPECT_NE(GetLanguage("pascalscript").find("<language text=\"PascalScript\">"), std::string::npos);

  try {
    GetLanguage("Cobol");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Language 'Cobol' not found");
    // Name() carries a fixed identifier apart from the message text.
    EXPECT_EQ(e.Name(), "SLangNotFound");
  }

  const std::string tiny =
      "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>"
      "<language text=\"Tiny\"><parser><errors><err1 text=\"Number expected\"/></errors></parser>"
      "<program><loop text=\",\"><number add=\"n\" err=\"err1\"/></loop></program></language>";
  RegisterLanguage("@Tiny", tiny);
  names = GetLanguageList();
  // A name starting with '@' can be used but is left out of the list.
  EXPECT_EQ(std::find(names.begin(), names.end(), "@Tiny"), names.end()) << "hidden name listed";
  // In "1, 2, x", the x is at column 7, where the definition's own err1 message is reported.
  EXPECT_EQ(Outcome("1, 2, x", "@Tiny"), "1:7: Number expected");

  const std::string broken =
      "<?xml version=\"1.0\"?><language><program><nosuchrule/></program></language>";
  try {
    RegisterLanguage("Broken", broken);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Name(), "SInvalidLanguage");
    // rfind with position 0 checks that the message starts with this prefix.
    EXPECT_EQ(std::string(e.what()).rfind("Invalid language definition", 0), 0u);
  }
  // A definition that failed to register leaves no entry behind.
  EXPECT_THROW(GetLanguage("Broken"), Exception);
}

}  // namespace
}  // namespace qpx::script::test
