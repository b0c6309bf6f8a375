#pragma once
// The band tree of a page: group chains, headers and footers of data bands, and the nesting of data
// bands by band number, prepared once per run with the texts of every misplaced band.
#include <string>
#include <unordered_map>
#include <vector>

namespace qpx {

class TqpxBand;
class TqpxGroupHeader;
class TqpxReportPage;

struct TqpxBandLinks {
  // Data bands nested under this one; for the first group header of a chain, the chain itself.
  std::vector<TqpxBand*> SubBands;
  TqpxBand* Header = nullptr;
  TqpxBand* Footer = nullptr;
  TqpxGroupHeader* Group = nullptr;
  int LineN = 1, LineThrough = 1;
  long double StretchedHeight = 0;
  bool Overflow = false;
};

class TqpxBandTree {
public:
  // Links the horizontal bands of a page; the texts of misplaced bands are appended to `errors`.
  // With `vertical`, the page's vertical bands instead, ordered by left.
  void Prepare(TqpxReportPage& page, std::vector<std::string>& errors, bool vertical = false);
  TqpxBandLinks& Links(const TqpxBand* band) { return links_[band]; }
  const std::vector<TqpxBand*>& PageSubBands(const TqpxReportPage* page) { return pages_[page]; }
  const std::vector<TqpxBand*>& PageVSubBands(const TqpxReportPage* page) { return vpages_[page]; }
  // Row counters start again (each pass).
  void ResetCounters() {
    for (auto& [band, links] : links_) links.LineN = links.LineThrough = 1;
  }
  void Clear() {
    links_.clear();
    pages_.clear();
    vpages_.clear();
  }

  // The bands of numbers 4 to 13 in the order the tree reads them: by top rounded to 1/100, numerically
  // and stably (text sorting misorders negative tops and tops of a million and more).
  static std::vector<TqpxBand*> SortedTreeBands(TqpxReportPage& page, bool vertical = false);

private:
  std::unordered_map<const TqpxBand*, TqpxBandLinks> links_;
  std::unordered_map<const TqpxReportPage*, std::vector<TqpxBand*>> pages_, vpages_;
};

}  // namespace qpx
