/*
 * Links a page's bands in three passes over the bands sorted by position. First, chains of group
 * headers are tied to the next data band, and each group footer to the nearest open header above
 * it. Second, each data band takes the number-4 band directly before it as its header and the
 * number-5 band directly after it as its footer. Third, data bands are nested by number: 6 at the
 * top level, and each n + 1 under the nearest n before it. Bands that break these rules add a
 * translated text to `errors` rather than stopping the run.
 */
#include "engine/BandTree.h"

#include <algorithm>
#include <cmath>

#include "core/pages/Page.h"
#include "platform/Texts.h"

namespace qpx {

namespace {

// Band numbers 6 to 11 are the data levels that the nesting pass steps through one at a time.
bool IsData(const TqpxBand* b) { return b->BandNumber() >= 6 && b->BandNumber() <= 11; }
bool IsGroupHeader(const TqpxBand* b) { return b->BandNumber() == 12; }
bool IsGroupFooter(const TqpxBand* b) { return b->BandNumber() == 13; }

std::string Named(const char* name, const char* english, const TqpxBand* b) {
  return Tr(name, english) + " " + b->GetName();
}

// Rounded to 1/100 like the designer's positions, but kept numeric.
long double SortKey(const TqpxBand* b) {
  // Vertical bands are ordered by their left edge, horizontal ones by their top.
  const long double t = b->GetVertical() ? b->GetLeft() : b->GetTop();
  // A non-finite position sorts as 0, so the comparator still gives a strict order for
  // std::stable_sort.
  if (!std::isfinite(static_cast<double>(t))) return 0;
  // For example, 12.3449 becomes 1234.49, rounds to 1234 and gives 12.34; 12.346 gives 12.35.
  return std::nearbyint(t * 100.0L) / 100.0L;
}

}  // namespace

std::vector<TqpxBand*> TqpxBandTree::SortedTreeBands(TqpxReportPage& page, bool vertical) {
  std::vector<TqpxBand*> bands;
  for (TqpxComponent* c : page.Objects().ToVector()) {
    auto* b = dynamic_cast<TqpxBand*>(c);
    if (!b || b->GetVertical() != vertical) continue;
    if (b->BandNumber() >= 4 && b->BandNumber() <= 13) bands.push_back(b);
  }
  // Bands with equal keys keep their page-object order.
  std::stable_sort(bands.begin(), bands.end(),
                   [](const TqpxBand* a, const TqpxBand* b) { return SortKey(a) < SortKey(b); });
  return bands;
}

void TqpxBandTree::Prepare(TqpxReportPage& page, std::vector<std::string>& errors, bool vertical) {
  std::vector<TqpxBand*>& top = vertical ? vpages_[&page] : pages_[&page];
  top.clear();
  // Every band of this orientation starts with empty links, so links from an earlier Prepare do
  // not survive.
  for (TqpxComponent* c : page.Objects().ToVector())
    if (auto* b = dynamic_cast<TqpxBand*>(c); b && b->GetVertical() == vertical) links_[b] = TqpxBandLinks{};
  std::vector<TqpxBand*> list = SortedTreeBands(page, vertical);

  // Groups: chains of group headers, each tied to the first data band after it.
  std::vector<TqpxGroupHeader*> unpaired;
  for (std::size_t i = 0; i < list.size(); ++i) {
    TqpxBand* b = list[i];
    if (IsGroupHeader(b)) {
      auto* first = static_cast<TqpxGroupHeader*>(b);
      std::vector<TqpxBand*> chain{b};
      std::size_t j = i;
      while (j + 1 < list.size() && IsGroupHeader(list[j + 1])) chain.push_back(list[++j]);
      TqpxBand* data = nullptr;
      // Any non-data band between the chain and its data band, including group footers, is
      // skipped.
      for (std::size_t k = j + 1; k < list.size() && !data; ++k)
        if (IsData(list[k])) data = list[k];
      if (!data) errors.push_back(Named("enUnconnGroup", "No data band for the group", first));
      else links_[data].Group = first;
      links_[first].SubBands = chain;
      for (TqpxBand* h : chain) unpaired.push_back(static_cast<TqpxGroupHeader*>(h));
      // The loop resumes after the chain's last header.
      i = j;
    } else if (IsGroupFooter(b)) {
      // The nearest unpaired header above it.
      TqpxGroupHeader* pair = nullptr;
      // The newest header is tried first, so with headers A then B, the first footer pairs with B
      // and the second with A. A paired entry is nulled so it is never used twice.
      for (auto it = unpaired.rbegin(); it != unpaired.rend(); ++it) {
        if (*it && links_[*it].Footer == nullptr) {
          pair = *it;
          *it = nullptr;
          break;
        }
      }
      if (pair) links_[pair].Footer = b;
      else errors.push_back(Named("enUnconnGFooter", "No group header for", b));
    }
  }
  // From here on, only number-4, number-5 and data bands remain.
  list.erase(std::remove_if(list.begin(), list.end(), [](TqpxBand* b) { return IsGroupHeader(b) || IsGroupFooter(b); }),
             list.end());

  // Headers and footers next to their data band.
  std::vector<bool> taken(list.size(), false);
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!IsData(list[i])) continue;
    taken[i] = true;
    if (i > 0 && list[i - 1]->BandNumber() == 4 && !taken[i - 1]) {
      links_[list[i]].Header = list[i - 1];
      taken[i - 1] = true;
    }
    if (i + 1 < list.size() && list[i + 1]->BandNumber() == 5) {
      links_[list[i]].Footer = list[i + 1];
      taken[i + 1] = true;
    }
  }
  std::vector<TqpxBand*> data;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Data bands are always marked taken, so only orphan headers and footers are reported here.
    if (!taken[i]) errors.push_back(Named("enUnconnHeader", "Unconnected header/footer", list[i]));
    else if (IsData(list[i])) data.push_back(list[i]);
  }

  // Nesting by number: the bands of n + 1 after a band of n are its sub-bands.
  std::size_t pos = 0;
  // Iterative descent: each frame is (level, list to fill).
  struct Frame {
    int level;
    std::vector<TqpxBand*>* into;
  };
  while (pos < data.size()) {
    // A run must start at level 6; a deeper band at this point is reported and skipped.
    if (data[pos]->BandNumber() != 6) {
      errors.push_back(Named("enBandPos", "Incorrect band position:", data[pos]));
      ++pos;
      continue;
    }
    std::vector<Frame> stack{{6, &top}};
    while (!stack.empty() && pos < data.size()) {
      TqpxBand* b = data[pos];
      const int n = b->BandNumber();
      while (!stack.empty() && n < stack.back().level) stack.pop_back();
      if (stack.empty() || n != stack.back().level) break;
      ++pos;
      // An invisible band is consumed and still gets a frame, so its sub-bands nest under it but
      // are not reachable from the page list.
      if (b->GetVisible()) stack.back().into->push_back(b);
      stack.push_back({n + 1, &links_[b].SubBands});
    }
  }
}

}  // namespace qpx
