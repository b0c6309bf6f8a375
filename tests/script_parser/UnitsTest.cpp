// `uses` units: found beside the text that names it, cycles refused, restricted mode, and long
// lines parsed with correct positions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Helpers.h"
#include "platform/FileAccess.h"
#include "platform/Files.h"
#include "script/interp/Utf8.h"

namespace qpx::script::test {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

struct Units : ::testing::Test {
  TempFolder tmp;
  fs::path Root() const { return tmp.Path() / "tpl"; }

  ParseResult Parse(const fs::path& main, const FileAccessPolicy* access = nullptr) {
    RegisterStandardLanguages();
    TqsUnitSource units;
    units.IncludePath = {Root().string()};
    units.MainFile = main.string();
    units.Access = access;
    return ParseScript(ReadFile(main.string()), "PascalScript", &units);
  }
};

TEST_F(Units, NestedUnitsResolveBesideTheUnitThatNamesThem) {
  Write(Root() / "main.pas", "uses 'lib/first.pas';\nbegin\n  First;\nend.");
  Write(Root() / "lib/first.pas", "uses 'second.pas';\nprocedure First;\nbegin\n  Second;\nend;\nbegin\nend.");
  Write(Root() / "lib/second.pas", "procedure Second;\nbegin\n  WriteLn('nested');\nend;\nbegin\nend.");
  // A file of the same name beside the main script must not be taken for it.
  Write(Root() / "second.pas", "this is not pascal");
  ParseResult r = Parse(Root() / "main.pas");
  ASSERT_TRUE(r.Ok()) << r.errorPos.ToString() << ": " << r.errorMsg << " (" << r.errorUnit << ")";
  std::string il = ILCodeText(*r.tree);
  EXPECT_NE(il.find("nested"), std::string::npos);
  EXPECT_NE(il.find("unit=\"second.pas\""), std::string::npos) << il.substr(0, 400);
}

TEST_F(Units, CyclesAreRefusedButSharedUnitsAreNot) {
  Write(Root() / "self.pas", "uses 'self.pas';\nbegin\nend.");
  ParseResult self = Parse(Root() / "self.pas");
  ASSERT_FALSE(self.Ok());
  EXPECT_EQ(self.errorMsg, "Circular unit reference: 'self.pas'");
  EXPECT_EQ(self.errorPos.ToString(), "1:16");  // after the name, as for a unit not found

  Write(Root() / "a.pas", "uses 'b.pas';\nbegin\nend.");
  Write(Root() / "b.pas", "uses 'a.pas';\nbegin\nend.");
  Write(Root() / "main.pas", "uses 'a.pas';\nbegin\nend.");
  ParseResult cycle = Parse(Root() / "main.pas");
  ASSERT_FALSE(cycle.Ok());
  EXPECT_EQ(cycle.errorMsg, "Circular unit reference: 'a.pas'");
  EXPECT_EQ(cycle.errorUnit, "b.pas");

  // Two units sharing a third: the third comes in once, without an error.
  Write(Root() / "d.pas", "procedure D;\nbegin\nend;\nbegin\nend.");
  Write(Root() / "b2.pas", "uses 'd.pas';\nbegin\nend.");
  Write(Root() / "c2.pas", "uses 'd.pas';\nbegin\nend.");
  Write(Root() / "diamond.pas", "uses 'b2.pas', 'c2.pas';\nbegin\n  D;\nend.");
  ParseResult diamond = Parse(Root() / "diamond.pas");
  ASSERT_TRUE(diamond.Ok()) << diamond.errorMsg;
  std::string il = ILCodeText(*diamond.tree);
  EXPECT_EQ(il.find("unit=\"d.pas\""), il.rfind("unit=\"d.pas\""));
}

TEST_F(Units, RestrictedModeKeepsUnitsInTheTemplatesFolder) {
  Write(tmp.Path() / "outside.pas", "procedure Outside;\nbegin\nend;\nbegin\nend.");
  Write(Root() / "inside.pas", "procedure Inside;\nbegin\nend;\nbegin\nend.");
  FileAccessPolicy policy;
  policy.SetRestricted(true);
  policy.SetTemplateFolder(Root());
  const std::string outside = (tmp.Path() / "outside.pas").string();
  for (const std::string& name : {outside, std::string("../outside.pas")}) {
    SCOPED_TRACE(name);
    Write(Root() / "main.pas", "uses '" + name + "';\nbegin\nend.");
    ParseResult r = Parse(Root() / "main.pas", &policy);
    ASSERT_FALSE(r.Ok());
    EXPECT_NE(r.errorMsg.find("denied"), std::string::npos) << r.errorMsg;
    // Unrestricted, the same text loads.
    EXPECT_TRUE(Parse(Root() / "main.pas").Ok());
  }
  // A symbolic link inside the folder that leads out of it is refused too.
  fs::create_symlink(tmp.Path() / "outside.pas", Root() / "link.pas");
  Write(Root() / "main.pas", "uses 'link.pas';\nbegin\nend.");
  EXPECT_FALSE(Parse(Root() / "main.pas", &policy).Ok());
  Write(Root() / "main.pas", "uses 'inside.pas';\nbegin\n  Inside;\nend.");
  EXPECT_TRUE(Parse(Root() / "main.pas", &policy).Ok());
}

TEST_F(Units, ASpecialFileAsUnitIsAnError) {
  Write(Root() / "main.pas", "uses '/dev/zero';\nbegin\nend.");
  ParseResult r = Parse(Root() / "main.pas");
  ASSERT_FALSE(r.Ok());
  EXPECT_FALSE(r.errorMsg.empty());
}

TEST(LongLines, PositionsOnAThreeHundredKilobyteLine) {
  // Forty thousand statements on one line, then an error: its column must be exact.
  std::string text = "var x: Integer;\nbegin ";
  std::string stmt = "x := 1+2+3; ";
  for (int i = 0; i < 27000; ++i) text += stmt;
  const size_t column = text.size() - text.rfind('\n');
  text += "x := ;\nend.";
  ParseResult r = ParseScript(text, "PascalScript");
  ASSERT_FALSE(r.Ok());
  EXPECT_EQ(r.errorPos.line, 2);
  EXPECT_EQ(r.errorPos.column, static_cast<int>(column) + 5);
  // The same with multi-byte characters before the error: columns count characters.
  std::string wide = "var s: String;\nbegin ";
  for (int i = 0; i < 5000; ++i) wide += "s := '\xC3\xA9\xE2\x82\xAC'; ";
  const size_t chars = Utf8Length(wide.substr(wide.rfind('\n') + 1));
  wide += "s := ;\nend.";
  ParseResult w = ParseScript(wide, "PascalScript");
  ASSERT_FALSE(w.Ok());
  EXPECT_EQ(w.errorPos.column, static_cast<int>(chars) + 6);
}

}  // namespace
}  // namespace qpx::script::test
