// The band engine built in-process over small templates: the band tree and its error texts, page
// counts of fixed-height lists, output order, row numbers, double pass, events, keep blocks,
// splitting, and the templates that used to run for ever.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "EngineFixture.h"
#include "core/pages/Page.h"
#include "engine/BandTree.h"
#include "engine/Engine.h"
#include "preview/PreviewPages.h"

namespace qpx {
namespace {

using test::Band;
using test::Built;
using test::BuildTemplate;
using test::Memo;
using test::Template;

// 80 mm times 3.77953 gives 302.36 units, the height that header, rows and footer share.
constexpr long double kPageHeight = 80 * test::kMm;  // printable height of the test page

// Restores the engine's caps a test lowered.
struct Caps {
  // Values are captured at construction and put back by the destructor, even when an ASSERT leaves
  // the test early. Lowered caps therefore never reach later tests.
  int pages = TqpxEngine::MaxPreparedPages, bands = TqpxEngine::MaxBandsPerPage;
  ~Caps() {
    TqpxEngine::MaxPreparedPages = pages;
    TqpxEngine::MaxBandsPerPage = bands;
  }
};

// True when any entry contains part as a substring, so an error text need only match a fragment.
bool Contains(const std::vector<std::string>& list, const std::string& part) {
  for (const auto& s : list)
    if (s.find(part) != std::string::npos) return true;
  return false;
}

// No band but the page footer and overlays reaches below the top of the page footer.
void ExpectNothingCrossesFooter(const Built& b, long double footer) {
  // With a footer of 30 the limit is 302.36 - 30 = 272.36; the 0.01 absorbs rounding.
  for (std::size_t p = 0; p < b.pages.size(); ++p)
    for (const auto& band : b.pages[p].bands) {
      if (band.cls == "TqpxPageFooter" || band.cls == "TqpxOverlay") continue;
      EXPECT_LE(band.top + band.height, kPageHeight - footer + 0.01L)
          << band.name << " on page " << p + 1 << " at " << static_cast<double>(band.top);
    }
}

// Counts bands with this name over all pages. A band split across pages counts once per piece.
int CountBands(const Built& b, const std::string& name) {
  int n = 0;
  for (const auto& p : b.pages)
    for (const auto& band : p.bands) n += band.name == name;
  return n;
}

// ---- band tree ------------------------------------------------------------------------------------------

TEST(EngineBandTree, MisplacedBandsGiveTheirTextsAndBuildNothing) {
  struct Case {
    const char* name;
    std::string bands;
    const char* error;
  };
  const std::string master = Band("TqpxMasterData", "MasterData1", 100, 20, "RowCount=\"2\"");
  const std::vector<Case> cases = {
      {"detail without master", Band("TqpxDetailData", "DetailData1", 100, 20, "RowCount=\"2\""),
       "Incorrect band position: DetailData1"},
      {"group without data band", master + Band("TqpxGroupHeader", "GroupHeader1", 200, 20, "Condition=\"1\""),
       "No data band for the group GroupHeader1"},
      {"group footer without header", master + Band("TqpxGroupFooter", "GroupFooter1", 200, 20),
       "No group header for GroupFooter1"},
      {"header away from its band",
       Band("TqpxHeader", "Header1", 20, 20) + Band("TqpxGroupFooter", "X", 300, 1) +
           Band("TqpxMasterData", "M", 40, 20, "RowCount=\"1\"") + Band("TqpxFooter", "Footer1", 60, 20) +
           Band("TqpxHeader", "Header2", 400, 20),
       "Unconnected header/footer Header2"},
      {"same dataset for page and band",
       Band("TqpxMasterData", "MasterData1", 100, 20, "DataSet=\"Rows\" DataSetName=\"Rows\""),
       "Cannot use the same dataset for Page.DataSet and Band.DataSet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the dataset case puts Rows on the page too, and it is picked out by its error text.
    // Every template gets the Rows dataset of three rows.
    const bool pageDs = std::string(c.error).find("Page.DataSet") != std::string::npos;
    Built b = BuildTemplate(Template(
        c.bands, pageDs ? "DataSet=\"Rows\" DataSetName=\"Rows\"" : "", "",
        "<TqpxUserDataSet Name=\"Rows\" UserName=\"Rows\" RangeEnd=\"reCount\" RangeEndCount=\"3\"/>"));
    EXPECT_FALSE(b.ok);
    EXPECT_TRUE(Contains(b.errors, c.error)) << b.Errors();
    EXPECT_TRUE(b.pages.empty());
  }
}

TEST(EngineBandTree, SortsByTopNumerically) {
  // As "%9.2f" text, 5 sorts before -50 and 2,000,000 before 300,000.
  RegisterReportClasses();
  TqpxReport report;
  auto* page = TqpxComponent::Create<TqpxReportPage>(&report);
  struct B {
    const char* name;
    long double top;
  };
  for (B b : {B{"Footer1", 2000000}, B{"Master1", 5}, B{"Header1", -50}, B{"Detail1", 300000}, B{"Master2", 5.004L}}) {
    // The band class comes from the name's prefix; rfind at position 0 is a starts-with test.
    TqpxBand* band = std::string(b.name).rfind("Footer", 0) == 0 ? static_cast<TqpxBand*>(TqpxComponent::Create<TqpxFooter>(page))
                     : std::string(b.name).rfind("Header", 0) == 0 ? static_cast<TqpxBand*>(TqpxComponent::Create<TqpxHeader>(page))
                     : std::string(b.name).rfind("Detail", 0) == 0 ? static_cast<TqpxBand*>(TqpxComponent::Create<TqpxDetailData>(page))
                                                                    : static_cast<TqpxBand*>(TqpxComponent::Create<TqpxMasterData>(page));
    band->SetName(b.name);
    band->TqpxComponent::SetTop(b.top);
  }
  std::vector<std::string> order;
  for (TqpxBand* b : TqpxBandTree::SortedTreeBands(*page)) order.push_back(b->GetName());
  // 5 and 5.004 round to the same top and keep their order.
  EXPECT_EQ(order, (std::vector<std::string>{"Header1", "Master1", "Master2", "Detail1", "Footer1"}));
}

// ---- page runs --------------------------------------------------------------------------------------------

struct ListCase {
  const char* name;
  // pageExtra goes on the page and masterExtra on the data band; rows is the RowCount.
  std::string pageExtra, masterExtra;
  int rows;
  int expectedPages;
};

TEST(EnginePages, FixedHeightListsFillPagesByFreeSpace) {
  // Header 40 and footer 30 leave 232.36 units: 11 rows of 20 per page or column.
  const int perColumn = static_cast<int>((kPageHeight - 40 - 30) / 20);
  ASSERT_EQ(perColumn, 11);
  // Ceiling division: 100 rows at 11 a page give 10 pages, and at 33 a page they give 4.
  auto pagesFor = [&](int rows, int perPage) { return (rows + perPage - 1) / perPage; };
  // Two band columns put rows side by side, so 101 rows take 51 lines over 5 pages. StartNewPage
  // puts each of the 5 rows on its own page.
  const std::vector<ListCase> cases = {
      {"one column", "", "", 100, pagesFor(100, perColumn)},
      {"exactly full pages", "", "", 33, 3},
      {"three page columns", "Columns=\"3\"", "", 100, pagesFor(100, 3 * perColumn)},
      {"two band columns", "", "Columns=\"2\" ColumnWidth=\"100\"", 101, pagesFor(51, perColumn)},
      {"StartNewPage", "", "StartNewPage=\"True\"", 5, 5},
      {"endless page", "EndlessHeight=\"True\"", "", 100, 1},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bands =
        Band("TqpxPageHeader", "PageHeader1", 0, 40, "", Memo("Title", 0, 20, "Title")) +
        Band("TqpxMasterData", "MasterData1", 60, 20, "RowCount=\"" + std::to_string(c.rows) + "\" " + c.masterExtra,
             Memo("Row", 0, 20, "[Line]", "", 0, 90)) +
        Band("TqpxPageFooter", "PageFooter1", 200, 30, "", Memo("Foot", 0, 20, "[Page#]"));
    Built b = BuildTemplate(Template(bands, c.pageExtra));
    ASSERT_TRUE(b.ok) << b.Errors();
    EXPECT_EQ(static_cast<int>(b.pages.size()), c.expectedPages);
    EXPECT_EQ(CountBands(b, "MasterData1"), c.rows);
    EXPECT_EQ(CountBands(b, "PageHeader1"), c.expectedPages);
    EXPECT_EQ(CountBands(b, "PageFooter1"), c.expectedPages);
    // Every row once, in order.
    std::vector<std::string> rows = b.Texts("MasterData1");
    ASSERT_EQ(static_cast<int>(rows.size()), c.rows);
    // The k-th printed row must read k, which catches rows lost, repeated or reordered at a page
    // or column break.
    for (int i = 0; i < c.rows; ++i) EXPECT_EQ(rows[static_cast<std::size_t>(i)], std::to_string(i + 1));
    if (std::string(c.name) == "endless page") {
      // The page grows to hold header, all rows and footer.
      EXPECT_NEAR(static_cast<double>(b.pages[0].paperHeight), static_cast<double>(40 + 20 * c.rows + 30 + 20 * test::kMm), 1.0);
      const auto& last = b.pages[0].bands.back();
      EXPECT_EQ(last.name, "PageFooter1");
      // The footer directly follows the last row, at 40 + 20 × 100 = 2040.
      EXPECT_NEAR(static_cast<double>(last.top), 40 + 20 * c.rows, 0.01);
    } else {
      ExpectNothingCrossesFooter(b, 30);
    }
  }
}

TEST(EnginePages, ColumnsStartBelowThePageHeaderAtTheirPositions) {
  const std::string bands = Band("TqpxPageHeader", "PageHeader1", 0, 40) +
                            Band("TqpxMasterData", "MasterData1", 60, 20, "RowCount=\"30\"", Memo("Row", 0, 20, "[Line]", "", 0, 50)) +
                            Band("TqpxPageFooter", "PageFooter1", 200, 30);
  Built b = BuildTemplate(Template(bands, "Columns=\"3\""));
  ASSERT_TRUE(b.ok) << b.Errors();
  ASSERT_EQ(b.pages.size(), 1u);
  // Keyed by rounded left, so columns come out in left-to-right order with their row counts.
  std::map<long, int> perLeft;
  for (const auto& band : b.pages[0].bands)
    if (band.name == "MasterData1") {
      ++perLeft[std::lrint(static_cast<double>(band.left))];
      EXPECT_GE(band.top, 40 - 0.01L);
    }
  // Equal columns over 80 mm: at 0, 26.67 mm and 53.33 mm.
  ASSERT_EQ(perLeft.size(), 3u);
  auto it = perLeft.begin();
  EXPECT_EQ(it->first, 0);
  // 30 rows at 11 a column give 11, 11 and a last column of 8.
  EXPECT_EQ(it->second, 11);
  ++it;
  // 80 / 3 × 3.77953 ≈ 100.79 units.
  EXPECT_NEAR(static_cast<double>(it->first), static_cast<double>(80.0L / 3 * test::kMm), 1.0);
  EXPECT_EQ(it->second, 11);
  ++it;
  EXPECT_EQ(it->second, 8);
}

TEST(EnginePages, OrderOfTitlesHeadersRowsFootersAndSummary) {
  const std::string bands =
      Band("TqpxReportTitle", "ReportTitle1", 0, 30) + Band("TqpxPageHeader", "PageHeader1", 40, 20) +
      Band("TqpxColumnHeader", "ColumnHeader1", 70, 10) + Band("TqpxHeader", "Header1", 90, 10) +
      Band("TqpxMasterData", "MasterData1", 110, 20, "RowCount=\"2\"") + Band("TqpxFooter", "Footer1", 140, 10) +
      Band("TqpxReportSummary", "ReportSummary1", 160, 10) + Band("TqpxColumnFooter", "ColumnFooter1", 180, 10) +
      Band("TqpxPageFooter", "PageFooter1", 200, 20);
  struct Case {
    const char* name;
    std::string pageExtra;
    std::vector<std::string> order;
  };
  const std::vector<Case> cases = {
      {"title before header", "",
       {"ReportTitle1", "PageHeader1", "ColumnHeader1", "Header1", "MasterData1", "MasterData1", "Footer1",
        "ColumnFooter1", "ReportSummary1", "PageFooter1"}},
      {"header before title", "TitleBeforeHeader=\"False\"",
       {"PageHeader1", "ReportTitle1", "ColumnHeader1", "Header1", "MasterData1", "MasterData1", "Footer1",
        "ColumnFooter1", "ReportSummary1", "PageFooter1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Built b = BuildTemplate(Template(bands, c.pageExtra));
    ASSERT_TRUE(b.ok) << b.Errors();
    ASSERT_EQ(b.pages.size(), 1u);
    std::vector<std::string> order;
    long double y = -1;
    for (const auto& band : b.pages[0].bands) {
      order.push_back(band.name);
      if (band.name != "PageFooter1") {
        EXPECT_GE(band.top, y - 0.01L) << band.name;  // each below the one before
        y = band.top + band.height;
      }
    }
    // The column footer comes before the summary even though the template places the summary
    // higher; the page footer is last in both cases.
    EXPECT_EQ(order, c.order);
    // 302.36 - 20 = 282.36, so the page footer ends at the bottom of the printable area.
    EXPECT_NEAR(static_cast<double>(b.pages[0].bands.back().top), static_cast<double>(kPageHeight - 20), 0.01);
  }
}

TEST(EnginePages, SummaryPrintAtBottomEndsAtThePageFooter) {
  const std::string bands = Band("TqpxMasterData", "MasterData1", 10, 20, "RowCount=\"3\"") +
                            Band("TqpxReportSummary", "ReportSummary1", 50, 25, "PrintAtBottom=\"True\"") +
                            Band("TqpxPageFooter", "PageFooter1", 100, 30);
  Built b = BuildTemplate(Template(bands));
  ASSERT_TRUE(b.ok) << b.Errors();
  ASSERT_EQ(b.pages.size(), 1u);
  for (const auto& band : b.pages[0].bands)
    if (band.name == "ReportSummary1") {
      // The bottom lands at 302.36 - 30 = 272.36, right on top of the page footer, however little
      // the three rows fill.
      EXPECT_NEAR(static_cast<double>(band.top + band.height), static_cast<double>(kPageHeight - 30), 0.01);
    }
}

TEST(EnginePages, PageFooterOnFirstAndLastPage) {
  struct Case {
    const char* name;
    std::string footerExtra;
    int rows;
    int footers;
  };
  // 14 rows of 20 fill 272.36 - 0: two pages.
  const std::vector<Case> cases = {
      {"everywhere", "", 20, 2},
      {"not on first", "PrintOnFirstPage=\"False\"", 20, 1},
      {"not on last", "PrintOnLastPage=\"False\"", 20, 1},
      {"single page, neither first nor last", "PrintOnFirstPage=\"False\" PrintOnLastPage=\"False\"", 2, 0},
      {"single page with PrintOnSinglePage", "PrintOnFirstPage=\"False\" PrintOnLastPage=\"False\" PrintOnSinglePage=\"True\"", 2, 1},
  };
  // With 2 rows there is one page that is both first and last, so only PrintOnSinglePage brings
  // the footer back there.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Built b = BuildTemplate(Template(Band("TqpxMasterData", "MasterData1", 10, 20, "RowCount=\"" + std::to_string(c.rows) + "\"") +
                                     Band("TqpxPageFooter", "PageFooter1", 100, 30, c.footerExtra)));
    ASSERT_TRUE(b.ok) << b.Errors();
    EXPECT_EQ(CountBands(b, "PageFooter1"), c.footers);
    EXPECT_EQ(CountBands(b, "MasterData1"), c.rows);
  }
}

TEST(EnginePages, PageCountAndPageWithoutData) {
  struct Case {
    const char* name;
    std::string pageExtra, bands;
    int pages;
  };
  const std::string title = Band("TqpxReportTitle", "ReportTitle1", 0, 20);
  const std::vector<Case> cases = {
      {"PageCount repeats the page", "PageCount=\"3\"", title, 3},
      {"no data bands, PrintIfEmpty", "", title, 1},
      {"no data bands, not PrintIfEmpty", "PrintIfEmpty=\"False\"", title, 0},
      {"empty dataset, not PrintIfEmpty", "PrintIfEmpty=\"False\"",
       title + Band("TqpxMasterData", "MasterData1", 40, 20, "DataSet=\"Rows\" DataSetName=\"Rows\""), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows has RangeEndCount 0, an empty dataset, so the master band in the last case has no row
    // to print.
    Built b = BuildTemplate(Template(c.bands, c.pageExtra, "",
                                     "<TqpxUserDataSet Name=\"Rows\" UserName=\"Rows\" RangeEnd=\"reCount\" RangeEndCount=\"0\"/>"));
    ASSERT_TRUE(b.ok) << b.Errors();
    // PageCount 3 outputs the page three times. With PrintIfEmpty false, a page without data rows
    // is dropped entirely.
    EXPECT_EQ(static_cast<int>(b.pages.size()), c.pages);
  }
}

TEST(EnginePages, StartNewPageNeverBreaksBeforeTheFirstRowUnderAMaster) {
  const std::string bands = Band("TqpxMasterData", "MasterData1", 10, 20, "RowCount=\"2\"", Memo("M", 0, 20, "M[Line]")) +
                            Band("TqpxDetailData", "DetailData1", 40, 20, "RowCount=\"3\" StartNewPage=\"True\"",
                                 Memo("D", 0, 20, "D[Line]"));
  Built b = BuildTemplate(Template(bands));
  ASSERT_TRUE(b.ok) << b.Errors();
  std::vector<std::vector<std::string>> pages;
  for (const auto& p : b.pages) {
    pages.emplace_back();
    for (const auto& band : p.bands) pages.back().insert(pages.back().end(), band.texts.begin(), band.texts.end());
  }
  // StartNewPage on the detail starts a page before every detail row except the first under a
  // master. The master has no such setting, so M2 follows D3 on the same page.
  EXPECT_EQ(pages, (std::vector<std::vector<std::string>>{{"M1", "D1"}, {"D2"}, {"D3", "M2", "D1"}, {"D2"}, {"D3"}}));
}

TEST(EnginePages, BandTallerThanAPageIsSplitWithoutAllowSplit) {
  // 400 high: more than the 302 of the page.
  const std::string bands = Band("TqpxMasterData", "MasterData1", 10, 400, "RowCount=\"1\"",
                                 "<TqpxShapeView Name=\"Top\" Left=\"0\" Top=\"0\" Width=\"50\" Height=\"100\"/>"
                                 "<TqpxShapeView Name=\"Low\" Left=\"0\" Top=\"350\" Width=\"50\" Height=\"40\"/>");
  Built b = BuildTemplate(Template(bands));
  ASSERT_TRUE(b.ok) << b.Errors();
  ASSERT_EQ(b.pages.size(), 2u);
  // Each piece counts as a MasterData1 band, two in all, and no piece reaches past the printable
  // height.
  EXPECT_EQ(CountBands(b, "MasterData1"), 2);
  for (const auto& p : b.pages)
    for (const auto& band : p.bands) EXPECT_LE(band.top + band.height, kPageHeight + 0.01L);
}

TEST(EngineKeep, BlockTallerThanAPageIsAbandoned) {
  // A master and 20 rows of 20 make 420: more than a page. The second block moves to a fresh page
  // once, and is then output across pages rather than moved again.
  const std::string bands =
      Band("TqpxMasterData", "MasterData1", 10, 20, "RowCount=\"2\" KeepTogether=\"True\"", Memo("M", 0, 20, "M[Line]")) +
      Band("TqpxDetailData", "DetailData1", 40, 20, "RowCount=\"20\"", Memo("D", 0, 20, "[Line]"));
  Built b = BuildTemplate(Template(bands));
  ASSERT_TRUE(b.ok) << b.Errors();
  EXPECT_EQ(CountBands(b, "DetailData1"), 40);
  // 15 bands a page: 15, then 6 before the moved block, then 15 and 6.
  ASSERT_EQ(b.pages.size(), 4u);
  EXPECT_EQ(b.pages[1].bands.size(), 6u);
  EXPECT_EQ(b.pages[2].bands.front().texts.at(0), "M2");
  // A footer height of 0 checks against the full printable height, as there is no page footer
  // here.
  ExpectNothingCrossesFooter(b, 0);
}

TEST(EngineRun, DialogPagesAnsweredByTheHost) {
  for (bool accept : {true, false}) {
    SCOPED_TRACE(accept);
    TqpxReport report;
    int asked = 0;
    RegisterEngine();
    // The handler counts calls and gives the answer. Refusing the dialog page makes the run fail
    // with no page output, and the page is asked about once per run.
    report.Engine().FOnRunDialog = [&](TqpxDialogPage&, bool& accepted) {
      ++asked;
      accepted = accept;
    };
    const std::string xml = Template(Band("TqpxMasterData", "MasterData1", 10, 20, "RowCount=\"2\""), "", "",
                                     "<TqpxDialogPage Name=\"DialogPage1\"><TqpxMemoView Name=\"Label1\"/></TqpxDialogPage>");
    Built b = BuildTemplate(report, xml);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(b.ok, accept) << b.Errors();
    EXPECT_EQ(b.pages.size(), accept ? 1u : 0u);
  }
}

TEST(EnginePages, PrintOnPreviousPageContinuesThePreparedPage) {
  // PageAttrs begins with the 12 characters Name="Page1", overwritten here to name the second page
  // Page2.
  const std::string second = std::string("<TqpxReportPage ") + test::PageAttrs("PrintOnPreviousPage=\"True\"").replace(0, 12, "Name=\"Page2\"") +
                             ">" + Band("TqpxMasterData", "MasterData2", 10, 20, "RowCount=\"3\"", Memo("N", 0, 20, "N[Line]")) +
                             "</TqpxReportPage>";
  const std::string xml = Template(Band("TqpxMasterData", "MasterData1", 10, 20, "RowCount=\"3\"", Memo("M", 0, 20, "M[Line]")));
  // The second page goes in just before the closing report tag, after the first page.
  const std::string both = xml.substr(0, xml.rfind("</TqpxReport>")) + second + "</TqpxReport>";
  Built b = BuildTemplate(both);
  ASSERT_TRUE(b.ok) << b.Errors();
  ASSERT_EQ(b.pages.size(), 1u);
  EXPECT_EQ(b.Texts(), (std::vector<std::string>{"M1", "M2", "M3", "N1", "N2", "N3"}));
  // Each band starts where the one before ended, so N1 sits at 60, right under M3 on the same
  // prepared page.
  long double y = 0;
  for (const auto& band : b.pages[0].bands) {
    EXPECT_NEAR(static_cast<double>(band.top), static_cast<double>(y), 0.01) << band.name;
    y = band.top + band.height;
  }
}

TEST(EnginePages, ObjectsOnThePageAppearWhereThePageRunStarts) {
  const std::string xml = Template(Band("TqpxMasterData", "MasterData1", 10, 20, "RowCount=\"20\"") +
                                   Memo("Loose", 280, 20, "loose [Page#]", "", 100, 100));
  Built b = BuildTemplate(xml);
  ASSERT_TRUE(b.ok) << b.Errors();
  // 20 rows of 20 need 400 units, which is two pages.
  ASSERT_EQ(b.pages.size(), 2u);
  for (std::size_t p = 0; p < 2; ++p) {
    SCOPED_TRACE(p);
    int found = 0;
    // Only texts equal to "loose" plus the page number count, so page 2 would count only if the
    // object were output there with its own page number.
    for (const auto& band : b.pages[p].bands)
      for (const auto& t : band.texts) found += t.rfind("loose", 0) == 0 && t == "loose " + std::to_string(p + 1);
    // Once, at the start of the page's run (an overlay band repeats on every page).
    EXPECT_EQ(found, p == 0 ? 1 : 0);
  }
}

// ---- data bands -------------------------------------------------------------------------------------------

TEST(EngineData, MasterDetailNumbersRowsWithinAndThroughout) {
  // [Line] restarts under each master while [Line#] counts on, so the second master's details read
  // 1/4, 2/5 and 3/6. Each detail has its one subdetail row.
  const std::string bands =
      Band("TqpxMasterData", "MasterData1", 10, 20, "RowCount=\"2\"", Memo("M", 0, 20, "M[Line]")) +
      Band("TqpxDetailData", "DetailData1", 40, 20, "RowCount=\"3\"", Memo("D", 0, 20, "[Line]/[Line#]")) +
      Band("TqpxSubdetailData", "SubdetailData1", 70, 10, "RowCount=\"1\"", Memo("S", 0, 10, "s[Line]"));
  Built b = BuildTemplate(Template(bands));
  ASSERT_TRUE(b.ok) << b.Errors();
  std::vector<std::string> all = b.Texts();
  EXPECT_EQ(all, (std::vector<std::string>{"M1", "1/1", "s1", "2/2", "s1", "3/3", "s1", "M2", "1/4", "s1", "2/5", "s1",
                                           "3/6", "s1"}));
}

TEST(EngineData, FilterKeepsRowsWhoseConditionIsTrue) {
  struct Case {
    const char* filter;
    int rows;
  };
  // Anything but a Boolean true skips the row.
  for (Case c : {Case{"", 4}, Case{"  ", 4}, Case{"True", 4}, Case{"False", 0}, Case{"1", 0}, Case{"1 = 1", 4}}) {
    SCOPED_TRACE(c.filter);
    const std::string bands =
        Band("TqpxMasterData", "MasterData1", 10, 20,
             std::string("RowCount=\"4\" FooterAfterEach=\"True\" Filter=\"") + c.filter + "\"", Memo("M", 0, 20, "[Line]")) +
        Band("TqpxFooter", "Footer1", 40, 10, "", Memo("F", 0, 10, "f"));
    Built b = BuildTemplate(Template(bands));
    ASSERT_TRUE(b.ok) << b.Errors();
    // FooterAfterEach prints the footer after every kept row, so the expected list alternates the
    // row number and f. With no row kept, no footer appears either.
    std::vector<std::string> expected;
    for (int i = 1; i <= c.rows; ++i) {
      expected.push_back(std::to_string(i));
      expected.push_back("f");
    }
    EXPECT_EQ(b.Texts(), expected);
  }
}

TEST(EngineData, GroupHeadersAndFootersFollowConditionChanges) {
  // Groups of three rows: (Line# - 1) div 3.
  const std::string bands =
      Band("TqpxGroupHeader", "GroupHeader1", 10, 10, "Condition=\"(&lt;Line#&gt; - 1) div 3\"", Memo("G", 0, 10, "g")) +
      Band("TqpxMasterData", "MasterData1", 30, 10, "RowCount=\"7\"", Memo("M", 0, 10, "[Line]")) +
      Band("TqpxGroupFooter", "GroupFooter1", 50, 10, "", Memo("E", 0, 10, "e"));
  Built b = BuildTemplate(Template(bands));
  ASSERT_TRUE(b.ok) << b.Errors();
  // Rows 1–3, 4–6 and 7 give condition values 0, 1 and 2. Only matching header and footer counts
  // are checked, with a header first and a footer last.
  EXPECT_EQ(CountBands(b, "GroupHeader1"), CountBands(b, "GroupFooter1"));
  EXPECT_GE(CountBands(b, "GroupHeader1"), 1);
  EXPECT_EQ(b.pages[0].bands.front().name, "GroupHeader1");
  EXPECT_EQ(b.pages[0].bands.back().name, "GroupFooter1");
}

// ---- run values and events ---------------------------------------------------------------------------------

TEST(EngineRun, DoublePassGivesTotalPagesOnEveryPage) {
  const std::string bands =
      Band("TqpxMasterData", "MasterData1", 10, 20, "RowCount=\"60\"", Memo("M", 0, 20, "[Line]")) +
      Band("TqpxPageFooter", "PageFooter1", 100, 30, "", Memo("F", 0, 20, "Page [Page#] of [TotalPages#]") +
           Memo("G", 0, 20, "[&lt;TotalPages#&gt; + 0]", "", 250, 30));
  for (bool doublePass : {true, false}) {
    SCOPED_TRACE(doublePass);
    // DoublePass is set as a report attribute; without it the engine runs once.
    Built b = BuildTemplate(Template(bands, "", doublePass ? "EngineOptions.DoublePass=\"True\"" : ""));
    ASSERT_TRUE(b.ok) << b.Errors();
    const std::size_t n = b.pages.size();
    ASSERT_GT(n, 1u);
    std::vector<std::string> footers = b.Texts("PageFooter1");
    // Each footer holds F and then G, hence two texts per page, with F at the even index.
    ASSERT_EQ(footers.size(), 2 * n);
    for (std::size_t k = 0; k < n; ++k) {
      // The page-count macro is filled in when the page is drawn; an expression sees the engine's
      // count, which only a second pass knows.
      EXPECT_EQ(footers[2 * k], "Page " + std::to_string(k + 1) + " of " + std::to_string(n));
      EXPECT_EQ(footers[2 * k + 1], std::to_string(doublePass ? n : 0));
    }
  }
}

TEST(EngineRun, EventsFireInOrderWithTheCurrentObjectSet) {
  TqpxReport report;
  std::vector<std::string> seen;
  // CurObject is read inside the handler, so each B entry shows what the report names as current
  // when the event fires.
  report.OnBeforePrint = [&](TqpxReportComponent* c) { seen.push_back("B:" + c->GetName() + ":" + report.CurObject); };
  report.OnAfterPrint = [&](TqpxReportComponent* c) { seen.push_back("A:" + c->GetName()); };
  Built b = BuildTemplate(report, Template(Band("TqpxMasterData", "MasterData1", 10, 20, "RowCount=\"1\"",
                                                 Memo("Memo1", 0, 20, "x") + Memo("Memo2", 0, 20, "y", "", 100))));
  ASSERT_TRUE(b.ok) << b.Errors();
  // Before-print goes to the band first and then its objects; after-print goes to the objects
  // first and the band last, so the band's events enclose its memos.
  EXPECT_EQ(seen, (std::vector<std::string>{"B:MasterData1:MasterData1", "B:Memo1:Memo1", "B:Memo2:Memo2", "A:Memo1",
                                            "A:Memo2", "A:MasterData1"}));
}

TEST(EngineRun, TerminatedStopsTheRunAndFinalizeRestoresTheTemplate) {
  TqpxReport report;
  int rows = 0;
  report.OnBeforePrint = [&](TqpxReportComponent* c) {
    // The fifth row's before-print stops the run, so at most five rows are output.
    if (c->GetName() == "MasterData1" && ++rows == 5) report.Engine().StopReport();
  };
  Built b = BuildTemplate(report, Template(Band("TqpxMasterData", "MasterData1", 10, 20, "RowCount=\"1000\"")));
  EXPECT_TRUE(report.Terminated);
  EXPECT_LE(CountBands(b, "MasterData1"), 5);
  EXPECT_FALSE(report.Engine().Running());
  auto* band = dynamic_cast<TqpxBand*>(report.FindObject("MasterData1"));
  ASSERT_NE(band, nullptr);
  // The band's top is back at its template value of 10 after the run ended early.
  EXPECT_NEAR(static_cast<double>(band->GetTop()), 10, 0.001);
}

TEST(EngineRun, FailingScriptEventEndsTheRunWithItsError) {
  TqpxReport report;
  Built b = BuildTemplate(report, Template(Band("TqpxMasterData", "MasterData1", 10, 20,
                                                 "RowCount=\"3\" OnBeforePrint=\"NoSuchProcedure\"")));
  // An event naming a procedure that does not exist fails the run with an error instead of being
  // ignored.
  EXPECT_FALSE(b.ok);
  EXPECT_FALSE(b.errors.empty());
  EXPECT_FALSE(report.Engine().Running());
}

// ---- keep and split ---------------------------------------------------------------------------------------

TEST(EngineKeep, KeptBlockMovesWholeWithItsOutlineEntry) {
  // A master row (20) with 7 detail rows (20 each) is 160 high; the second block does not fit below
  // the first and moves to the next page whole.
  const std::string bands =
      Band("TqpxPageHeader", "PageHeader1", 0, 40) +
      Band("TqpxMasterData", "MasterData1", 50, 20, "RowCount=\"3\" KeepTogether=\"True\" OutlineText=\"&lt;Line&gt;\"",
           Memo("M", 0, 20, "M[Line]")) +
      Band("TqpxDetailData", "DetailData1", 80, 20, "RowCount=\"7\"", Memo("D", 0, 20, "[Line]")) +
      Band("TqpxPageFooter", "PageFooter1", 200, 30);
  TqpxReport report;
  Built b = BuildTemplate(report, Template(bands));
  ASSERT_TRUE(b.ok) << b.Errors();
  ExpectNothingCrossesFooter(b, 30);
  // Each master and its seven rows on one page.
  std::map<std::string, int> pageOfMaster;
  for (std::size_t p = 0; p < b.pages.size(); ++p) {
    int details = 0;
    std::string master;
    for (const auto& band : b.pages[p].bands) {
      if (band.name == "MasterData1") {
        // When a new master appears, the one before it must have had all seven rows on this page.
        // The last master of each page is checked after the loop.
        if (!master.empty()) {
          EXPECT_EQ(details, 7) << master;
        }
        master = band.texts.at(0);
        pageOfMaster[master] = static_cast<int>(p);
        details = 0;
      } else if (band.name == "DetailData1") {
        ++details;
      }
    }
    if (!master.empty()) {
      EXPECT_EQ(details, 7) << master;
    }
  }
  ASSERT_EQ(pageOfMaster.size(), 3u);
  // Under the 40-unit header the first block ends at 200, and a second would end at 360, past
  // 272.36. So M2 opens page index 1.
  EXPECT_EQ(pageOfMaster["M2"], 1);
  // The outline entry of the second master moved with it.
  auto& store = dynamic_cast<TqpxPreviewPages&>(report.PreviewPages());
  // LevelRoot makes the outline read its top level, where the three master entries are.
  store.Outline().LevelRoot();
  ASSERT_EQ(store.Outline().GetCount(), 3);
  for (int i = 0; i < 3; ++i) {
    std::string text;
    int page = -1;
    long top = -1;
    ASSERT_TRUE(store.Outline().GetItem(i, text, page, top));
    EXPECT_EQ(text, std::to_string(i + 1));
    EXPECT_EQ(page, pageOfMaster["M" + text]) << text;
    for (const auto& band : b.pages[static_cast<std::size_t>(page)].bands)
      if (band.name == "MasterData1" && band.texts.at(0) == "M" + text) {
        // The outline keeps the band's top rounded to a whole unit.
        EXPECT_EQ(top, std::lrint(static_cast<double>(band.top)));
      }
  }
}

TEST(EngineKeep, KeepFooterTakesTheLastRowAlong) {
  // Fifteen rows of 20 fill the page; the footer does not fit below them.
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    const std::string bands =
        Band("TqpxMasterData", "MasterData1", 10, 20, std::string("RowCount=\"15\"") + (keep ? " KeepFooter=\"True\"" : ""),
             Memo("M", 0, 20, "[Line]")) +
        Band("TqpxFooter", "Footer1", 40, 10, "", Memo("F", 0, 10, "f"));
    Built b = BuildTemplate(Template(bands));
    ASSERT_TRUE(b.ok) << b.Errors();
    ASSERT_EQ(b.pages.size(), 2u);
    std::vector<std::string> second;
    for (const auto& band : b.pages[1].bands) second.insert(second.end(), band.texts.begin(), band.texts.end());
    // With KeepFooter, row 15 moves to page 2 with the footer, leaving 14 rows on page 1. Without
    // it, page 2 holds only the footer.
    const std::vector<std::string> expected = keep ? std::vector<std::string>{"15", "f"} : std::vector<std::string>{"f"};
    EXPECT_EQ(second, expected);
    EXPECT_EQ(CountBands(b, "MasterData1"), 15);
    // There is no page header here, so whatever comes first on page 2 starts at 0.
    EXPECT_NEAR(static_cast<double>(b.pages[1].bands.front().top), 0, 0.01);
  }
}

// n lines L1..Ln joined by the XML character references for CR LF, with none after the last, ready
// for a Text attribute.
std::string Lines(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "L" + std::to_string(i) + (i < n ? "&#13;&#10;" : "");
  return s;
}

// Drops CR, splits on LF and drops empty pieces, so the texts of a band split over pages flatten
// into one list of lines. A line cut between two pieces would show up as two entries.
std::vector<std::string> SplitLines(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  for (const std::string& t : texts) {
    std::string cur;
    for (char ch : t) {
      if (ch == '\r') continue;
      if (ch == '\n') {
        if (!cur.empty()) out.push_back(cur);
        cur.clear();
      } else {
        cur += ch;
      }
    }
    if (!cur.empty()) out.push_back(cur);
  }
  return out;
}

TEST(EngineSplit, LongTextSplitsOverPagesWithoutLosingOrRepeatingLines) {
  const std::string bands =
      Band("TqpxPageHeader", "PageHeader1", 0, 40) +
      Band("TqpxMasterData", "MasterData1", 50, 20, "RowCount=\"1\" AllowSplit=\"True\" Stretched=\"True\"",
           Memo("Text", 0, 20, Lines(200), "StretchMode=\"smActualHeight\"")) +
      Band("TqpxPageFooter", "PageFooter1", 200, 30);
  Built b = BuildTemplate(Template(bands));
  ASSERT_TRUE(b.ok) << b.Errors();
  EXPECT_GT(b.pages.size(), 3u);
  std::vector<std::string> expected;
  for (int i = 1; i <= 200; ++i) expected.push_back("L" + std::to_string(i));
  EXPECT_EQ(SplitLines(b.Texts("MasterData1")), expected);
  ExpectNothingCrossesFooter(b, 30);
}

// ---- templates that used to run for ever ------------------------------------------------------------------

TEST(EngineFaults, EveryTemplateEnds) {
  struct Case {
    const char* name;
    std::string bands, pageExtra;
    // maxPages bounds each case, so a run that keeps adding pages fails instead of passing.
    int maxPages;
  };
  const std::string header = Band("TqpxPageHeader", "PageHeader1", 0, 100);
  const std::string footer = Band("TqpxPageFooter", "PageFooter1", 900, 30);
  const std::vector<Case> cases = {
      // 250 is more than the 172 left under the header, less than the 272 above the footer.
      {"split object taller than a fresh page's free space",
       header + Band("TqpxMasterData", "MasterData1", 200, 250, "RowCount=\"1\" AllowSplit=\"True\"",
                     "<TqpxShapeView Name=\"Shape1\" Left=\"0\" Top=\"0\" Width=\"50\" Height=\"250\"/>") + footer,
       "", 3},
      {"text line taller than the page",
       header + Band("TqpxMasterData", "MasterData1", 200, 20, "RowCount=\"1\" AllowSplit=\"True\" Stretched=\"True\"",
                     Memo("Big", 0, 20, "A&#13;&#10;B&#13;&#10;C", "StretchMode=\"smActualHeight\" Font.Size=\"300\" ParentFont=\"False\"")) +
           footer,
       "", 5},
      {"rmTillPageEnds with a zero-height child",
       Band("TqpxMasterData", "MasterData1", 200, 20, "RowCount=\"2\" Child=\"Child1\"") +
           Band("TqpxChild", "Child1", 300, 0, "ToNRowsMode=\"rmTillPageEnds\""),
       "", 1},
      {"rmTillPageEnds with an invisible child",
       Band("TqpxMasterData", "MasterData1", 200, 20, "RowCount=\"2\" Child=\"Child1\"") +
           Band("TqpxChild", "Child1", 300, 20, "ToNRowsMode=\"rmTillPageEnds\" Visible=\"False\""),
       "", 1},
      {"rmTillPageEnds on an endless page",
       Band("TqpxMasterData", "MasterData1", 200, 20, "RowCount=\"2\" Child=\"Child1\"") +
           Band("TqpxChild", "Child1", 300, 20, "ToNRowsMode=\"rmTillPageEnds\""),
       "EndlessHeight=\"True\"", 1},
      {"reprinted header taller than the room below the page header",
       header + Band("TqpxHeader", "Header1", 150, 200, "ReprintOnNewPage=\"True\"") +
           Band("TqpxMasterData", "MasterData1", 400, 20, "RowCount=\"5\"") + footer,
       "", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Built b = BuildTemplate(Template(c.bands, c.pageExtra));
    // A case fails if the run errors, outputs no page or outputs more than maxPages.
    EXPECT_TRUE(b.ok) << b.Errors();
    EXPECT_GE(static_cast<int>(b.pages.size()), 1);
    EXPECT_LE(static_cast<int>(b.pages.size()), c.maxPages);
  }
}

TEST(EngineFaults, TextLineTallerThanThePageKeepsEveryLineOnce) {
  const std::string bands =
      Band("TqpxPageHeader", "PageHeader1", 0, 100) +
      Band("TqpxMasterData", "MasterData1", 200, 20, "RowCount=\"1\" AllowSplit=\"True\" Stretched=\"True\"",
           Memo("Big", 0, 20, "A&#13;&#10;B&#13;&#10;C", "StretchMode=\"smActualHeight\" Font.Size=\"300\" ParentFont=\"False\""));
  Built b = BuildTemplate(Template(bands));
  ASSERT_TRUE(b.ok) << b.Errors();
  // At 300 points each line is taller than the page, yet A, B and C each appear exactly once.
  EXPECT_EQ(SplitLines(b.Texts("MasterData1")), (std::vector<std::string>{"A", "B", "C"}));
}

TEST(EngineFaults, TillPageEndsFillsTheRestOfThePage) {
  const std::string bands = Band("TqpxMasterData", "MasterData1", 10, 20, "RowCount=\"2\" Child=\"Child1\"") +
                            Band("TqpxChild", "Child1", 40, 20, "ToNRowsMode=\"rmTillPageEnds\"") +
                            Band("TqpxPageFooter", "PageFooter1", 200, 30);
  Built b = BuildTemplate(Template(bands));
  ASSERT_TRUE(b.ok) << b.Errors();
  ASSERT_EQ(b.pages.size(), 1u);
  // 272.36 above the footer: 2 rows and 11 filling rows.
  EXPECT_EQ(CountBands(b, "Child1"), static_cast<int>((kPageHeight - 30) / 20) - 2);
  ExpectNothingCrossesFooter(b, 30);
}

// ---- bad input ---------------------------------------------------------------------------------------------

TEST(EngineBadInput, RunawayRunsEndWithAClearError) {
  Caps caps;
  // The lowered caps of 40 pages and 2000 bands on a page let runaway templates reach a limit
  // quickly.
  TqpxEngine::MaxPreparedPages = 40;
  TqpxEngine::MaxBandsPerPage = 2000;
  struct Case {
    const char* name;
    std::string bands, pageExtra;
    const char* error;
  };
  // PageCount and ToNRows of 2^31-1 pass the 40-page cap. Two million zero-height rows all fit on
  // one page and pass the 2000-band cap. A 310-unit page header leaves no room on a 302.36-unit
  // page.
  const std::vector<Case> cases = {
      {"PageCount of 2^31-1", Band("TqpxReportTitle", "ReportTitle1", 0, 20), "PageCount=\"2147483647\"", "prepared pages"},
      {"ToNRows of 2^31-1",
       Band("TqpxMasterData", "MasterData1", 10, 20, "RowCount=\"1\" Child=\"Child1\"") +
           Band("TqpxChild", "Child1", 40, 20, "ToNRows=\"2147483647\""),
       "", "prepared pages"},
      {"zero-height rows by the million", Band("TqpxMasterData", "MasterData1", 10, 0, "RowCount=\"2000000\""), "",
       "bands on one prepared page"},
      {"no room under the headers", Band("TqpxPageHeader", "PageHeader1", 0, 310) +
                                        Band("TqpxMasterData", "MasterData1", 310, 100, "RowCount=\"1\" AllowSplit=\"True\"",
                                             "<TqpxShapeView Name=\"S\" Left=\"0\" Top=\"0\" Width=\"5\" Height=\"100\"/>"),
       "", "no room"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TqpxReport report;
    Built b = BuildTemplate(report, Template(c.bands, c.pageExtra));
    EXPECT_FALSE(b.ok);
    EXPECT_TRUE(Contains(b.errors, c.error)) << b.Errors();
    // A run ended by a cap must no longer be running afterwards.
    EXPECT_FALSE(report.Engine().Running());
  }
}

TEST(EngineBadInput, OddColumnsAndPapersStillEnd) {
  struct Case {
    const char* name;
    std::string pageExtra, masterExtra;
  };
  const std::vector<Case> cases = {
      {"a million page columns", "Columns=\"1000000\"", ""},
      {"unreadable column positions", "Columns=\"3\" ColumnPositions.Text=\"x&#13;&#10;-5&#13;&#10;1e308\"", ""},
      {"a million band columns", "", "Columns=\"1000000\" ColumnWidth=\"1\""},
      {"paper of 1 mm", "PaperHeight=\"1\" PaperWidth=\"1\" TopMargin=\"0\" BottomMargin=\"0\" LeftMargin=\"0\" RightMargin=\"0\"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Built b = BuildTemplate(Template(Band("TqpxMasterData", "MasterData1", 10, 20, "RowCount=\"50\" " + c.masterExtra), c.pageExtra));
    // Extreme columns or paper may either finish with all 50 rows or fail with an error. Any other
    // outcome, or a run that never ends, fails the test.
    if (b.ok) EXPECT_EQ(CountBands(b, "MasterData1"), 50);
    else EXPECT_FALSE(b.errors.empty());
  }
}

}  // namespace
}  // namespace qpx
