// `qpx classes` as users run it.
#include <gtest/gtest.h>

#include <regex>

#include <sstream>
#include <string>
#include <vector>

#include "support/QpxRun.h"

namespace {

// Exit status and output text of one run of the qpx program.
struct CommandRun {
  int status;
  std::string out;
};

// Runs qpx through the test support runner and keeps only the exit code and the text from
// Output(), so tests can compare plain values.
CommandRun Qpx(const std::vector<std::string>& args) {
  qpx::test::RunResult r = qpx::test::RunQpx(args);
  return {r.exitCode, r.Output()};
}

// Skips the first line and takes the first whitespace-separated word of every later line. For a
// class listing this gives the property names in printed order. A blank line adds an empty string.
std::vector<std::string> FirstWords(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);  // the class chain
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string w;
    l >> w;
    words.push_back(w);
  }
  return words;
}

TEST(ClassesCommand, ListsPropertiesBaseFirstInDeclarationOrder) {
  CommandRun r = Qpx({"classes", "TqpxReportComponent", "--all"});
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<std::string> words = FirstWords(r.out);
  std::vector<std::string> expected = {"Name", "Tag", "Font", "Left", "Top", "Width", "Height", "ParentFont",
                                       "GroupIndex", "Restrictions", "Editable", "Visible", "Description",
                                       "IndexTag", "Anchors", "AllowMirrorMode", "Parent", "AbsLeft", "AbsTop",
                                       "OnAfterData", "OnAfterPrint", "OnBeforePrint", "OnPreviewClick",
                                       "OnPreviewDblClick", "OnContentChanged", "PrintOn"};
  ASSERT_GE(words.size(), expected.size());
  // Only the leading names are compared, so the --all listing may go on past PrintOn without
  // failing the test.
  EXPECT_EQ(std::vector<std::string>(words.begin(), words.begin() + static_cast<long>(expected.size())), expected);
  // The exact run of spaces fixes the column layout of name, kind and type for this row.
  EXPECT_NE(r.out.find("Anchors            set TqpxAnchorsKind"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[fraLeft,fraTop]"), std::string::npos);
  // Without --all only the published ones.
  CommandRun pub = Qpx({"classes", "tqpxcomponent"});
  ASSERT_EQ(pub.status, 0);
  // The class is named in lower case here, so the lookup must ignore case; without --all only four
  // names remain.
  EXPECT_EQ(FirstWords(pub.out), (std::vector<std::string>{"Name", "Tag", "Description", "IndexTag"}));
}

TEST(ClassesCommand, ListAndUnknownClass) {
  CommandRun all = Qpx({"classes"});
  ASSERT_EQ(all.status, 0);
  // The column is as wide as the longest class name, which grows with the classes registered.
  EXPECT_TRUE(std::regex_search(all.out, std::regex("\n *TqpxComponent +TComponent\n"))) << all.out;
  CommandRun bad = Qpx({"classes", "TNoSuchThing"});
  // An unknown class gives status 1, but two class arguments give status 2, so the two failures
  // can be told apart by exit code alone.
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("unknown class \"TNoSuchThing\""), std::string::npos);
  EXPECT_EQ(Qpx({"classes", "A", "B"}).status, 2);
}

}  // namespace
