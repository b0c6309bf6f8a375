// Drawing of laid-out lines: every glyph goes where the 600-ppi layout put it, scaled to the
// device, so preview, print and export show the same breaks and widths.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/Canvas.h"
#include "platform/fonts/FontService.h"
#include "text/DrawText.h"
#include "text/TextShaping.h"

namespace qpx {

namespace {

// Same device rounding as the layout, so drawn positions match the measured ones.
long Round(long double v) { return ToDeviceInt(v); }

// One glyph of a line, attached to the logical character whose cell it is drawn in.
struct CellGlyph {
  // Glyph index in the face selected by slot.
  std::uint32_t glyph = 0;
  // Which face of the font instance the glyph comes from, as passed to inst.Face.
  std::uint16_t slot = 0;
  double dx = 0, dy = 0;  // offset inside the cell, 600-ppi pixels (dy upwards)
};

}  // namespace

long TqpxDrawText::DeviceFontSize(const Placement& p, int points) const {
  return p.printer ? Round(points * p.dpi * printScale_ / 72.0L) : Round(points * scaleY_ * 96 / 72.0L);
}

// Works from the line count alone: the device height T of all lines, the advance from each line to
// the next, and the start point after rotation and vertical alignment. DrawText and VisibleLines
// both use it, so they agree line for line.
TqpxDrawText::Placement TqpxDrawText::Place(const Canvas& canvas, TqpxVAlign vAlign) const {
  Placement p;
  p.printer = canvas.IsPrinter();
  p.dpi = canvas.Dpi() > 0 ? canvas.Dpi() : 96.0;
  const bool printer = p.printer;
  const double dpi = p.dpi;
  const long double h600 = p.h600 = MeasuringFontHeight();
  // The spacing actually used: a line never gets less than one report unit of height.
  const long double S = p.S = SafeLineHeight() - h600 / R;
  const long h = p.h = std::max(1L, DeviceFontSize(p, fontSize_));
  const long N = p.N = static_cast<long>(totalLines_);
  long T;
  if (printer) {
    long double v = DefPPI / dpi / printScale_;
    // T is computed from 600-ppi values in one go rather than summing N rounded lines; v converts
    // device pixels to 600 ppi, so at 600 dpi and print scale 1, v = 1 and T = S * scaleY * N +
    // h600 * N.
    T = Round((S * scaleY_ * v * N + h600 * N) / v);
  } else {
    long double v = static_cast<long double>(DefPPI) / ScrPPI;
    // On screen, T = (S + h600 / 6.25) * N * scaleY, rounded.
    T = Round((S * v * N + h600 * N) / v * scaleY_);
  }
  p.T = T;
  const long step = h + Round(S * scaleY_);
  std::vector<int>& adv = p.adv;
  adv.assign(static_cast<std::size_t>(std::max(N, 1L)), static_cast<int>(step));
  // The last entry is 0 because no line follows the last one.
  adv.back() = 0;
  // In wysiwyg mode, the gap between T and N rounded steps is spread over the N - 1 advances: T
  // 100, N 3 and step 32 leave 4, so each advance gets 2.
  if (wysiwyg_ && N > 1)
    SpreadCorrection(adv, 0, static_cast<int>(N - 2), static_cast<int>(std::clamp<long>(T - N * step, -kDeviceLimit, kDeviceLimit)));

  // Start point, line width and room across the lines for the rotation.
  const int rot = rotation_;
  const long double rad = rot * std::numbers::pi_v<long double> / 180;
  const long double cosv = p.cosv = std::cos(rad), sinv = p.sinv = std::sin(rad);
  const long double c = std::fabs(cosv), s = std::fabs(sinv);
  const long L = p.L = scaledRect_.Left, Tp = p.Tp = scaledRect_.Top, Rt = p.Rt = scaledRect_.Right,
             B = p.B = scaledRect_.Bottom;
  long x = L, y = Tp, W = Rt - L, D = B - Tp;
  // The length along the rotated baseline that leaves room for T across the lines inside the box
  // width; when c is 0, the box width is used.
  auto oblique = [&]() { return c > 0 ? Round((Rt - L - s * T) / c) : Rt - L; };
  if (rot == 0) {
  } else if (rot < 90) {
    W = oblique();
    y = Tp + Round(s * W);
    D = T + B - y - Round(c * T);
  } else if (rot == 90) {
    // At 90 degrees the lines start at the bottom-left and run along the box height; the depth
    // across them is the box width.
    y = B;
    W = B - Tp;
    D = Rt - L;
  } else if (rot < 180) {
    W = oblique();
    x = L + Round(c * W);
    y = B;
    D = T + B - Tp - Round(c * T + s * W);
  } else if (rot == 180) {
    // At 180 degrees the lines start at the bottom-right corner.
    x = Rt;
    y = B;
  } else if (rot < 270) {
    W = oblique();
    x = Rt;
    y = B - Round(s * W);
    D = T + y - Tp - Round(c * T);
  } else if (rot == 270) {
    // At 270 degrees they start at the top-right, again along the box height.
    x = Rt;
    y = Tp;
    W = B - Tp;
    D = Rt - L;
  } else {
    W = oblique();
    x = L + Round(s * T);
    D = T + B - Tp - Round(s * W + c * T);
  }
  {
    long tv = T;
    // With negative spacing, text that is not top-aligned is placed as if it were 2|S| taller.
    if (S < 0 && vAlign != vaTop) tv += std::labs(Round(2 * S));
    long d = D - tv;
    bool obl = rot % 90 != 0;
    // Oblique rotations shift only y, by plus or minus d depending on the half-turn; right angles
    // shift along (sin, cos), so at 90 degrees a bottom alignment moves x by d, and centering
    // moves it by d / 2.
    long double ca = obl ? (rot > 90 && rot < 270 ? -1 : 1) : cosv;
    long double sa = obl ? 0 : sinv;
    if (vAlign == vaBottom) {
      y += Round(ca * d);
      x += Round(d * sa);
    } else if (vAlign == vaCenter) {
      y += Round(ca * d / 2);
      x += Round(d * sa / 2);
    }
  }
  p.x = x;
  p.y = y;
  p.W = W;
  return p;
}

std::pair<std::size_t, std::size_t> TqpxDrawText::VisibleLines(const Canvas& canvas, TqpxVAlign vAlign) const {
  const Placement p = Place(canvas, vAlign);
  const std::size_t n = totalLines_;
  if (n == 0) return {0, 0};
  // The region lines can show in: the clip, or without one the canvas and the box together.
  long double l = p.L, t = p.Tp, r = p.Rt, b = p.B;
  // Unclipped, the region is the box widened to span from minus the canvas size to twice the
  // canvas size in each direction.
  if (!clipped_) {
    const long double cw = canvas.DeviceWidth(), ch = canvas.DeviceHeight();
    // A canvas that reports no size leaves every line counted as visible.
    if (!(cw > 0 && ch > 0)) return {0, n};
    l = std::min<long double>(l, -cw);
    t = std::min<long double>(t, -ch);
    r = std::max<long double>(r, 2 * cw);
    b = std::max<long double>(b, 2 * ch);
  }
  // Each line keeps one distance across the text (x sin + y cos); its glyphs lie within a few
  // font heights of it.
  const long double across[4] = {l * p.sinv + t * p.cosv, r * p.sinv + t * p.cosv, l * p.sinv + b * p.cosv,
                                 r * p.sinv + b * p.cosv};
  const long double lo = *std::min_element(across, across + 4), hi = *std::max_element(across, across + 4);
  // The margin covers glyphs reaching past the line: four device font heights, plus the spacing,
  // plus 4 pixels.
  const long double margin = 4.0L * p.h + std::fabs(p.S * scaleY_) + 4;
  std::size_t first = n, last = 0;
  long x = p.x, y = p.y;
  for (std::size_t k = 0; k < n; ++k) {
    const long double at = x * p.sinv + y * p.cosv;
    if (at + margin >= lo && at - margin <= hi) {
      first = std::min(first, k);
      last = k + 1;
    }
    // Steps through the lines exactly as DrawText does, so the reported range matches what is
    // painted.
    x += Round(p.adv[k] * p.sinv);
    y += Round(p.adv[k] * p.cosv);
  }
  // first stays n when no line qualifies, giving an empty range.
  if (first >= last) return {0, 0};
  return {first, last};
}

void TqpxDrawText::DrawText(Canvas& canvas, THAlign hAlign, TqpxVAlign vAlign, TqpxUnderlinesTextMode underlines) {
  // With no lines but ruling requested, the box is still ruled.
  if (totalLines_ == 0 && underlines == ulmNone) return;
  Placement p = Place(canvas, vAlign);
  const bool printer = p.printer;
  const double dpi = p.dpi;
  auto deviceSize = [&](int points) -> long { return DeviceFontSize(p, points); };
  const long double S = p.S;
  const long h = p.h;
  const long N = p.N;
  const std::vector<int>& adv = p.adv;
  const int rot = rotation_;
  const long double cosv = p.cosv, sinv = p.sinv;
  const long L = p.L, Tp = p.Tp, Rt = p.Rt, B = p.B, W = p.W;
  long x = p.x, y = p.y;
  // Lines that were not kept are only stepped over.
  const long kFirst = static_cast<long>(firstKept_), kEnd = kFirst + static_cast<long>(lines_.size());

  if (clipped_) canvas.PushClip(RectD{static_cast<double>(L), static_cast<double>(Tp), static_cast<double>(Rt),
                                      static_cast<double>(B)});
  // Converts 600-ppi widths to device pixels: on screen at scale 1 it is 1/6.25, so 625 becomes
  // 100; on a 300-dpi printer at print scale 1 it is 0.5.
  const long double k600 = printer ? printScale_ * dpi / DefPPI : scaleX_ / R;
  const bool boldOrItalic = (font_.Style & (kTextStyleBold | kTextStyleItalic)) != 0;
  const long y0 = y;
  long yLast = y;
  for (long k = 0; k < N; ++k) {
    // Lines outside the kept window move x and y exactly as drawn lines do, so kept lines land
    // where a full layout would put them.
    if (k < kFirst || k >= kEnd) {
      yLast = y;
      y += Round(adv[static_cast<std::size_t>(k)] * cosv);
      x += Round(adv[static_cast<std::size_t>(k)] * sinv);
      continue;
    }
    const OutLine& line = lines_[static_cast<std::size_t>(k - kFirst)];
    // Only a paragraph's first line is indented, and only for left or justified alignment.
    long indent = ((line.flags & kFirstLineOfParagraph) && (hAlign == haLeft || hAlign == haBlock))
                      ? Round(paragraphGap_ * scaleX_)
                      : 0;
    THAlign align = hAlign;
    // A justified paragraph's last line is not stretched; it aligns to the reading side instead.
    if (hAlign == haBlock && (line.flags & kLastLineOfParagraph)) align = rtl_ ? haRight : haLeft;
    long lx = x + Round(cosv * indent), ly = y - Round(sinv * indent), lw = W - indent;

    // Horizontal placement of the line inside its width.
    long w600 = LineWidth600(static_cast<int>(k - kFirst));
    long u = Round(w600 * k600);
    long A = lw - u;
    double offset = 0, perBlank = 0;
    std::u32string_view text = Line32(static_cast<int>(k - kFirst));
    // Right alignment ends at the edge, one pixel further left for bold or italic unrotated text.
    if (align == haRight) offset = static_cast<double>(A + 1 - ((boldOrItalic && rot == 0) ? 2 : 1));
    else if (align == haCenter) offset = static_cast<double>(A / 2);
    else if (align == haBlock) {
      long blanks = std::count_if(text.begin(), text.end(), [](char32_t ch) { return ch == U' ' || ch == 0xA0; });
      // The spare device width is shared equally among spaces and no-break spaces, each adding its
      // share after itself.
      if (blanks > 0) perBlank = static_cast<double>(lw - w600 * k600) / static_cast<double>(blanks);
    }

    // Glyphs of each character; words that need shaping are shaped again exactly as measured.
    const TqpxHTMLTag* tags = tags_.data() + line.start;
    const std::int32_t* widths = widths_.data() + line.start;
    std::size_t n = line.length;
    // One cell per logical character; a cell may hold several glyphs or none.
    std::vector<std::vector<CellGlyph>> cells(n);
    std::vector<Segment> segments;
    for (std::size_t i = 0; i < n;) {
      std::size_t e = i + 1;
      while (e < n && (tags[e].Style & 3u) == (tags[i].Style & 3u)) ++e;
      const FontInstance& inst = Measuring(tags[i].Style);
      SplitSegments(text.data() + i, e - i, segments);
      for (const Segment& seg : segments) {
        std::size_t s0 = i + seg.start;
        // Unshaped segments get one glyph per character from the font's character map.
        if (!seg.shaped) {
          for (std::size_t k2 = s0; k2 < s0 + seg.length; ++k2) {
            GlyphRef gr = inst.Map(text[k2]);
            cells[k2].push_back(CellGlyph{gr.glyph, gr.slot, 0, 0});
          }
          continue;
        }
        for (const DirectionRun& r : SplitByDirection(text.data() + s0, seg.length)) {
          std::size_t cur = SIZE_MAX;
          double within = 0;
          for (const ShapedGlyph& g : inst.Shape(text.data() + s0 + r.start, r.length, r.rightToLeft)) {
            // A cluster is an offset within the direction run, clamped to its last character, so
            // each glyph attaches to a character of this line.
            std::size_t ci = s0 + r.start + std::min<std::size_t>(g.cluster, r.length - 1);
            if (ci != cur) {
              cur = ci;
              // within restarts at each new cell, so the glyphs of one cluster sit side by side
              // from the cell's origin; shaper values are 16.16 fixed point, hence the division by
              // 65536.
              within = 0;
            }
            // Small characters' glyph offsets shrink by 1.5, as their widths did in Measure.
            double scale = tags[ci].Small ? 1 / 1.5 : 1.0;
            cells[ci].push_back(
                CellGlyph{g.glyph, g.slot, (within + g.xOffset / 65536.0) * scale, g.yOffset / 65536.0 * scale});
            within += g.xAdvance / 65536.0;
          }
        }
      }
      i = e;
    }

    // The characters of each cell up to the next cell with glyphs: a ligature's glyph stands for
    // all of them.
    const bool wantText = canvas.WantsGlyphText();
    std::vector<std::size_t> cellEnd;
    if (wantText) {
      cellEnd.assign(n, 0);
      std::size_t next = n;
      // Walking backwards tells each cell where the next cell with glyphs begins: for a ligature
      // of "ffi" drawn in cell 0, with cells 1 and 2 empty, cellEnd[0] is 3 and the glyph carries
      // all three characters.
      for (std::size_t c = n; c-- > 0;) {
        cellEnd[c] = next;
        if (!cells[c].empty()) next = c;
      }
    }

    canvas.Save();
    canvas.Translate(static_cast<double>(lx), static_cast<double>(ly));
    if (rot != 0) canvas.Rotate(rot);
    // Cells are placed in visual order, but pos600 sums the same widths the layout measured.
    std::vector<std::size_t> order = VisualOrder(text.data(), n, rtl_);
    double pos600 = 0, extra = 0;
    GlyphRun run;
    double runStart = 0, runBase = 0;
    bool open = false;
    // flush draws the open run, with its advance running from its start to `end`, then starts an
    // empty one.
    auto flush = [&](double end) {
      if (open && !run.glyphs.empty()) {
        run.advance = end - runStart;
        canvas.DrawGlyphs(run);
      }
      run.glyphs.clear();
      run.texts.clear();
      open = false;
    };
    for (std::size_t v = 0; v < n; ++v) {
      std::size_t i = order[v];
      const TqpxHTMLTag& t = tags[i];
      double cellX = offset + static_cast<double>(pos600 * k600) + extra;
      const FontInstance& inst = Measuring(t.Style);
      long size = std::max(1L, deviceSize(t.Size));
      for (std::size_t gi = 0; gi < cells[i].size(); ++gi) {
        const CellGlyph& g = cells[i][gi];
        const LoadedFont& face = inst.Face(g.slot);
        const FaceMetrics& fm = face.Metrics();
        // The baseline is the font ascent scaled to the device size and rounded, plus any AddY
        // drop scaled by the tag size and the device scale.
        double ascent = static_cast<double>(size) * fm.winAscent / fm.unitsPerEm;
        double drop = t.AddY != 0 ? static_cast<double>(Round(t.AddY * t.Size * (printer ? dpi * printScale_ / 96 : scaleY_)))
                                  : 0.0;
        double baseline = std::round(ascent) + drop;
        unsigned style = 0;
        if (t.Style & kTextStyleUnderline) style |= kGlyphUnderline;
        if (t.Style & kTextStyleStrikeOut) style |= kGlyphStrikeOut;
        // Only glyphs from slot 0 take the match's synthetic bold or italic.
        if (g.slot == 0 && inst.Match().syntheticBold) style |= kGlyphBold;
        if (g.slot == 0 && inst.Match().syntheticItalic) style |= kGlyphItalic;
        Color color = UseMonoFont ? clBlack : t.Color;
        qpx::FontFace ff{face.File(), face.FaceIndex()};
        // Consecutive glyphs sharing face, size, color, style and baseline form one run; any
        // change flushes the run at this cell's x.
        bool same = open && run.face == ff && run.size == static_cast<double>(size) && run.color == color &&
                    run.style == style && runBase == baseline;
        if (!same) {
          flush(cellX);
          run.face = ff;
          run.size = static_cast<double>(size);
          run.sizeInPoints = false;
          run.color = color;
          run.style = style;
          runStart = cellX;
          runBase = baseline;
          open = true;
        }
        double devScale = static_cast<double>(k600);
        // dx and dy are 600-ppi offsets scaled like the widths; dy counts upwards, so it is
        // subtracted.
        run.glyphs.push_back(Glyph{g.glyph, cellX + g.dx * devScale, baseline - g.dy * devScale});
        // Only a cell's first glyph carries its characters, so the text is not repeated.
        if (wantText) run.texts.emplace_back(gi == 0 ? text.substr(i, cellEnd[i] - i) : std::u32string_view());
      }
      // pos600 advances by the layout width even for cells that have no glyphs.
      pos600 += widths[i];
      if (perBlank != 0 && (text[i] == U' ' || text[i] == 0xA0)) extra += perBlank;
    }
    flush(offset + static_cast<double>(pos600 * k600) + extra);
    canvas.Restore();

    yLast = y;
    y += Round(adv[static_cast<std::size_t>(k)] * cosv);
    x += Round(adv[static_cast<std::size_t>(k)] * sinv);
  }

  // Ruled lines (unrotated text only).
  if (underlines != ulmNone && rot == 0) {
    // E scales report units to device pixels, P is the device line pitch, and F lifts each rule
    // above the pitch.
    long double E = printer ? dpi * printScale_ / 96 : scaleY_;
    long P = h + Round(S * E);
    long F = printer ? Round(S * E) : Round((S - scaleY_) * scaleY_);
    auto rule = [&](long yy) {
      canvas.Line(PointD{static_cast<double>(L), static_cast<double>(yy)},
                  PointD{static_cast<double>(L + W), static_cast<double>(yy)});
    };
    if (P > 0) {
      if (N == 0) {
        // An empty text is ruled at every pitch from the top of the box down.
        for (long k = 1; Tp + k * P - F < B; ++k) rule(Tp + k * P - F);
      } else {
        long yy = y0;
        for (long k = 0; k < N; ++k) {
          if (k < kFirst || k >= kEnd) {
            // Unrotated, each advance is added straight to yy; lines outside the kept window get
            // no rule.
            yy += adv[static_cast<std::size_t>(k)];
            continue;
          }
          std::u32string_view text = Line32(static_cast<int>(k - kFirst));
          bool blank = std::all_of(text.begin(), text.end(), [](char32_t ch) { return ch == U' '; });
          long at = yy + P - F;
          // Rules outside the box are skipped, and ulmUnderlinesText also skips all-space lines.
          if (Tp < at && at <= B && !(underlines == ulmUnderlinesText && blank)) rule(at);
          yy += adv[static_cast<std::size_t>(k)];
        }
        if (underlines == ulmUnderlinesAll) {
          if (vAlign != vaTop)
            for (long k = 0; y0 - F - k * P > Tp; ++k) rule(y0 - F - k * P);
          if (vAlign != vaBottom)
            for (long k = 2; yLast + k * P - F <= B; ++k) rule(yLast + k * P - F);
        }
      }
    }
  }
  // clipped_ does not change during drawing, so this pops exactly the clip pushed earlier.
  if (clipped_) canvas.PopClip();
}

}  // namespace qpx
