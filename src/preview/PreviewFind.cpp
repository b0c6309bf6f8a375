/*
 * Finds text on prepared pages by replaying one page into a recording canvas and working out where
 * each glyph run lands. CollectTextRuns tracks the transformation stack through the records, turns
 * each glyph run into a text run with an approximate rectangle, and merges runs that continue one
 * line. FindInRun then locates a search string inside a run by code point, and FoundContext cuts a
 * short excerpt around it.
 */
#include "preview/PreviewFind.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cmath>

#include "core/report/PreviewPages.h"
#include "platform/RecordingCanvas.h"
#include "platform/Utf8.h"

namespace qpx {

namespace {

// A recording that also asks the text layout for the characters behind each glyph.
class TextRecordingCanvas : public RecordingCanvas {
public:
  bool WantsGlyphText() const override { return true; }
};

// 2-D affine transformation (x' = a x + c y + e, y' = b x + d y + f).
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  PointD Map(double x, double y) const { return {a * x + c * y + e, b * x + d * y + f}; }
  // Each operation multiplies on the right, so the new step applies in the current local
  // coordinates before the existing transformation, as canvas calls do.
  void Translate(double dx, double dy) {
    e += a * dx + c * dy;
    f += b * dx + d * dy;
  }
  void Scale(double sx, double sy) {
    a *= sx;
    b *= sx;
    c *= sy;
    d *= sy;
  }
  void Rotate(double degrees) {
    const double r = -degrees * M_PI / 180.0;  // counter-clockwise on a y-down device
    const double cs = std::cos(r), sn = std::sin(r);
    Affine m = *this;
    a = m.a * cs + m.c * sn;
    b = m.b * cs + m.d * sn;
    c = -m.a * sn + m.c * cs;
    d = -m.b * sn + m.d * cs;
  }
};

locale_t UnicodeLocale() {
  // Created once; when the system lacks a C.UTF-8 locale this is null and UpperText changes only
  // ASCII letters.
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return l;
  }();
  return loc;
}

}  // namespace

std::u32string UpperText(const std::u32string& s) {
  std::u32string out(s);
  locale_t loc = UnicodeLocale();
  for (char32_t& c : out) {
    if (loc) c = static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), loc));
    else if (c >= U'a' && c <= U'z') c = c - U'a' + U'A';
  }
  return out;
}

std::vector<TqpxTextRun> CollectTextRuns(TqpxCustomPreviewPages& pages, int index) {
  TextRecordingCanvas canvas;
  pages.DrawPage(index, canvas, 1, 1, 0, 0);
  std::vector<TqpxTextRun> runs;
  std::vector<Affine> stack;
  Affine m;
  // Glyph runs that continue the same line (same baseline, no gap) join one text run.
  bool joinable = false;
  double lastBaseline = 0, lastEnd = 0;
  for (const Record& r : canvas.Records()) {
    // A clip push saves the transformation as Save does, so the matching PopClip restores it.
    if (std::holds_alternative<rec::Save>(r) || std::holds_alternative<rec::PushClip>(r)) {
      stack.push_back(m);
    } else if (std::holds_alternative<rec::Restore>(r) || std::holds_alternative<rec::PopClip>(r)) {
      if (!stack.empty()) {
        m = stack.back();
        stack.pop_back();
      }
    } else if (auto* t = std::get_if<rec::Translate>(&r)) {
      m.Translate(t->dx, t->dy);
    } else if (auto* s = std::get_if<rec::Scale>(&r)) {
      m.Scale(s->sx, s->sy);
    } else if (auto* ro = std::get_if<rec::Rotate>(&r)) {
      m.Rotate(ro->degrees);
    } else if (auto* g = std::get_if<rec::DrawGlyphs>(&r)) {
      const GlyphRun& run = g->run;
      if (run.glyphs.empty()) continue;
      std::u32string text;
      for (const auto& part : run.texts) text += part;
      const double x0 = run.glyphs.front().x, base = run.glyphs.front().y;
      // The run ends at its advance or at its last glyph's x, whichever is further right.
      const double x1 = x0 + std::max(run.advance, run.glyphs.back().x - x0);
      const double size = run.sizeInPoints ? PointsToPixels(run.size, kReportDpi) : run.size;
      // Ascent and descent as parts of the em: close enough for scrolling to a match.
      const PointD corners[4] = {m.Map(x0, base - size * 0.9), m.Map(x1, base - size * 0.9), m.Map(x0, base + size * 0.25),
                                 m.Map(x1, base + size * 0.25)};
      // Example: size 10 at baseline 100 from x 0 to 50 with no transformation gives the box 0,
      // 91, 50, 102.5; rotated runs get the bounding box of the four mapped corners.
      RectD box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
      for (const PointD& p : corners) {
        box.left = std::min(box.left, p.x);
        box.top = std::min(box.top, p.y);
        box.right = std::max(box.right, p.x);
        box.bottom = std::max(box.bottom, p.y);
      }
      const PointD origin = m.Map(x0, base);
      // Joins only when the baseline moves less than half a pixel and the new box starts within
      // one pixel of the previous run's right end.
      if (joinable && !runs.empty() && std::abs(origin.y - lastBaseline) < 0.5 && std::abs(box.left - lastEnd) < 1.0) {
        TqpxTextRun& prev = runs.back();
        prev.Text += Utf32ToUtf8(text);
        prev.Bounds.left = std::min(prev.Bounds.left, box.left);
        prev.Bounds.top = std::min(prev.Bounds.top, box.top);
        prev.Bounds.right = std::max(prev.Bounds.right, box.right);
        prev.Bounds.bottom = std::max(prev.Bounds.bottom, box.bottom);
      } else {
        runs.push_back({Utf32ToUtf8(text), box});
      }
      joinable = true;
      lastBaseline = origin.y;
      lastEnd = box.right;
      continue;
    }
    // Save, Restore and Translate reach this line after updating the transformation; they and pen
    // or brush changes keep the line joinable, while any other record, Scale and Rotate included,
    // ends it.
    joinable = joinable && (std::holds_alternative<rec::SetPen>(r) || std::holds_alternative<rec::SetBrush>(r) ||
                            std::holds_alternative<rec::Save>(r) || std::holds_alternative<rec::Restore>(r) ||
                            std::holds_alternative<rec::Translate>(r));
  }
  return runs;
}

long FindInRun(const std::string& text, const std::string& what, bool caseSensitive) {
  // The result counts code points, not bytes; an empty search string never matches.
  if (what.empty()) return -1;
  std::u32string hay = Utf8ToUtf32(text), needle = Utf8ToUtf32(what);
  if (!caseSensitive) {
    hay = UpperText(hay);
    needle = UpperText(needle);
  }
  const auto pos = hay.find(needle);
  return pos == std::u32string::npos ? -1 : static_cast<long>(pos);
}

std::string FoundContext(const std::string& text, long matchChar, long matchLength) {
  const std::u32string s = Utf8ToUtf32(text);
  const long n = static_cast<long>(s.size());
  // Up to 10 code points on each side: a 4-character match at 3 in a 30-character run gives
  // characters 0 to 16.
  const long from = std::max(0L, matchChar - 10);
  const long to = std::min(n, matchChar + matchLength + 10);
  if (from >= to) return {};
  return Utf32ToUtf8(s.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
}

}  // namespace qpx
