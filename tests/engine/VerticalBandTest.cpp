// Vertical bands built in-process: one copy of a row's cells per vertical row, continued on further
// pages (or a wider endless page), per-column totals, and the templates that used to run away.
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/Engine.h"

namespace qpx {
namespace {

using test::Band;
using test::Built;
using test::BuildTemplate;
using test::Memo;
using test::Template;

// Rows of `rows` rows with cell "[Line]" across a vertical data band of `columns` rows of `width`,
// starting at x `left`; a footer totals each column.
std::string Cross(int rows, int columns, long double width, long double left, const std::string& pageExtra = {},
                  const std::string& vertical = {}) {
  return Template(vertical +
                      Band("TqpxMasterData", "Cols", 0, 20,
                           "Vertical=\"True\" Left=\"" + std::to_string(static_cast<int>(left)) + "\" Width=\"" +
                               std::to_string(static_cast<int>(width)) + "\" RowCount=\"" + std::to_string(columns) +
                               "\"") +
                      Band("TqpxMasterData", "Rows", 40, 20, "RowCount=\"" + std::to_string(rows) + "\"",
                           Memo("Own", 0, 20, "own", "", 0, left > 0 ? left - 1 : 0) +
                               Memo("Cell", 0, 20, "[Line]", "", left, width)) +
                      Band("TqpxFooter", "Foot", 80, 20, "",
                           Memo("Tot", 0, 20, "[SUM(&lt;Line&gt;, Rows)]", "", left, width)),
                  pageExtra);
}

std::vector<std::string> TextsOn(const Built& b, std::size_t page, const std::string& band) {
  std::vector<std::string> out;
  for (const auto& x : b.pages.at(page).bands)
    if (x.name == band) out.insert(out.end(), x.texts.begin(), x.texts.end());
  return out;
}

std::vector<std::string> Numbers(int from, int to, int times = 1) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) out.push_back(std::to_string(i * times));
  return out;
}

TEST(VerticalBands, ColumnsContinueOnFurtherPages) {
  // 80 mm printable width (302 units): columns of 100 from x 0, three to a page.
  const Built b = BuildTemplate(Cross(2, 7, 100, 100));
  ASSERT_TRUE(b.ok) << b.Errors();
  ASSERT_EQ(b.pages.size(), 3u);
  // The first page keeps the master's own objects; the others only the copies.
  std::vector<std::string> first{"own"};
  for (const auto& n : Numbers(1, 3)) first.push_back(n);
  std::vector<std::string> rows = first;
  rows.insert(rows.end(), first.begin(), first.end());
  EXPECT_EQ(TextsOn(b, 0, "Rows"), rows);
  EXPECT_EQ(TextsOn(b, 1, "Rows"), (std::vector<std::string>{"4", "5", "6", "4", "5", "6"}));
  EXPECT_EQ(TextsOn(b, 2, "Rows"), (std::vector<std::string>{"7", "7"}));
  // Each column's total over the two rows, on the page of its column.
  EXPECT_EQ(TextsOn(b, 1, "Foot"), Numbers(4, 6, 2));
  // Copies sit side by side from the left edge of each page, at the row's height.
  for (std::size_t p = 0; p < b.pages.size(); ++p)
    for (const auto& band : b.pages[p].bands)
      if (band.name == "Rows") {
        EXPECT_LT(band.top, 60) << "page " << p + 1;
      }
}

TEST(VerticalBands, EndlessWidthWidensThePage) {
  const Built b = BuildTemplate(Cross(1, 7, 100, 100, "EndlessWidth=\"True\""));
  ASSERT_TRUE(b.ok) << b.Errors();
  ASSERT_EQ(b.pages.size(), 1u);
  std::vector<std::string> want{"own"};
  for (const auto& n : Numbers(1, 7)) want.push_back(n);
  EXPECT_EQ(TextsOn(b, 0, "Rows"), want);
  EXPECT_EQ(TextsOn(b, 0, "Foot"), Numbers(1, 7));
}

TEST(VerticalBands, ColumnFifteenHundredHasItsOwnTotal) {
  const Built b = BuildTemplate(Cross(3, 1500, 30, 0));
  ASSERT_TRUE(b.ok) << b.Errors();
  ASSERT_EQ(b.pages.size(), 150u);  // ten columns of 30 to a page
  EXPECT_EQ(TextsOn(b, 149, "Foot"), Numbers(1491, 1500, 3));
  EXPECT_EQ(TextsOn(b, 0, "Foot"), Numbers(1, 10, 3));
}

TEST(VerticalBands, HeaderWiderThanThePageIsNotReshownForEver) {
  // A reprinted vertical header of 400 units on a page of 302: the first page holds it alone, each
  // further page it and one column.
  const std::string header = Band("TqpxHeader", "VHead", 0, 20, "Vertical=\"True\" Left=\"0\" Width=\"400\" ReprintOnNewPage=\"True\"");
  const std::string xml = Cross(1, 5, 30, 400, {}, header);
  // The row's own text lies in the header's extent: it is the header's cell.
  const Built b = BuildTemplate(xml);
  ASSERT_TRUE(b.ok) << b.Errors();
  ASSERT_EQ(b.pages.size(), 6u);
  EXPECT_EQ(TextsOn(b, 0, "Rows"), std::vector<std::string>{"own"});
  for (std::size_t p = 1; p < b.pages.size(); ++p)
    EXPECT_EQ(TextsOn(b, p, "Rows"), (std::vector<std::string>{"own", std::to_string(p)})) << "page " << p + 1;
}

TEST(VerticalBands, RunawayColumnCountsEndWithAnError) {
  struct Cap {
    int saved = TqpxEngine::kMaxVerticalCells;
    ~Cap() { TqpxEngine::kMaxVerticalCells = saved; }
  } cap;
  TqpxEngine::kMaxVerticalCells = 1000;
  for (const long double width : {0.0L, 30.0L}) {
    SCOPED_TRACE(static_cast<double>(width));
    const Built b = BuildTemplate(Cross(1, 100000, width, 0, "EndlessWidth=\"True\""));
    EXPECT_FALSE(b.ok);
    EXPECT_NE(b.Errors().find("more than 1000 cells"), std::string::npos) << b.Errors();
  }
}

}  // namespace
}  // namespace qpx
