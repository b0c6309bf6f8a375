/*
 * Builds the demo's catalogue of sample reports once, on the first call to DemoCatalogue, and
 * answers every other lookup from that one static copy. Group stamps each entry with its group's
 * title and with the feature name MissingFeature gives for its number, so an entry counts as
 * served exactly when that name comes back empty. DemoCatalogueEntries flattens the groups in
 * display order and keeps repeats, DemoTemplateNumbers sorts and deduplicates the numbers, and
 * FindDemoEntry returns the first entry in display order. A number may stand in more than one
 * group, as 117, 118 and 121 do, so any lookup by number sees only its first entry.
 */
#include "demodata/Catalogue.h"

#include <algorithm>

namespace qpx {

namespace {

// One literal line of Build's table, a shown title and a template number; Group turns each one
// into a full entry.
struct Row {
  const char* title;
  int number;
};

// Features this build lacks, named as the catalogue shows them.
const char* MissingFeature(int n) {
  // The answer depends on the number alone, so a number listed in two groups is marked the same in
  // both: 117 reads "gauge" under What's New and under Other features. Any number not listed falls
  // to the empty default and is served.
  switch (n) {
    case 21: return "rich text";
    case 23: return "OLE";
    case 24: case 25: case 132: case 240: case 302: return "charts";
    case 42: case 43: case 44: return "dialog controls";
    case 51: case 52: case 100: return "template-held database components";
    case 80: case 81: case 82: return "dot-matrix";
    case 110: case 111: case 112: case 113: case 114: case 115: case 116:
    case 120: case 121: case 122: case 123: case 124: return "maps";
    case 117: return "gauge";
    case 118: return "zip code";
    case 119: return "cellular text";
    case 307: return "digital signature";
    case 308: return "SVG pictures";
    default: return "";
  }
}

// Each entry repeats its group's title, so a flattened entry still knows its group. For example,
// Group("Add-in objects", {{"Richtext", 21}}) yields one entry with group "Add-in objects", title
// "Richtext", number 21 and missing feature "rich text".
TCatalogueGroup Group(const char* title, std::initializer_list<Row> rows) {
  TCatalogueGroup g;
  g.title = title;
  for (const Row& r : rows) g.entries.push_back({title, r.title, r.number, MissingFeature(r.number)});
  return g;
}

// The order of the groups, and of the entries inside each group, is the display order every caller
// sees. A number listed twice, as 121 is in What's New and in Maps, yields two entries with
// different titles that share one template file.
std::vector<TCatalogueGroup> Build() {
  return {
      Group("What's New", {{"SVG Image", 308},
                           {"PDF Digital signature", 307},
                           {"Image transparency", 306},
                           {"Cached pictures", 309},
                           {"What's New", 151},
                           {"Table object", 134},
                           {"Table object AutoSize", 138},
                           {"Table object split", 139},
                           {"Table from code", 141},
                           {"Duplicates", 130},
                           {"Text object processing", 131},
                           {"Expressions processing", 135},
                           {"Anchors", 16},
                           {"Complete upto N rows", 15},
                           {"RTL MirrorModes", 303},
                           {"Objects shift mechanism", 301},
                           {"Gauge", 117},
                           {"ZipCode", 118},
                           {"Cellular Text", 119},
                           {"Interactive exchange rate", 302},
                           {"PDF Interactive forms", 304},
                           {"Interactive charts", 132},
                           {"Interactive Maps", 121},
                           {"File operations filters", 140},
                           {"New export engine", 137},
                           {"Preview editors", 136},
                           {"Guidelines", 150}}),
      Group("Basic reports", {{"Simple list", 1},
                              {"Simple group", 2},
                              {"Nested groups", 3},
                              {"Master-Detail-Subdetail", 4},
                              {"Master-Detail-Detail", 5},
                              {"Multi-column list", 6},
                              {"Multi-column bands", 7},
                              {"Memos and pictures", 8},
                              {"Split bands", 9},
                              {"Subreports", 10},
                              {"Side-by-side subreports", 11},
                              {"Report with title page", 12}}),
      Group("Cross-tabs", {{"No rows", 61},
                           {"No columns", 62},
                           {"One row, one column", 63},
                           {"Two rows, one column", 65},
                           {"Two columns, one row", 66},
                           {"Two cell values", 67},
                           {"Highlight", 68},
                           {"Alternate color each row", 69},
                           {"Several crosses", 105},
                           {"Cross from non-DB data", 60},
                           {"Old-style crosstab", 70},
                           {"Calendar", 71},
                           {"Expressions in the cross", 73},
                           {"Objects inside the cross", 64},
                           {"Cross-tab features", 101}}),
      Group("Add-in objects", {{"Richtext", 21}, {"Barcode", 22}, {"OLE object", 23}, {"Chart1", 24}, {"Chart2", 25}}),
      Group("Interactive reports", {{"Interactive Chart", 240},
                                    {"Drill-down groups", 97},
                                    {"Drill-down nested groups", 98},
                                    {"Detail report page", 106},
                                    {"URLs, anchors", 35},
                                    {"Preview outline", 34},
                                    {"Handle preview clicks", 13}}),
      Group("Dialogs and script", {{"Hello Quillpress", 41},
                                   {"Ask for parameters", 42},
                                   {"Controls and events", 43},
                                   {"Choosing records to print", 44},
                                   {"Totals in group header", 45}}),
      Group("Internal datasets", {{"Internal table", 51}, {"Internal query", 52}}),
      Group("Dot-matrix reports", {{"Customer list", 80}, {"Fish list", 81}, {"Cross-tab", 82}}),
      Group("Maps", {{"World map", 110},
                     {"USA map", 111},
                     {"World sales", 112},
                     {"Sales in USA", 113},
                     {"Sales in Germany", 114},
                     {"World Sales, Interactive", 115},
                     {"World Sales by City", 116},
                     {"Porto Santo OSM Map", 120},
                     {"Porto Santo Track", 121},
                     {"Country Area and Population", 122},
                     {"Major Rivers USA", 123},
                     {"Urban Population USA", 124}}),
      Group("Other features", {{"Rotation, fills and shapes", 31},
                               {"HTML tags", 32},
                               {"Keep group together", 33},
                               {"Report inheritance", 91},
                               {"Report with script inheritance", 910},
                               {"Reset page numbers", 99},
                               {"Endless page height", 93},
                               {"Endless page width and height", 94},
                               {"\"Data\" tab, diagrams", 100},
                               {"Print A3 on A4 (split)", 95},
                               {"Print A3 on A4 (scale)", 104},
                               {"Print A5 on A4 (join)", 96},
                               {"Print copy names", 103},
                               {"Encryption (type '7046')", 92},
                               {"Unicode", 36},
                               {"Gauge", 117},
                               {"ZipCode", 118}}),
  };
}

}  // namespace

// A function-local static is built once, even when the first calls race. Nothing changes it
// afterwards, so the reference and any pointer into it stay valid for the rest of the program.
const std::vector<TCatalogueGroup>& DemoCatalogue() {
  static const std::vector<TCatalogueGroup> groups = Build();
  return groups;
}

// Copies every entry, so repeated numbers appear once per group: 117 shows up twice, first under
// What's New and then under Other features.
std::vector<TCatalogueEntry> DemoCatalogueEntries() {
  std::vector<TCatalogueEntry> all;
  for (const auto& g : DemoCatalogue()) all.insert(all.end(), g.entries.begin(), g.entries.end());
  return all;
}

// The sort must come before std::unique, because unique only collapses neighbours that are equal.
// After both steps 117, 118 and 121 each appear once.
std::vector<int> DemoTemplateNumbers() {
  std::vector<int> numbers;
  for (const auto& g : DemoCatalogue())
    for (const auto& e : g.entries) numbers.push_back(e.number);
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

// A linear scan in display order that stops at the first match, so 121 finds "Interactive Maps"
// under What's New rather than "Porto Santo Track" under Maps. The pointer points into the static
// catalogue.
const TCatalogueEntry* FindDemoEntry(int number) {
  for (const auto& g : DemoCatalogue())
    for (const auto& e : g.entries)
      if (e.number == number) return &e;
  return nullptr;
}

}  // namespace qpx
