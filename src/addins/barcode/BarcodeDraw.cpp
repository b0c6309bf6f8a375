// Drawing a module string: every element a filled rectangle of exactly its width and line-type
// height, the symbol scaled to the rectangle's length and turned by a multiple of 90 degrees,
// then the text under the bars.
#include <algorithm>
#include <cmath>

#include "addins/barcode/Barcode.h"
#include "addins/barcode/BarcodeText.h"

namespace qpx {

namespace {

// One span of the human-readable line. When `clear` is set, the span's background is painted over
// the bars and the text is centred in it; otherwise the text starts at `from`.
struct TextGroup {
  std::string text;
  double from, to;  // module units along the bars
  bool clear;
};

// Text groups of the human-readable line (extents in module units; the text is centred in them).
std::vector<TextGroup> TextGroups(TqpxBarcodeType t, const std::string& s, long w, const FontData& font, int px) {
  // Missing digits give empty strings, so a short shown text yields empty groups, which
  // DrawBarcode skips.
  auto sub = [&s](std::size_t pos, std::size_t n) { return pos < s.size() ? s.substr(pos, n) : std::string(); };
  const double W = static_cast<double>(w);
  switch (t) {
    // The EAN-8 halves sit between the guard bars: modules 3 to 32 after the left guard, and 35 to
    // W - 3 after the centre guard.
    case bcCodeEAN8: return {{sub(0, 4), 3, 32, true}, {sub(4, 4), 35, W - 3, true}};
    // The EAN-13 leading digit is printed outside the symbol, from 8 modules to 1 module left of
    // the first bar.
    case bcCodeEAN13: return {{sub(0, 1), -8, -1, true}, {sub(1, 6), 3, 46, true}, {sub(7, 6), 49, W - 3, true}};
    case bcCodeUPC_A:
      // UPC-A prints its first and last digits outside the bars, the last one from W + 1 to W + 9.
      return {{sub(0, 1), -8, -1, true}, {sub(1, 5), 10, 46, true}, {sub(6, 5), 49, 85, true}, {sub(11, 1), W + 1, W + 9, true}};
    case bcCodeUPC_E0:
    case bcCodeUPC_E1: return {{sub(0, 6), 3, 46, true}, {sub(6, 1), W + 1, W + 9, true}};
    // The ITF-14 digits are split 1, 2, 5, 5, 1. The groups are separated by gaps of 5% of the
    // whole text width and centred as a block. For example, W = 200, whole = 100 and g = 5 give a
    // start of floor((200 - 100 - 20) / 2) = 40.
    case bcCode_ITF_14: {
      const double whole = barcode::MeasureText(s, font, px);
      const double g = std::lrint(0.05 * whole);
      double x = std::floor((W - whole - 4 * g) / 2);
      std::vector<TextGroup> out;
      for (auto [pos, n] : {std::pair<std::size_t, std::size_t>{0, 1}, {1, 2}, {3, 5}, {8, 5}, {13, 1}}) {
        const std::string part = sub(pos, n);
        const double pw = barcode::MeasureText(part, font, px);
        out.push_back({part, x, x + pw, false});
        x += pw + g;
      }
      return out;
    }
    default: return {{s, 0, W, true}};
  }
}

}  // namespace

void TqpxBarcode::DrawBarcode(Canvas& canvas, const RectD& r, bool showText, bool snap) {
  const BarcodeSymbol& sym = Encode();
  const long W = Width();
  // The angle is folded into 0..359 even when negative: -90 gives (-90 + 360) % 360 = 270.
  const int angle = static_cast<int>(((std::lrint(angle_) % 360) + 360) % 360);
  const bool horizontal = angle == 0 || angle == 180;
  const double length = horizontal ? r.Width() : r.Height();
  const double across = horizontal ? r.Height() : r.Width();
  // Nothing is drawn for an empty symbol or a degenerate rectangle; the negated comparisons also
  // reject NaN sizes.
  if (W <= 0 || !(length > 0) || !(across > 0)) return;
  // `k` is the number of device pixels per module, and `Ht` is the size across the bars in
  // modules. For example, 190 px along a 95-module symbol gives k = 2, and 60 px across gives Ht =
  // 30.
  const double k = length / static_cast<double>(W);
  const double Ht = std::round(across / k);
  // The font size is capped at 9 pt and converted at 96 dpi (9 pt gives 12 px); the text band `t`
  // is 2 px taller than that.
  const int px = static_cast<int>(std::lrint(std::min(font_.size, 9) * 96.0 / 72.0));
  const double t = px + 2;
  double h = Ht;
  // EAN/UPC bars reach halfway into the text band. With Ht = 30 and t = 14, they get h = 23; other
  // types get 30 - 16 = 14.
  if (showText) h = IsEanUpcBarcode(typ_) ? Ht - std::floor(t / 2) : Ht - t - 2;
  // The Intelligent Mail bar height is rounded down to a multiple of 3, so its thirds are whole.
  if (typ_ == bcCodeUSPSIntelligentMail) h = std::floor(h / 3) * 3;
  // The bar height is kept in height_ as a side effect of drawing, never negative.
  height_ = static_cast<int>(std::max(0.0, h));

  // Maps module coordinates (x along the bars, y across them from the top) to device points for
  // each quarter turn.
  auto map = [&](double x, double y) -> PointD {
    switch (angle) {
      case 90: return {r.left + y * k, r.bottom - x * k};
      case 180: return {r.right - x * k, r.bottom - y * k};
      case 270: return {r.right - y * k, r.top + x * k};
      default: return {r.left + x * k, r.top + y * k};
    }
  };
  // Transparent colors and empty spans are skipped. When snapping, the rectangle is rounded after
  // mapping, and it is dropped if rounding leaves it empty.
  auto fill = [&](double x0, double y0, double x1, double y1, Color c) {
    if (IsTransparent(c) || x1 <= x0 || y1 <= y0) return;
    PointD a = map(x0, y0), b = map(x1, y1);
    RectD d{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    if (snap) d = {std::round(d.left), std::round(d.top), std::round(d.right), std::round(d.bottom)};
    if (d.right > d.left && d.bottom > d.top) canvas.FillRect(d, c);
  };

  if (h > 0) {
    double x = 0;
    // Thirds for the Intelligent Mail elements: F is the middle tracker third, G spans from the
    // top down to two thirds, and H spans the bottom two thirds.
    const double b = std::round(h / 3), asc = std::round(2 * h / 3);
    for (char c : sym.modules) {
      const int w = ModuleElementWidth(c, m_);
      // A character with no width class is rejected; continuing would misplace every following
      // element.
      if (w < 0) throw EBarcodeError(std::string(ClassName()) + ": internal Error");
      double y0 = 0, y1 = h;
      bool bar = true;
      // Digits '0'..'3' are spaces, painted in the background color. Letters 'A'..'D' are short
      // bars covering the bottom two fifths. Other elements are full-height bars unless they are
      // an F/G/H part.
      if (c >= '0' && c <= '3') bar = false;
      else if (c >= 'A' && c <= 'D') y0 = h - std::floor(h * 2 / 5);
      else if (c == 'F') y0 = h - 2 * b, y1 = h - b;
      else if (c == 'G') y1 = asc;
      else if (c == 'H') y0 = h - asc;
      fill(x, y0, x + w, y1, bar ? colorBar_ : color_);
      x += w;
    }
  }

  if (!showText) return;
  const std::vector<TextGroup> groups = TextGroups(typ_, sym.shown, W, font_, px);
  // The text band is the last t modules across. Cleared groups are painted with the background
  // first, covering any bars that extend under the digits.
  const double textTop = Ht - t;
  for (const TextGroup& g : groups)
    if (g.clear) fill(g.from, textTop, g.to, Ht, color_);
  // Text is drawn in a frame moved to the symbol's mapped origin and turned by the angle, so the
  // group positions stay in module units, scaled by k.
  const PointD origin = map(0, 0);
  canvas.Save();
  canvas.Translate(origin.x, origin.y);
  if (angle) canvas.Rotate(angle);
  const double baseline = textTop + 1 + barcode::FontAscent(font_, px);
  for (const TextGroup& g : groups) {
    if (g.text.empty()) continue;
    const double tw = barcode::MeasureText(g.text, font_, px);
    // A cleared group is centred in its span; an ITF-14 group starts at its measured position.
    const double x = g.clear ? g.from + (g.to - g.from - tw) / 2 : g.from;
    barcode::DrawText(canvas, g.text, font_, px, k, x, baseline, font_.color);
  }
  canvas.Restore();
}

}  // namespace qpx
