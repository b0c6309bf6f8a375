#include "preview/PageList.h"

#include <algorithm>
#include <cmath>

namespace qpx {

void TqpxPageList::CalcBounds(std::int64_t areaWidth) {
  maxWidth_ = maxHeight_ = 0;
  std::int64_t y = kGap;
  std::size_t i = 0;
  const std::size_t n = items_.size();
  while (i < n) {
    const std::size_t rowStart = i;
    std::int64_t running = 0, rowHeight = 0;
    // The first page always enters; later ones while the pages of the row fit the area.
    while (i < n && (i == rowStart || running + items_[i].Width <= areaWidth)) {
      TqpxPageItem& it = items_[i];
      it.OffsetX = running;
      it.OffsetY = y;
      running += it.Width + kGap;
      rowHeight = std::max(rowHeight, it.Height);
      ++i;
    }
    // Centre the row: truncating division, and never closer than 10 to the left edge.
    std::int64_t shift = (areaWidth - running + kGap) / 2;
    shift = shift < 0 ? kGap : shift + kGap;
    for (std::size_t k = rowStart; k < i; ++k) items_[k].OffsetX += shift;
    maxWidth_ = std::max(maxWidth_, running);
    maxHeight_ = std::max(maxHeight_, y + rowHeight);
    y += rowHeight + kGap;
  }
}

TqpxPixelRect TqpxPageList::GetPageBounds(int index, std::int64_t areaWidth, long double zoom, bool rtl) const {
  TqpxPixelRect r;
  if (index < 0 || index >= Count()) {
    const auto w = static_cast<std::int64_t>(std::llround(kDefaultWidth * zoom));
    const auto h = static_cast<std::int64_t>(std::llround(kDefaultHeight * zoom));
    std::int64_t x = (areaWidth - w) / 2;
    x = x < 0 ? kGap : x + kGap;
    const auto top = static_cast<std::int64_t>(std::llround(kGap * zoom));
    return {x, top, x + w, top + h};
  }
  const TqpxPageItem& it = items_[static_cast<std::size_t>(index)];
  std::int64_t x = it.OffsetX;
  if (rtl) x = std::max(areaWidth + 2 * kGap, ScrollWidth()) - it.Width - it.OffsetX;
  r = {x, it.OffsetY, x + it.Width, it.OffsetY + it.Height};
  return r;
}

int TqpxPageList::FindCurrent(std::int64_t viewTop) const {
  // Pages are ordered by their tops; find the last one that qualifies.
  int lo = 0, hi = Count() - 1, found = 0;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const TqpxPageItem& it = items_[static_cast<std::size_t>(mid)];
    if (it.OffsetY <= viewTop + it.Height / 5) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return found;
}

int TqpxPageList::FindPageAt(std::int64_t x, std::int64_t y, std::int64_t areaWidth, bool rtl) const {
  if (items_.empty()) return -1;
  // The last page whose top is at or above y, then its neighbours: rows hold several pages.
  auto it = std::upper_bound(items_.begin(), items_.end(), y,
                             [](std::int64_t v, const TqpxPageItem& p) { return v < p.OffsetY; });
  const int guess = static_cast<int>(it - items_.begin()) - 1;
  const int from = std::max(0, guess - 20), to = std::min(Count() - 1, guess + 20);
  for (int i = from; i <= to; ++i)
    if (GetPageBounds(i, areaWidth, 1, rtl).Contains(x, y)) return i;
  return -1;
}

}  // namespace qpx
