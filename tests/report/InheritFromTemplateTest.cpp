// Making an existing report the child of a template, with the clash modes.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestUtil.h"
#include "core/data/DataSet.h"
#include "core/pages/Page.h"
#include "core/report/Report.h"

namespace qpx {
namespace {

using test::Fixture;

class InheritFromTemplateTest : public ::testing::Test {
protected:
  // The template is copied next to the report's own file so the relative ParentReport path can be
  // checked. The report's Memo1 and Customers then clash with objects of the template, while Body
  // and Page2 are its own.
  void SetUp() override {
    RegisterReportClasses();
    std::filesystem::copy_file(Fixture("inherit-base.qt3"), dir.File("base.qt3"));
    report.EngineOptions().NewSilentMode = simSilent;
    report.FileName = dir.File("mine.qt3");
    // The designer's report: a data page with its own customers, and Page1 with objects of its own,
    // one of them named like an object of the template.
    auto* data = TqpxComponent::Create<TqpxDataPage>(&report);
    data->SetName("Data");
    auto* customers = TqpxComponent::Create<TqpxUserDataSet>(data);
    customers->SetName("Customers");
    customers->SetUserName("MyCustomers");
    // Also listed in DataSets, where GetDataset finds it by its user name.
    report.DataSets().Add(customers);
    auto* page = TqpxComponent::Create<TqpxReportPage>(&report);
    page->SetName("Page1");
    auto* memo = TqpxComponent::Create<TqpxReportComponent>(page);
    memo->SetName("Memo1");
    memo->SetDescription("my memo");
    auto* body = TqpxComponent::Create<TqpxReportComponent>(page);
    body->SetName("Body");
    body->SetTag(7);
    auto* extra = TqpxComponent::Create<TqpxReportPage>(&report);
    extra->SetName("Page2");
    // CompanyName is set so the test can check that the report's value wins over the template's.
    report.Variables().Set("CompanyName", Value("'Mine'"));
    report.Variables().Set("Mine", Value("1"));
    report.ReportOptions().Author = "Me";
  }

  // Lists every object name in AllObjectsList order and marks objects from the template with ^. A
  // failed inherit must give the same string as before.
  std::string Names() {
    std::string s;
    for (TqpxComponent* c : report.AllObjectsList()) s += c->GetName() + (c->IsAncestor() ? "^ " : " ");
    return s;
  }

