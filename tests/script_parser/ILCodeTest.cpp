// The text form of syntax trees: written by GetILCode, read back by SetILCode.
#include <gtest/gtest.h>

#include "Helpers.h"
#include "platform/Error.h"

namespace qpx::script::test {
namespace {

// Depth-first, parent before children. Returns the first node whose kind and text both match, or
// nullptr when no node in the subtree does.
const SyntaxNode* FindDeep(const SyntaxNode& n, std::string_view kind, std::string_view text) {
  if (n.Is(kind) && n.text == text) return &n;
  for (const auto& c : n.children)
    if (const SyntaxNode* f = FindDeep(*c, kind, text)) return f;
  return nullptr;
}

TEST(ScriptParserILCode, RoundTripKeepsOperatorsAndSpecialCharacters) {
  // A string holding < & > " and CR LF, and the operators <> and <=.
  const std::string source =
      "begin\r\n  if a <> b then s := 'x<&>\"'#13#10'y' else t := a <= b;\r\n"
      "  u := <Data.\"F<1>\">\r\nend.";
  ParseResult r = ParseScript(source, "PascalScript");
  ASSERT_TRUE(r.Ok()) << r.errorPos.ToString() << ": " << r.errorMsg;
  const std::string first = ILCodeText(*r.tree);
  // The writer must emit numeric character references only, so the named form must be absent.
  EXPECT_EQ(first.find("&lt;"), std::string::npos) << "numeric references only";
  EXPECT_NE(first.find("<op text=\"&#60;&#62;\""), std::string::npos);
  EXPECT_NE(first.find("'x&#60;&#38;&#62;&#34;&#13;&#10;y'"), std::string::npos);

  std::unique_ptr<SyntaxTree> back = ReadILCodeText(first);
  // Writing the read-back tree again must give the identical text, so reading keeps everything the
  // writer emits.
  EXPECT_EQ(ILCodeText(*back), first);
  EXPECT_NE(FindDeep(back->root, "op", "<>"), nullptr);
  EXPECT_NE(FindDeep(back->root, "op", "<="), nullptr);
  EXPECT_NE(FindDeep(back->root, "string", "'x<&>\"\r\ny'"), nullptr);
  // The data reference from the source is stored as a quoted string node holding its inner text.
  EXPECT_NE(FindDeep(back->root, "string", "'Data.\"F<1>\"'"), nullptr);
  ASSERT_NE(back->Types(), nullptr);
}

TEST(ScriptParserILCode, NamedAndHexReferencesAreDecoded) {
  // IL written by other tools may use named references.
  const std::string il =
      "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n"
      "<program><expr pos=\"4:7\" pos1=\"4:9\"><op text=\"&lt;&gt;\" pos=\"4:7\"/>"
      "<string text=\"'&amp;&quot;&#x41;&#233;'\" pos=\"4:9\"/></expr><types/></program>";
  auto tree = ReadILCodeText(il);
  // The program element's first child is the expr. The XML declaration adds no node to the tree.
  const SyntaxNode& expr = tree->root[0];
  EXPECT_EQ(expr.pos, (TextPos{4, 7}));
  EXPECT_EQ(expr.pos1, (TextPos{4, 9}));
  EXPECT_EQ(expr[0].text, "<>");
  // Named, hex and decimal references all decode. A code point above 127, such as 233, becomes its
  // UTF-8 bytes, here two of them.
  EXPECT_EQ(expr[1].text, "'&\"A\xC3\xA9'");
}

TEST(ScriptParserILCode, KeepsUnitsAndEmptyTexts) {
  SyntaxTree t;
  auto u = std::make_unique<SyntaxNode>("uses");
  u->unit = "lib \"1\".pas";
  u->pos = {2, 1};
  auto inv = std::make_unique<SyntaxNode>("inverse");
  inv->hasText = true;  // text="" is kept apart from no text at all
  u->children.push_back(std::move(inv));
  t.root.children.push_back(std::move(u));
  auto back = ReadILCodeText(ILCodeText(t));
  ASSERT_EQ(back->root.Count(), 1u);
  EXPECT_EQ(back->root[0].unit, "lib \"1\".pas");
  EXPECT_TRUE(back->root[0][0].hasText);
  // The uses node never set text, so hasText stays false after the round trip. No text and empty
  // text stay distinct.
  EXPECT_FALSE(back->root[0].hasText);
}

TEST(ScriptParserILCode, RejectsWhatIsNoSyntaxTree) {
  // The XML is well formed, but its root element is not program, which raises FormatError.
  EXPECT_THROW(ReadILCodeText("<?xml version=\"1.0\"?><report/>", "x.il"), FormatError);
  // Text that is not XML, or XML cut off mid-tag, only has to throw some Exception.
  EXPECT_THROW(ReadILCodeText("not xml at all"), Exception);
  EXPECT_THROW(ReadILCodeText("<?xml version=\"1.0\"?><program><a"), Exception);
  // Nesting beyond what a parse can produce is refused, not recursed into.
  std::string deep = "<?xml version=\"1.0\"?><program>";
  // 20000 nested elements must raise FormatError.
  for (int i = 0; i < 20000; ++i) deep += "<e>";
  EXPECT_THROW(ReadILCodeText(deep), FormatError);
}

}  // namespace
}  // namespace qpx::script::test
