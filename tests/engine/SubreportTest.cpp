// Subreports built in-process: printed on their parent (the band stretches over their output), after
// their band (side by side, the engine going on below the longer), nested, and the templates that
// would run for ever: circles of subreports and chains nested too deeply.
#include <gtest/gtest.h>

#include <algorithm>

#include "EngineFixture.h"
#include "engine/Engine.h"

namespace qpx {
namespace {

using test::Band;
using test::Built;
using test::BuildTemplate;
using test::Memo;
using test::PageAttrs;

constexpr long double kPageHeight = 80 * test::kMm;  // printable height of the test page

std::string Sub(const std::string& name, const std::string& page, long double left, long double top,
                bool onParent, long double width = 100) {
  return "<TqpxSubreport Name=\"" + name + "\" Left=\"" + std::to_string(static_cast<int>(left)) + "\" Top=\"" +
         std::to_string(static_cast<int>(top)) + "\" Width=\"" + std::to_string(static_cast<int>(width)) +
         "\" Height=\"20\" Page=\"" + page + "\"" + (onParent ? " PrintOnParent=\"True\"" : "") + "/>";
}

std::string Page(const std::string& name, const std::string& bands) {
  std::string attrs = PageAttrs();
  attrs.replace(attrs.find("Page1"), 5, name);
  return "<TqpxReportPage " + attrs + ">" + bands + "</TqpxReportPage>";
}

std::string Report(const std::vector<std::string>& pages) {
  std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TqpxReport>";
  for (const auto& p : pages) s += p;
  return s + "</TqpxReport>";
}

// A page of `rows` rows, each `height` high, reading "<tag><line>".
std::string ListPage(const std::string& name, const std::string& tag, int rows, long double height,
                     const std::string& inner = {}) {
  return Page(name, Band("TqpxMasterData", "Data" + name, 0, height, "RowCount=\"" + std::to_string(rows) + "\"",
                         Memo("M" + name, 0, height, tag + "[Line]") + inner));
}

struct Place {
  int page;
  long double top, bottom;
};

// Where each text was output: page, top and bottom of its band.
std::map<std::string, Place> Places(const Built& b) {
  std::map<std::string, Place> out;
  for (std::size_t p = 0; p < b.pages.size(); ++p)
    for (const auto& band : b.pages[p].bands)
      for (const auto& t : band.texts) out[t] = {static_cast<int>(p), band.top, band.top + band.height};
  return out;
}

TEST(Subreports, PrintedOnParentStretchTheirBand) {
  // 15 rows of 20 units in a band designed 50 high, from its top; then a row after the band.
  const Built b = BuildTemplate(Report(
      {Page("Page1", Band("TqpxMasterData", "Host", 0, 50, "RowCount=\"1\"",
                          Memo("Own", 0, 18, "own") + Sub("Sub1", "Page2", 10, 0, true)) +
                         Band("TqpxReportSummary", "After", 100, 20, "", Memo("Tail", 0, 20, "after"))),
       ListPage("Page2", "r", 15, 20)}));
  ASSERT_TRUE(b.ok) << b.Errors();
  ASSERT_EQ(b.pages.size(), 2u);  // 300 units and a summary do not fit 302 units
  const auto& host = b.pages[0].bands.at(0);
  ASSERT_EQ(host.name, "Host");
  EXPECT_NEAR(static_cast<double>(host.height), 300, 0.01);
  std::vector<std::string> want{"own"};
  for (int i = 1; i <= 15; ++i) want.push_back("r" + std::to_string(i));
  EXPECT_EQ(host.texts, want);
  EXPECT_EQ(b.Texts("DataPage2"), std::vector<std::string>{}) << "rows live in the host band only";
  EXPECT_EQ(b.Texts("After"), std::vector<std::string>{"after"});
}

TEST(Subreports, SideBySideGoOnBelowTheLonger) {
  // The left subreport needs 40 rows of 20 units (three pages), the right one 5 rows.
  const Built b = BuildTemplate(Report(
      {Page("Page1", Band("TqpxMasterData", "Host", 0, 20, "RowCount=\"1\"",
                          Memo("Own", 0, 18, "own") + Sub("Left", "Page2", 0, 20, false) +
                              Sub("Right", "Page3", 150, 20, false)) +
                         Band("TqpxReportSummary", "After", 100, 20, "", Memo("Tail", 0, 20, "after"))),
       ListPage("Page2", "l", 40, 20), ListPage("Page3", "r", 5, 20)}));
  ASSERT_TRUE(b.ok) << b.Errors();
  const auto at = Places(b);
  // The right one starts beside the left one, below the band, on the band's page.
  ASSERT_TRUE(at.count("l1") && at.count("r1") && at.count("l40") && at.count("after"));
  EXPECT_EQ(at.at("r1").page, 0);
  EXPECT_NEAR(static_cast<double>(at.at("r1").top), static_cast<double>(at.at("l1").top), 0.01);
  EXPECT_NEAR(static_cast<double>(at.at("l1").top), 20, 0.01) << "the band's top plus the subreport's top";
  for (const auto& [text, place] : at)
    if (text[0] == 'l' || text[0] == 'r') {
      EXPECT_LE(place.bottom, kPageHeight + 0.01L) << text;
    }
  // Output goes on below the left one's last row.
  EXPECT_GE(at.at("l40").page, 2);
  EXPECT_EQ(at.at("after").page, at.at("l40").page);
  EXPECT_NEAR(static_cast<double>(at.at("after").top), static_cast<double>(at.at("l40").bottom), 0.01);
  // Left rows go down and across pages in order.
  for (int i = 2; i <= 40; ++i) {
    const Place& p = at.at("l" + std::to_string(i - 1));
    const Place& q = at.at("l" + std::to_string(i));
    EXPECT_TRUE(q.page > p.page || (q.page == p.page && q.top >= p.bottom - 0.01L)) << i;
  }
}

TEST(Subreports, NestedRunInPlace) {
  // Each of 3 rows of the outer subreport runs 2 rows of the inner one below itself.
  const Built b = BuildTemplate(Report(
      {Page("Page1", Band("TqpxMasterData", "Host", 0, 20, "RowCount=\"1\"", Sub("Outer", "Page2", 0, 20, false))),
       ListPage("Page2", "o", 3, 20, Sub("Inner", "Page3", 20, 20, false)), ListPage("Page3", "i", 2, 20)}));
  ASSERT_TRUE(b.ok) << b.Errors();
  std::vector<std::string> order;
  for (const auto& p : b.pages)
    for (const auto& band : p.bands)
      for (const auto& t : band.texts) order.push_back(t);
  EXPECT_EQ(order, (std::vector<std::string>{"o1", "i1", "i2", "o2", "i1", "i2", "o3", "i1", "i2"}));
  const auto at = Places(b);
  EXPECT_NEAR(static_cast<double>(at.at("o1").top), 20, 0.01);
}

TEST(Subreports, PrintOnParentInsideCollectingIsNotRunButNamed) {
  TqpxReport report;
  const Built b = BuildTemplate(
      report, Report({Page("Page1", Band("TqpxMasterData", "Host", 0, 20, "RowCount=\"1\"",
                                          Sub("Outer", "Page2", 0, 0, true))),
                      ListPage("Page2", "o", 2, 20, Sub("Inner", "Page3", 20, 0, true)), ListPage("Page3", "i", 2, 20)}));
  ASSERT_TRUE(b.ok) << b.Errors();
  EXPECT_EQ(b.Texts("Host"), (std::vector<std::string>{"o1", "o2"}));
  auto* engine = dynamic_cast<TqpxEngine*>(&report.Engine());
  ASSERT_NE(engine, nullptr);
  ASSERT_EQ(engine->Warnings().size(), 1u);
  EXPECT_NE(engine->Warnings()[0].find("\"Inner\""), std::string::npos) << engine->Warnings()[0];
}

TEST(Subreports, CirclesAreRefusedBeforeTheRun) {
  struct Case {
    const char* name;
    std::vector<std::string> pages;
    std::string names;
  };
  const std::vector<Case> cases = {
      {"itself", {Page("Page1", Band("TqpxMasterData", "Host", 0, 20, "RowCount=\"1\"", Sub("S1", "Page2", 0, 20, false))),
                  ListPage("Page2", "x", 2, 20, Sub("S2", "Page2", 0, 20, false))},
       "\"S2\" -> \"S2\""},
      {"its own parent page", {Page("Page1", Band("TqpxMasterData", "Host", 0, 20, "RowCount=\"1\"",
                                                  Sub("S1", "Page1", 0, 20, true)))},
       "\"S1\" -> \"S1\""},
      {"through another",
       {Page("Page1", Band("TqpxMasterData", "Host", 0, 20, "RowCount=\"1\"", Sub("S1", "Page2", 0, 20, false))),
        ListPage("Page2", "x", 2, 20, Sub("S2", "Page3", 0, 20, false)),
        ListPage("Page3", "y", 2, 20, Sub("S3", "Page2", 0, 20, true))},
       "\"S2\" -> \"S3\" -> \"S2\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Built b = BuildTemplate(Report(c.pages));
    EXPECT_FALSE(b.ok);
    EXPECT_TRUE(b.pages.empty()) << "nothing is built";
    ASSERT_EQ(b.errors.size(), 1u) << b.Errors();
    EXPECT_NE(b.errors[0].find("circle: " + c.names), std::string::npos) << b.errors[0];
  }
}

TEST(Subreports, ThousandNestedEndWithAnError) {
  std::vector<std::string> pages{
      Page("Page1", Band("TqpxMasterData", "Host", 0, 20, "RowCount=\"1\"", Sub("S1", "Page2", 0, 20, false)))};
  const int n = 1000;
  for (int k = 2; k <= n + 1; ++k) {
    const std::string inner = k <= n ? Sub("S" + std::to_string(k), "Page" + std::to_string(k + 1), 0, 20, false) : "";
    pages.push_back(ListPage("Page" + std::to_string(k), "p", 1, 20, inner));
  }
  const Built b = BuildTemplate(Report(pages));
  EXPECT_FALSE(b.ok);
  ASSERT_FALSE(b.errors.empty());
  EXPECT_NE(b.errors[0].find("nested more than " + std::to_string(TqpxEngine::kMaxSubreportDepth) + " deep"),
            std::string::npos)
      << b.Errors();
}

TEST(Subreports, FollowTheirBandWhenAKeepBlockMovesIt) {
  // The host row keeps together with what its subreports output; the left one's third row does not
  // fit, so the row and its first two moves to page 2, and the right one must start there too.
  const Built b = BuildTemplate(Report(
      {Page("Page1", Band("TqpxMasterData", "Spacer", 0, 230, "RowCount=\"1\"") +
                         Band("TqpxMasterData", "Host", 250, 20, "RowCount=\"1\" KeepTogether=\"True\"",
                              Memo("Own", 0, 18, "own") + Sub("Left", "Page2", 0, 20, false) +
                                  Sub("Right", "Page3", 150, 20, false)) +
                         Band("TqpxReportSummary", "After", 400, 20, "", Memo("Tail", 0, 20, "after"))),
       ListPage("Page2", "l", 3, 20), ListPage("Page3", "r", 1, 20)}));
  ASSERT_TRUE(b.ok) << b.Errors();
  const auto at = Places(b);
  ASSERT_TRUE(at.count("own") && at.count("l3") && at.count("r1") && at.count("after"));
  EXPECT_EQ(at.at("own").page, 1) << "the kept row moved";
  EXPECT_EQ(at.at("l1").page, 1);
  EXPECT_EQ(at.at("r1").page, 1) << "the right subreport follows its band";
  EXPECT_NEAR(static_cast<double>(at.at("r1").top), static_cast<double>(at.at("l1").top), 0.01);
  EXPECT_EQ(at.at("after").page, 1);
  EXPECT_NEAR(static_cast<double>(at.at("after").top), static_cast<double>(at.at("l3").bottom), 0.01);
}

}  // namespace
}  // namespace qpx