  test::TempDir dir;
  TqpxReport report;
};

TEST_F(InheritFromTemplateTest, RenameKeepsBothAndReferencesFollow) {
  ASSERT_TRUE(report.InheritFromTemplate(dir.File("base.qt3"), imRename))
      << (report.Errors().empty() ? "" : report.Errors()[0]);
  // Stored relative: base.qt3 sits in the same directory as mine.qt3.
  EXPECT_EQ(report.GetParentReport(), "base.qt3");  // relative to the report's own file
  // Pages of the same name merge; the template's objects are the ancestor's.
  TqpxComponent* page1 = report.FindObject("Page1");
  ASSERT_NE(page1, nullptr);
  EXPECT_TRUE(page1->IsAncestor());
  EXPECT_EQ(report.FindObject("Body")->GetParent(), page1);
  EXPECT_FALSE(report.FindObject("Body")->IsAncestor());
  // Memo1 keeps the template's description because under imRename the report's own memo is the one
  // renamed.
  EXPECT_EQ(report.FindObject("Memo1")->GetDescription(), "base memo");
  EXPECT_TRUE(report.FindObject("Header")->IsAncestor());
  ASSERT_NE(report.FindObject("Page2"), nullptr);
  // The clashing memo and dataset were renamed, not lost.
  TqpxComponent* mine = nullptr;
  TqpxUserDataSet* myCustomers = nullptr;
  for (TqpxComponent* c : report.AllObjectsList()) {
    if (c->GetDescription() == "my memo") mine = c;
    // Found by description and by user name, since their names were changed to new ones the test
    // does not fix in advance.
    if (auto* ds = dynamic_cast<TqpxUserDataSet*>(c); ds && ds->GetUserName() == "MyCustomers") myCustomers = ds;
  }
  ASSERT_NE(mine, nullptr);
  EXPECT_NE(mine->GetName(), "Memo1");
  EXPECT_EQ(mine->GetParent(), page1);
  ASSERT_NE(myCustomers, nullptr);
  EXPECT_NE(myCustomers->GetName(), "Customers");
  // Lookups by user name still reach the renamed data set, and the template's own data set is
  // present beside it.
  EXPECT_EQ(report.GetDataset("MyCustomers"), myCustomers);
  EXPECT_NE(report.GetDataset("BaseCustomers"), nullptr);
  // Variables: the report's value wins, its own ones are added; its options and script stay.
  EXPECT_EQ(report.Variables().Get("CompanyName").ToString(), "'Mine'");
  EXPECT_EQ(report.Variables().Get("Mine").ToString(), "1");
  EXPECT_NE(report.Styles().Find("Title"), nullptr);
  EXPECT_EQ(report.ReportOptions().Author, "Me");
  EXPECT_NE(report.ScriptText().GetText().find("{ base }"), std::string::npos);

  // Written as a child of the template, and read back to the same objects.
  report.SaveToFile(dir.File("mine.qt3"));
  std::string saved = test::Slurp(dir.File("mine.qt3"));
  EXPECT_NE(saved.find("ParentReport=\"base.qt3\""), std::string::npos) << saved;
  // A DataSet reference in the saved file carries the new name, so references follow the rename.
  EXPECT_NE(saved.find("DataSet=\"" + myCustomers->GetName() + "\""), std::string::npos) << saved;
  // Inherited values are not copied into the child file; the template's memo text comes from
  // base.qt3 on load.
  EXPECT_EQ(saved.find("base memo"), std::string::npos) << saved;
  TqpxReport back;
  back.EngineOptions().NewSilentMode = simSilent;
  ASSERT_TRUE(back.LoadFromFile(dir.File("mine.qt3"))) << (back.Errors().empty() ? "" : back.Errors()[0]);
  EXPECT_EQ(back.FindObject(mine->GetName())->GetDescription(), "my memo");
  EXPECT_EQ(back.FindObject("Body")->GetParent(), back.FindObject("Page1"));
  ASSERT_NE(back.GetDataset("MyCustomers"), nullptr);
  EXPECT_EQ(back.GetDataset("MyCustomers")->GetName(), myCustomers->GetName());
  EXPECT_EQ(back.Variables().Get("CompanyName").ToString(), "'Mine'");
  // IndexOf finds the first CompanyName, and with Mine after it at the end the entry sits at
  // Count()-2, so the template's entry was not kept beside the report's.
  EXPECT_EQ(back.Variables().IndexOf("CompanyName"), back.Variables().Count() - 2);  // no second copy
}

TEST_F(InheritFromTemplateTest, DeleteDropsTheReportsClashingObjects) {
  // imDelete settles each clash by dropping the report's object, so the template's Memo1 and
  // BaseCustomers remain.
  ASSERT_TRUE(report.InheritFromTemplate(dir.File("base.qt3"), imDelete));
  EXPECT_EQ(report.FindObject("Memo1")->GetDescription(), "base memo");
  for (TqpxComponent* c : report.AllObjectsList()) EXPECT_NE(c->GetDescription(), "my memo");
  EXPECT_EQ(report.GetDataset("MyCustomers"), nullptr);
  EXPECT_NE(report.GetDataset("BaseCustomers"), nullptr);
  // Body did not clash, so it survives with its own tag.
  EXPECT_EQ(report.FindObject("Body")->GetTag(), 7);
}

TEST_F(InheritFromTemplateTest, FailuresLeaveTheReportAsItWas) {
  // Taken once before all cases; each failing case must leave the same names and ancestor marks.
  const std::string before = Names();
  struct Case {
    const char* name;
    std::string file;
    TqpxInheritMode mode;
    const char* error;
  };
  std::filesystem::copy_file(Fixture("truncated.qt3"), dir.File("broken.qt3"));
  const Case cases[] = {
      {"clashes need a decision", dir.File("base.qt3"), imDefault, "Memo1"},
      {"missing template", dir.File("none.qt3"), imRename, "none.qt3"},
      {"unreadable template", dir.File("broken.qt3"), imRename, "broken.qt3"},
      {"the report itself", report.FileName, imRename, "mine.qt3"},
  };
  // A readable empty report is written at the report's own path, so the last case meets an
  // existing file that names the report itself.
  test::Write(report.FileName, "<?xml version=\"1.0\"?>\r\n<TqpxReport/>");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case returns false, and its first error names the cause: the clashing Memo1 for
    // imDefault, otherwise the file.
    EXPECT_FALSE(report.InheritFromTemplate(c.file, c.mode));
    ASSERT_FALSE(report.Errors().empty());
    EXPECT_NE(report.Errors()[0].find(c.error), std::string::npos) << report.Errors()[0];
    EXPECT_EQ(Names(), before);
    EXPECT_EQ(report.GetParentReport(), "");
    EXPECT_EQ(report.ReportOptions().Author, "Me");
    // The data set keeps its name, so no rename was applied before the failure.
    EXPECT_EQ(report.GetDataset("MyCustomers")->GetName(), "Customers");
  }
}

TEST_F(InheritFromTemplateTest, WithoutClashesNothingNeedsDeciding) {
  report.FindObject("Memo1")->SetName("MyMemo");
  report.FindObject("Customers")->SetName("MyCustomersDS");
  // The default mode is enough when no names clash.
  ASSERT_TRUE(report.InheritFromTemplate(dir.File("base.qt3")));
  EXPECT_EQ(report.FindObject("MyMemo")->GetDescription(), "my memo");
  // The renamed data set stays on the report's own Data page.
  EXPECT_EQ(report.FindObject("MyCustomersDS")->GetParent(), report.FindObject("Data"));
}

}  // namespace
}  // namespace qpx
