#pragma once
// The demo's catalogue of sample reports: groups and entries in display order, shared by the
// window and the headless build. Entry N loads the template "N.qt3" of the data folder.
#include <string>
#include <string_view>
#include <vector>

namespace qpx {

struct TCatalogueEntry {
  std::string group;    // the group's title
  std::string title;    // the entry's title as shown
  int number = 0;       // the template's number
  // Empty when this build serves the entry; otherwise the feature it lacks (the template is a
  // placeholder saying so).
  std::string missingFeature;
  bool Served() const noexcept { return missingFeature.empty(); }
  // "N.qt3"
  std::string FileName() const { return std::to_string(number) + ".qt3"; }
};

struct TCatalogueGroup {
  std::string title;
  std::vector<TCatalogueEntry> entries;
};

// The ten groups with their entries, in display order.
const std::vector<TCatalogueGroup>& DemoCatalogue();
// Every entry in display order (a number may stand in more than one group).
std::vector<TCatalogueEntry> DemoCatalogueEntries();
// The template numbers in ascending order, each once.
std::vector<int> DemoTemplateNumbers();
// The first entry with this number; nullptr when the catalogue has none.
const TCatalogueEntry* FindDemoEntry(int number);

}  // namespace qpx
