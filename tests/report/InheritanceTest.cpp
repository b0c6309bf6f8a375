/*
 * Tests loading a template that names a ParentReport: the parent is read, the child's changes are
 * laid over it, and objects from the parent are marked as ancestors. Saving writes only what
 * differs, under inherited elements, and reads back to the same tree. Loops, chains deeper than
 * TqpxReport::kMaxInheritanceDepth and a missing parent each fail the load, leaving the report
 * empty with an error. Template and Write build the chain files the depth test needs.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TestUtil.h"
#include "core/report/Report.h"

namespace qpx {
namespace {

using test::Fixture;

// Builds template XML around the given objects. An empty parent leaves out the ParentReport
// attribute, giving the root of a chain.
std::string Template(const std::string& parent, const std::string& objects) {
  std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n<TqpxReport Version=\"2021.0.6\"";
  if (!parent.empty()) text += " ParentReport=\"" + parent + "\"";
  return text + " DotMatrixReport=\"False\">\r\n" + objects + "</TqpxReport>\r\n";
}

void Write(const std::string& file, const std::string& text) {
  WriteFileAtomically(file, [&](Stream& s) { s.Write(text); });
}

class InheritanceTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterReportClasses();
    report.EngineOptions().NewSilentMode = simSilent;
  }
  TqpxReport report;
};

TEST_F(InheritanceTest, ChildTemplateBuildsOnItsParent) {
  test::TempDir dir;
  for (const char* f : {"parent.qt3", "child.qt3"})
    std::filesystem::copy_file(Fixture(f), dir.File(f));
  ASSERT_TRUE(report.LoadFromFile(dir.File("child.qt3"))) << (report.Errors().empty() ? "" : report.Errors()[0]);
  auto* header = report.FindObject("Header");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->GetTag(), 2);                             // changed by the child
  EXPECT_EQ(header->GetDescription(), "from the parent");     // kept from the parent
  EXPECT_TRUE(header->IsAncestor());
  EXPECT_TRUE(report.FindObject("Logo")->IsAncestor());
  ASSERT_NE(report.FindObject("Body"), nullptr);
  EXPECT_FALSE(report.FindObject("Body")->IsAncestor());
  EXPECT_EQ(report.Variables().Get("Company").ToString(), "'Quill'");
  // The loaded parent stays reachable with its own Tag of 1, so the child's change lives only in
  // the child's object.
  ASSERT_NE(report.ParentReportObject(), nullptr);
  EXPECT_EQ(report.ParentReportObject()->FindObject("Header")->GetTag(), 1);

  // Only what differs from the parent is written, and it reads back to the same tree.
  report.SaveToFile(dir.File("saved.qt3"));
  std::string saved = test::Slurp(dir.File("saved.qt3"));
  EXPECT_NE(saved.find("ParentReport=\"parent.qt3\""), std::string::npos) << saved;
  // Header is written as an inherited element that carries only the changed Tag.
  EXPECT_NE(saved.find("<inherited Name=\"Header\" Tag=\"2\">"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("from the parent"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<TqpxReportComponent Name=\"Body\""), std::string::npos);
  TqpxReport back;
  back.EngineOptions().NewSilentMode = simSilent;
  ASSERT_TRUE(back.LoadFromFile(dir.File("saved.qt3")));
  EXPECT_EQ(back.FindObject("Header")->GetTag(), 2);
  EXPECT_EQ(back.FindObject("Header")->GetDescription(), "from the parent");
  EXPECT_NE(back.FindObject("Body"), nullptr);
}

TEST_F(InheritanceTest, CyclesAreRefused) {
  test::TempDir dir;
  for (const char* f : {"cycle-a.qt3", "cycle-b.qt3", "self.qt3"})
    std::filesystem::copy_file(Fixture(f), dir.File(f));
  // cycle-b is copied so that cycle-a's loop can be followed. A loop over two files and a file
  // naming itself each fail with exactly one error and leave nothing loaded.
  for (const char* f : {"cycle-a.qt3", "self.qt3"}) {
    SCOPED_TRACE(f);
    EXPECT_FALSE(report.LoadFromFile(dir.File(f)));
    EXPECT_TRUE(report.Objects().Empty());
    EXPECT_TRUE(report.GetParentReport().empty());
    ASSERT_EQ(report.Errors().size(), 1u);
    EXPECT_NE(report.Errors()[0].find("refer to each other in a loop"), std::string::npos) << report.Errors()[0];
  }
}

TEST_F(InheritanceTest, ChainsAreLimited) {
  test::TempDir dir;
  // Four levels more than allowed, so loading the last file must exceed the limit.
  const int levels = TqpxReport::kMaxInheritanceDepth + 4;
  Write(dir.File("t0.qt3"), Template("", "  <TqpxReportComponent Name=\"Base\"/>\r\n"));
  for (int i = 1; i <= levels; ++i)
    Write(dir.File("t" + std::to_string(i) + ".qt3"),
          Template("t" + std::to_string(i - 1) + ".qt3",
                   "  <TqpxReportComponent Name=\"Level" + std::to_string(i) + "\"/>\r\n"));
  // t5 pulls in t4 down to t0 and loads; every level below it arrives as an ancestor.
  ASSERT_TRUE(report.LoadFromFile(dir.File("t5.qt3")));
  EXPECT_NE(report.FindObject("Base"), nullptr);
  EXPECT_NE(report.FindObject("Level5"), nullptr);
  EXPECT_TRUE(report.FindObject("Level4")->IsAncestor());

  // The same report is reused, so the failed load must also clear what the successful load left.
  EXPECT_FALSE(report.LoadFromFile(dir.File("t" + std::to_string(levels) + ".qt3")));
  EXPECT_TRUE(report.Objects().Empty());
  ASSERT_FALSE(report.Errors().empty());
  EXPECT_NE(report.Errors()[0].find("nest deeper than"), std::string::npos) << report.Errors()[0];
}

TEST_F(InheritanceTest, MissingParentFailsTheLoad) {
  test::TempDir dir;
  // Points at gone.qt3, which is never written.
  Write(dir.File("orphan.qt3"), Template("gone.qt3", "  <TqpxReportComponent Name=\"Mine\"/>\r\n"));
  EXPECT_FALSE(report.LoadFromFile(dir.File("orphan.qt3")));
  EXPECT_TRUE(report.Objects().Empty());
  ASSERT_FALSE(report.Errors().empty());
  // The error names the missing parent file.
  EXPECT_NE(report.Errors()[0].find("gone.qt3"), std::string::npos) << report.Errors()[0];
}

}  // namespace
}  // namespace qpx
