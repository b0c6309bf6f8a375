/*
 * Checks that loading a template whose data sets sit outside any data page makes the report create
 * one, move the data sets onto it at set positions, and keep that page unchanged through a save
 * and a reload. The report classes are registered first, then a class for the data page only if
 * none exists yet. The template is read from an in-memory XML stream.
 */
#include <gtest/gtest.h>

#include "core/data/DataSet.h"
#include "core/report/Report.h"
#include "meta/ClassInfo.h"

namespace qpx {
namespace {

// Until the page classes are registered, a minimal data page stands in for them.
class StandInDataPage : public TqpxComponent {
public:
  std::string_view ClassName() const override { return "TqpxDataPage"; }
};

TEST(DataPageTest, ReportWithoutADataPageGetsOneHoldingTheDialogComponents) {
  RegisterReportClasses();
  // Added only when Find fails, so a data page class that is already registered is used as it is.
  if (!Registry().Find("TqpxDataPage")) Registry().Add<StandInDataPage>("TqpxDataPage", "TqpxComponent");

  const std::string text =
      "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n"
      "<TqpxReport Version=\"2021.0.6\" DotMatrixReport=\"False\">\r\n"
      "  <TqpxReportComponent Name=\"Data\">\r\n"
      "    <TqpxUserDataSet Name=\"DS1\"/>\r\n"
      "  </TqpxReportComponent>\r\n"
      "  <TqpxUserDataSet Name=\"DS2\"/>\r\n"
      "</TqpxReport>\r\n";
  TqpxReport report;
  // Silent mode, so the load runs without message boxes and the test reads the outcome from
  // StreamLoaded.
  report.EngineOptions().NewSilentMode = simSilent;
  MemoryStream s(text);
  report.LoadFromStream(s);
  ASSERT_TRUE(report.StreamLoaded());
  TqpxComponent* page = report.Objects().First();
  ASSERT_TRUE(page->InheritsFrom("TqpxDataPage"));
  EXPECT_EQ(page->GetName(), "Data1");  // "Data" is taken
  auto* ds1 = report.FindObject("DS1");
  auto* ds2 = report.FindObject("DS2");
  ASSERT_TRUE(ds1 && ds2);
  EXPECT_EQ(ds1->GetParent(), page);
  EXPECT_EQ(ds2->GetParent(), page);
  // The data sets are laid out in a row 64 units apart (60, then 124) at top 20, DS1 first as it
  // is read first.
  EXPECT_EQ(ds1->GetLeft(), 60);
  EXPECT_EQ(ds2->GetLeft(), 124);
  EXPECT_EQ(ds1->GetTop(), 20);

  // A template that has its data page keeps it as it is.
  MemoryStream saved;
  report.SaveToStream(saved);
  TqpxReport again;
  again.EngineOptions().NewSilentMode = simSilent;
  saved.SetPosition(0);
  again.LoadFromStream(saved);
  // Two top-level objects: the page and the Data component. A second data page would raise the
  // count.
  EXPECT_EQ(again.Objects().Count(), 2u);
  EXPECT_EQ(again.Objects().First()->GetName(), "Data1");
  EXPECT_EQ(again.FindObject("DS2")->GetLeft(), 124);
}

}  // namespace
}  // namespace qpx
