// The demo catalogue as data: groups, entries, titles and which entries this build serves.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "demodata/Catalogue.h"

namespace qpx {
namespace {

// Group counts 27+12+15+5+7+5+2+3+12+17 add up to 105, so the flat-list size below cross-checks
// the per-group counts against the catalogue's entry list.
TEST(DemoCatalogue, TenGroupsOf105EntriesInDisplayOrder) {
  const std::vector<std::pair<std::string, std::size_t>> expected = {
      {"What's New", 27}, {"Basic reports", 12}, {"Cross-tabs", 15},        {"Add-in objects", 5}, {"Interactive reports", 7},
      {"Dialogs and script", 5}, {"Internal datasets", 2}, {"Dot-matrix reports", 3}, {"Maps", 12}, {"Other features", 17}};
  const auto& groups = DemoCatalogue();
  ASSERT_EQ(groups.size(), expected.size());
  for (std::size_t i = 0; i < groups.size(); ++i) {
    EXPECT_EQ(groups[i].title, expected[i].first);
    EXPECT_EQ(groups[i].entries.size(), expected[i].second) << groups[i].title;
    // Each entry carries its own group title, and it must match the group that holds it.
    for (const auto& e : groups[i].entries) EXPECT_EQ(e.group, groups[i].title);
  }
  EXPECT_EQ(DemoCatalogueEntries().size(), 105u);
}

TEST(DemoCatalogue, TitlesAndNumbersAtTheirPlaces) {
  struct Case {
    std::size_t index;
    const char* title;
    int number;
  };
  // Indices are positions in the flat list, with groups laid end to end in display order: "What's
  // New" fills 0..26, so index 27 starts "Basic reports", and 27+12+15+5+7+5 = 71 starts "Internal
  // datasets". Number 121 appears at both 22 and 84.
  const Case cases[] = {{0, "SVG Image", 308},
                        {4, "What's New", 151},
                        {13, "Complete upto N rows", 15},
                        {22, "Interactive Maps", 121},
                        {26, "Guidelines", 150},
                        {27, "Simple list", 1},
                        {39, "No rows", 61},
                        {47, "Several crosses", 105},
                        {71, "Internal table", 51},
                        {84, "Porto Santo Track", 121},
                        {92, "Report with script inheritance", 910},
                        {100, "Print copy names", 103},
                        {101, "Encryption (type '7046')", 92},
                        {104, "ZipCode", 118}};
  const auto all = DemoCatalogueEntries();
  for (const Case& c : cases) {
    ASSERT_LT(c.index, all.size());
    EXPECT_EQ(all[c.index].title, c.title) << c.index;
    EXPECT_EQ(all[c.index].number, c.number) << c.title;
  }
  // The one title with quotes keeps them.
  bool dataTab = false;
  // Found by scanning because no index is pinned for this entry; the title must keep both double
  // quotes.
  for (const auto& e : all) dataTab = dataTab || (e.number == 100 && e.title == "\"Data\" tab, diagrams");
  EXPECT_TRUE(dataTab);
  // The file name is derived from the entry's number: entry 5 has number 134, giving "134.qt3".
  EXPECT_EQ(all[5].FileName(), "134.qt3");
}

TEST(DemoCatalogue, ServedAndPlaceholderEntries) {
  // Served numbers are 13 from 1..13, 17 listed singly, then 6, 12, 9, 4 and 8 from the ranges: 69
  // in all, checked before the catalogue is compared against them.
  std::set<int> served;
  for (int n = 1; n <= 13; ++n) served.insert(n);
  for (int n : {15, 16, 22, 41, 45, 73, 101, 130, 131, 150, 151, 301, 303, 304, 306, 309, 910}) served.insert(n);
  for (int n = 31; n <= 36; ++n) served.insert(n);
  for (int n = 60; n <= 71; ++n) served.insert(n);
  for (int n = 91; n <= 99; ++n) served.insert(n);
  for (int n = 103; n <= 106; ++n) served.insert(n);
  for (int n = 134; n <= 141; ++n) served.insert(n);
  ASSERT_EQ(served.size(), 69u);
  // Only the placeholders listed here have their missing-feature text checked; other placeholder
  // numbers are only counted.
  const std::map<int, std::string> features = {
      {21, "rich text"}, {23, "OLE"}, {24, "charts"}, {42, "dialog controls"},
      {51, "template-held database components"}, {80, "dot-matrix"}, {110, "maps"}, {121, "maps"},
      {117, "gauge"}, {118, "zip code"}, {119, "cellular text"}, {307, "digital signature"}, {308, "SVG pictures"}};

  int servedEntries = 0, placeholderEntries = 0;
  std::set<int> placeholderTemplates;
  for (const auto& e : DemoCatalogueEntries()) {
    // Served() must agree with the set in both directions, so a served entry absent from the set
    // fails, and so does a set member marked as a placeholder.
    EXPECT_EQ(e.Served(), served.count(e.number) == 1) << e.number << " " << e.title;
    if (e.Served()) {
      ++servedEntries;
    } else {
      ++placeholderEntries;
      placeholderTemplates.insert(e.number);
      if (auto f = features.find(e.number); f != features.end()) {
        EXPECT_EQ(e.missingFeature, f->second) << e.number;
      }
    }
  }
  EXPECT_EQ(servedEntries, 69);
  EXPECT_EQ(placeholderEntries, 36);
  // 36 placeholder entries but 33 distinct numbers, so three placeholder numbers occur in two
  // groups each; 102 template numbers matches 105 entries less those three repeats.
  EXPECT_EQ(placeholderTemplates.size(), 33u);
  EXPECT_EQ(DemoTemplateNumbers().size(), 102u);
}

// A number listed in two groups resolves to the earlier entry: 121 is at index 22 under "What's
// New" before index 84 under "Maps". 14, 0 and -1 are in no group and give nullptr.
TEST(DemoCatalogue, NumbersInTwoGroupsFindTheirFirstEntry) {
  ASSERT_NE(FindDemoEntry(121), nullptr);
  EXPECT_EQ(FindDemoEntry(121)->title, "Interactive Maps");
  ASSERT_NE(FindDemoEntry(117), nullptr);
  EXPECT_EQ(FindDemoEntry(117)->group, "What's New");
  EXPECT_EQ(FindDemoEntry(14), nullptr);
  EXPECT_EQ(FindDemoEntry(0), nullptr);
  EXPECT_EQ(FindDemoEntry(-1), nullptr);
}

}  // namespace
}  // namespace qpx
