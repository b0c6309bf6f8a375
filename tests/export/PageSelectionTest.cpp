// Page numbers typed by users.
#include <gtest/gtest.h>

#include "export/base/PageSelection.h"

namespace qpx {
namespace {

// One parse case: the typed text, the document's page count, the pages expected in 1..pageCount,
// and whether the text is expected to mean every page.
struct SelectionCase {
  const char* text;
  int pageCount;
  std::vector<long> selected;  // of 1..pageCount; empty with `all` for every page
  bool all;
};

class PageSelectionCases : public ::testing::TestWithParam<SelectionCase> {};

// All, a Contains walk over every page and CountIn are checked against each other, so the three
// queries must agree for each text.
TEST_P(PageSelectionCases, SelectsThePages) {
  const auto& c = GetParam();
  TqpxPageSelection s;
  s.Parse(c.text, c.pageCount);
  EXPECT_EQ(s.All(), c.all) << c.text;
  std::vector<long> got;
  for (long p = 1; p <= c.pageCount; ++p)
    if (s.Contains(p)) got.push_back(p);
  // When All holds, the expected list is empty and only the count is compared: every page from 1
  // to pageCount must be contained.
  if (c.all) {
    EXPECT_EQ(static_cast<int>(got.size()), c.pageCount);
  } else {
    EXPECT_EQ(got, c.selected) << c.text;
  }
  EXPECT_EQ(s.CountIn(c.pageCount), static_cast<long>(got.size())) << c.text;
}

// "4-" runs to the last page, and reversed "7-5" selects nothing without meaning all. Empty or
// non-numeric text falls back to every page. "12" of 10 pages is dropped without error, and the
// overlap in "2-3,3-4" counts page 3 once.
INSTANTIATE_TEST_SUITE_P(
    Texts, PageSelectionCases,
    ::testing::Values(SelectionCase{"1,3,5-7", 10, {1, 3, 5, 6, 7}, false},
                      SelectionCase{"4-", 6, {4, 5, 6}, false},
                      SelectionCase{"3-", 10, {3, 4, 5, 6, 7, 8, 9, 10}, false},
                      SelectionCase{"7-5", 10, {}, false},
                      SelectionCase{"", 3, {}, true},
                      SelectionCase{"abc", 3, {}, true},
                      // A blank separates numbers rather than gluing them into 13.
                      SelectionCase{"1 3", 20, {1, 3}, false},
                      SelectionCase{"1 - 3", 20, {1, 2, 3}, false},
                      SelectionCase{"2, 4", 5, {2, 4}, false},
                      SelectionCase{"5-99", 10, {5, 6, 7, 8, 9, 10}, false},
                      SelectionCase{"12", 10, {}, false},
                      SelectionCase{"2-3,3-4", 5, {2, 3, 4}, false},
                      // Ranges are never expanded: this costs nothing.
                      SelectionCase{"1-4000000000", 3, {1, 2, 3}, false}));

// Each text must throw EPageSelectionError: an empty item between commas, a leading dash,
// 4294967296 (one more than the 4294967295 accepted below), a range end too large, two dashes, and
// a lone comma.
TEST(PageSelection, MalformedTextFails) {
  for (const char* text : {"1,,2", "-3", "4294967296", "1-99999999999", "1-2-3", ","}) {
    TqpxPageSelection s;
    EXPECT_THROW(s.Parse(text, 10), EPageSelectionError) << text;
  }
}

// The text is kept as two ranges rather than expanded pages. CountIn counts page 5 once because it
// lies inside 1-4294967295. Contains answers for a page beyond the count passed to Parse.
TEST(PageSelection, AHugeRangeIsCountedWithoutExpanding) {
  TqpxPageSelection s;
  s.Parse("1-4294967295,5", 2147483647);
  EXPECT_EQ(s.Ranges().size(), 2u);
  EXPECT_EQ(s.CountIn(2147483647), 2147483647L);
  EXPECT_TRUE(s.Contains(4000000000L));
}

}  // namespace
}  // namespace qpx
