#pragma once
// Where each prepared page sits in a preview's page area: pages laid out in centred rows at the
// current zoom, and the searches that scrolling and mouse actions need.
#include <cstdint>
#include <vector>

namespace qpx {

// Page-area pixels; 64-bit because 100,000 pages at a high zoom overflow an int.
struct TqpxPageItem {
  std::int64_t Width = 0, Height = 0, OffsetX = 0, OffsetY = 0;
};

struct TqpxPixelRect {
  std::int64_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  std::int64_t Width() const { return Right - Left; }
  std::int64_t Height() const { return Bottom - Top; }
  bool Contains(std::int64_t x, std::int64_t y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
  bool operator==(const TqpxPixelRect&) const = default;
};

class TqpxPageList {
public:
  static constexpr int kGap = 10;
  // Size of a page for an index outside the list (A4 in report units).
  static constexpr int kDefaultWidth = 794, kDefaultHeight = 1123;

  void Clear() { items_.clear(); maxWidth_ = maxHeight_ = 0; }
  void Reserve(std::size_t n) { items_.reserve(n); }
  void Add(std::int64_t width, std::int64_t height) { items_.push_back({width, height, 0, 0}); }
  int Count() const noexcept { return static_cast<int>(items_.size()); }
  const TqpxPageItem& operator[](int i) const { return items_[static_cast<std::size_t>(i)]; }

  // Lays the pages out in rows for a page area `areaWidth` pixels wide.
  void CalcBounds(std::int64_t areaWidth);
  // Width of the widest row (its running width, the last gap included).
  std::int64_t MaxWidth() const noexcept { return maxWidth_; }
  // Scroll ranges: the widest row + 10 and the bottom of the last row + 10.
  std::int64_t ScrollWidth() const noexcept { return maxWidth_ + kGap; }
  std::int64_t ScrollHeight() const noexcept { return maxHeight_ + kGap; }

  // The page's rectangle in the page area; right to left mirrors it across the area, which is
  // `areaWidth` (the width CalcBounds was given) plus both margins, or the widest row when that is
  // wider. An index outside the list gives the default page at `zoom`.
  TqpxPixelRect GetPageBounds(int index, std::int64_t areaWidth, long double zoom, bool rtl) const;

  // The last page whose top lies at or above `viewTop` + one fifth of its height; 0 when none.
  int FindCurrent(std::int64_t viewTop) const;
  // The page whose rectangle holds the point, or -1.
  int FindPageAt(std::int64_t x, std::int64_t y, std::int64_t areaWidth, bool rtl) const;

private:
  std::vector<TqpxPageItem> items_;
  std::int64_t maxWidth_ = 0, maxHeight_ = 0;
};

}  // namespace qpx
