/*
 * A canvas that turns drawing calls into PDF content-stream operators. The current matrix, pen and
 * brush live in state_. Every point is transformed in software by P, scaled from pixels to points,
 * and flipped against the page height. Colour, width, dash, cap and join operators are cached as
 * their last emitted text, so repeats are skipped. The caches are cleared after every Q, which
 * resets those settings in the PDF. Save/Restore keep a state stack, and only levels that opened a
 * clip emit q/Q. TakeContent closes all open levels and returns the finished stream.
 */
#include "export/pdf/PdfCanvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "export/pdf/PdfFont.h"
#include "export/pdf/PdfObjects.h"
#include "platform/PenStroke.h"
#include "platform/Picture.h"
#include "platform/fonts/FontService.h"

namespace qpx {

namespace {

constexpr double kPi = std::numbers::pi;

// Every drawing call uses these checks to drop shapes with NaN or infinite coordinates.
bool Finite(double v) { return std::isfinite(v); }
bool Finite(const RectD& r) { return Finite(r.left) && Finite(r.top) && Finite(r.right) && Finite(r.bottom); }
bool Finite(std::span<const PointD> pts) {
  return std::all_of(pts.begin(), pts.end(), [](const PointD& p) { return Finite(p.x) && Finite(p.y); });
}

// Example: {10,5,2,1} becomes {2,1,10,5}.
RectD Normalised(const RectD& r) {
  return RectD{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
               std::max(r.top, r.bottom)};
}

// Maps 0..255 to 0..1 with two decimals, clamping at both ends. Example: 128 becomes 128/255 ≈
// 0.50.
std::string Component(int v) {
  if (v <= 0) return "0";
  if (v >= 255) return "1";
  return pdf::Num(v / 255.0, 2);
}

std::string ColorText(Color c) {
  c = ResolveColor(c);
  return Component(ColorRed(c)) + " " + Component(ColorGreen(c)) + " " + Component(ColorBlue(c));
}

}  // namespace

PdfCanvas::PdfCanvas(PdfResources& resources, double widthPt, double heightPt)
    : res_(resources), width_(widthPt), height_(heightPt) {}

PdfCanvas::~PdfCanvas() = default;

// Closes every open Save level first, so every q has its matching Q. The caches are cleared
// because the next stream starts from the PDF's default state.
std::string PdfCanvas::TakeContent() {
  while (!stack_.empty()) Restore();
  std::string s = std::move(out_);
  out_.clear();
  ForgetGraphicsState();
  return s;
}

void PdfCanvas::Op(const std::string& text) {
  out_ += text;
  out_ += "\r\n";
}

// Applies the matrix (x' = a·x + c·y + e, y' = b·x + d·y + f), converts pixels to points, and
// flips y, because PDF's origin is at the bottom. Example: with the identity matrix, (0,0) becomes
// "0 <page height>".
std::string PdfCanvas::P(double x, double y) const {
  const Matrix& m = state_.m;
  const double dx = m.a * x + m.c * y + m.e, dy = m.b * x + m.d * y + m.f;
  return pdf::Num(dx * kPointsPerPixel) + " " + pdf::Num(height_ - dy * kPointsPerPixel);
}

// The matrix's average linear scale, used for pen widths. Example: after Scale(2,3) it is √6 ≈
// 2.45.
double PdfCanvas::Scale() const {
  const Matrix& m = state_.m;
  return std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
}

bool PdfCanvas::Strokes() const { return state_.pen.style != PenStyle::Clear && !IsTransparent(state_.pen.color); }
bool PdfCanvas::Fills() const { return state_.brush.style != BrushStyle::Clear && !IsTransparent(state_.brush.color); }

// The raster canvas moves odd whole-pixel strokes onto pixel centres; the page does the same so
// that lines sit where the preview shows them.
double PdfCanvas::StrokeOffset() const {
  // A width of 0 counts as 1. Only an odd whole width under a pure translation by whole pixels
  // gets 0.5. Examples: width 1 at e=3 gives 0.5, width 2 gives 0, and any scaling or rotation
  // gives 0.
  const double w = state_.pen.width > 0 ? state_.pen.width : 1;
  if (std::fabs(w - std::round(w)) > 1e-9 || static_cast<long long>(std::round(w)) % 2 == 0) return 0;
  const Matrix& m = state_.m;
  if (m.a != 1 || m.d != 1 || m.b != 0 || m.c != 0) return 0;
  if (m.e != std::round(m.e) || m.f != std::round(m.f)) return 0;
  return 0.5;
}

// Must run after every Q. Otherwise a cached string would suppress a colour or width that the PDF
// state no longer holds.
void PdfCanvas::ForgetGraphicsState() {
  fillColor_.clear();
  strokeColor_.clear();
  lineWidth_.clear();
  dash_.clear();
  cap_.clear();
  join_.clear();
}

// Emits the operator only when its text differs from the last one emitted.
void PdfCanvas::FillColor(Color c) {
  std::string t = ColorText(c) + " rg";
  if (t != fillColor_) Op(fillColor_ = t);
}

void PdfCanvas::StrokeColor(Color c) {
  std::string t = ColorText(c) + " RG";
  if (t != strokeColor_) Op(strokeColor_ = t);
}

// A width of 0 is drawn as 1 pixel. The width and dash lengths are scaled by points-per-pixel ×
// Scale(). Caps map Flat→0, Round→1 and others→2; joins map Round→1, Bevel→2 and others→0.
void PdfCanvas::StrokeSetup() {
  const Pen& pen = state_.pen;
  const double w = pen.width > 0 ? pen.width : 1;
  const double k = kPointsPerPixel * Scale();
  StrokeColor(pen.color);
  std::string lw = pdf::Num(w * k, 2) + " w";
  if (lw != lineWidth_) Op(lineWidth_ = lw);
  const PenStroke stroke = StrokeOf(pen);
  const std::vector<double>& dash = stroke.dash;
  const int cap = stroke.cap == LineCap::Flat ? 0 : stroke.cap == LineCap::Round ? 1 : 2;
  std::string d = "[";
  for (std::size_t i = 0; i < dash.size(); ++i) d += (i ? " " : "") + pdf::Num(dash[i] * k, 2);
  d += "] 0 d";
  if (d != dash_) Op(dash_ = d);
  std::string j = std::to_string(cap) + " J";
  if (j != cap_) Op(cap_ = j);
  std::string jn = std::to_string(pen.join == LineJoin::Round ? 1 : pen.join == LineJoin::Bevel ? 2 : 0) + " j";
  if (jn != join_) Op(join_ = jn);
}

void PdfCanvas::RectPath(const RectD& r) {
  Op(P(r.left, r.top) + " m");
  Op(P(r.right, r.top) + " l");
  Op(P(r.right, r.bottom) + " l");
  Op(P(r.left, r.bottom) + " l");
  Op("h");
}

// Splits the sweep (in radians) into at most quarter turns; the 1e-9 keeps exactly 90° as one
// part. Each part is a cubic Bézier with handle length 4/3·tan(step/4). Example: a full circle
// uses 4 parts with k ≈ 0.5523. `inset` shrinks both radii. y is negated, so positive angles run
// upward on the page.
void PdfCanvas::EllipsePath(const RectD& r, double inset, double start, double sweep, bool move, bool close) {
  const double rx = std::fabs(r.Width()) / 2 - inset, ry = std::fabs(r.Height()) / 2 - inset;
  const double cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  auto at = [&](double ux, double uy) { return P(cx + rx * ux, cy - ry * uy); };
  const int parts = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-9)));
  const double step = sweep / parts;
  double a = start;
  if (move) Op(at(std::cos(a), std::sin(a)) + " m");
  for (int i = 0; i < parts; ++i, a += step) {
    const double b = a + step, k = 4.0 / 3.0 * std::tan(step / 4);
    Op(at(std::cos(a) - k * std::sin(a), std::sin(a) + k * std::cos(a)) + " " +
       at(std::cos(b) + k * std::sin(b), std::sin(b) - k * std::cos(b)) + " " + at(std::cos(b), std::sin(b)) + " c");
  }
  if (close) Op("h");
}

void PdfCanvas::RoundRectPath(const RectD& r, double cw, double ch) {
  // cw and ch are corner diameters; they are halved and capped at half the rectangle. A zero
  // radius falls back to a plain rectangle. 0.5522847498 is the same quarter-circle handle factor
  // used in EllipsePath.
  const double rx = std::min(std::fabs(cw) / 2, r.Width() / 2), ry = std::min(std::fabs(ch) / 2, r.Height() / 2);
  if (rx <= 0 || ry <= 0) {
    RectPath(r);
    return;
  }
  const double k = 0.5522847498;
  Op(P(r.left + rx, r.top) + " m");
  Op(P(r.right - rx, r.top) + " l");
  Op(P(r.right - rx + k * rx, r.top) + " " + P(r.right, r.top + ry - k * ry) + " " + P(r.right, r.top + ry) + " c");
  Op(P(r.right, r.bottom - ry) + " l");
  Op(P(r.right, r.bottom - ry + k * ry) + " " + P(r.right - rx + k * rx, r.bottom) + " " + P(r.right - rx, r.bottom) + " c");
  Op(P(r.left + rx, r.bottom) + " l");
  Op(P(r.left + rx - k * rx, r.bottom) + " " + P(r.left, r.bottom - ry + k * ry) + " " + P(r.left, r.bottom - ry) + " c");
  Op(P(r.left, r.top + ry) + " l");
  Op(P(r.left, r.top + ry - k * ry) + " " + P(r.left + rx - k * rx, r.top) + " " + P(r.left + rx, r.top) + " c");
  Op("h");
}

// A solid brush fills the path directly. A hatch brush clips to the path inside q/Q and strokes
// 1-pixel lines in the brush colour across `bounds`, spaced hatchSpacing apart (8 when the spacing
// is 0.5 or less). The caches are then cleared, because Q undid the colour and width. `evenOdd`
// selects f* and W*.
template <class PathFn>
void PdfCanvas::FillWithBrush(const RectD& bounds, bool evenOdd, PathFn path) {
  if (!Fills()) return;
  const Brush& brush = state_.brush;
  if (brush.style == BrushStyle::Solid) {
    FillColor(brush.color);
    path();
    Op(evenOdd ? "f*" : "f");
    return;
  }
  // Hatches: lines in the brush colour clipped to the path.
  Op("q");
  path();
  Op(evenOdd ? "W* n" : "W n");
  StrokeColor(brush.color);
  Op(pdf::Num(kPointsPerPixel * Scale(), 2) + " w");
  Op("[] 0 d");
  const double s = brush.hatchSpacing > 0.5 ? brush.hatchSpacing : 8;
  const double x1 = bounds.left, y1 = bounds.top, x2 = bounds.right, y2 = bounds.bottom;
  auto seg = [&](double ax, double ay, double bx, double by) {
    Op(P(ax, ay) + " m");
    Op(P(bx, by) + " l");
  };
  auto horizontal = [&] {
    // Lines start on multiples of s, so hatches line up across neighbouring shapes, and they sit
    // on pixel centres. Example: y1=13 with s=8 gives lines at 8.5 (clipped away), 16.5, …
    for (double y = std::floor(y1 / s) * s; y <= y2; y += s) seg(x1, y + 0.5, x2, y + 0.5);
  };
  auto vertical = [&] {
    for (double x = std::floor(x1 / s) * s; x <= x2; x += s) seg(x + 0.5, y1, x + 0.5, y2);
  };
  const double span = (x2 - x1) + (y2 - y1);
  // fdiag draws lines y − x = c, and bdiag draws lines x + y = c. The c range covers every such
  // line that crosses the bounds, and each segment is long enough to span them.
  auto fdiag = [&] {
    for (double c = std::floor((y1 - x2) / s) * s; c <= y2 - x1; c += s)
      seg(x1 - 1, x1 - 1 + c, x1 + span + 1, x1 + span + 1 + c);
  };
  auto bdiag = [&] {
    for (double c = std::floor((x1 + y1) / s) * s; c <= x2 + y2; c += s)
      seg(x1 - 1, c - x1 + 1, x1 + span + 1, c - x1 - span - 1);
  };
  switch (brush.style) {
    case BrushStyle::Horizontal: horizontal(); break;
    case BrushStyle::Vertical: vertical(); break;
    case BrushStyle::FDiagonal: fdiag(); break;
    case BrushStyle::BDiagonal: bdiag(); break;
    // The comma operator runs both sets of lines in a single stroke.
    case BrushStyle::Cross: horizontal(), vertical(); break;
    case BrushStyle::DiagCross: fdiag(), bdiag(); break;
    default: break;
  }
  Op("S");
  Op("Q");
  ForgetGraphicsState();
}

void PdfCanvas::Line(PointD a, PointD b) {
  if (!Finite(a.x) || !Finite(a.y) || !Finite(b.x) || !Finite(b.y) || !Strokes()) return;
  const double o = StrokeOffset();
  StrokeSetup();
  Op(P(a.x + o, a.y + o) + " m");
  Op(P(b.x + o, b.y + o) + " l");
  Op("S");
}

void PdfCanvas::Polyline(std::span<const PointD> pts) {
  if (pts.size() < 2 || !Finite(pts) || !Strokes()) return;
  const double o = StrokeOffset();
  StrokeSetup();
  Op(P(pts[0].x + o, pts[0].y + o) + " m");
  for (std::size_t i = 1; i < pts.size(); ++i) Op(P(pts[i].x + o, pts[i].y + o) + " l");
  Op("S");
}

void PdfCanvas::Arc(const RectD& bounds, double start, double sweep) {
  // Angles are in degrees and the sweep is clamped to ±360. A zero sweep or a flat box draws
  // nothing. The whole box moves by the stroke offset, and the arc is left open.
  if (!Finite(bounds) || !Finite(start) || !Finite(sweep) || sweep == 0 || !Strokes()) return;
  sweep = std::clamp(sweep, -360.0, 360.0);
  const double o = StrokeOffset();
  RectD r{bounds.left + o, bounds.top + o, bounds.right + o, bounds.bottom + o};
  if (std::fabs(r.Width()) / 2 <= 0 || std::fabs(r.Height()) / 2 <= 0) return;
  StrokeSetup();
  EllipsePath(r, 0, start * kPi / 180, sweep * kPi / 180, true, false);
  Op("S");
}

void PdfCanvas::Rectangle(const RectD& in) {
  if (!Finite(in)) return;
  const RectD r = Normalised(in);
  FillWithBrush(r, false, [&] { RectPath(r); });
  if (!Strokes()) return;
  const double o = StrokeOffset();
  StrokeSetup();
  // The stroke sits inside the filled area. Example: for 0..10 with o=0.5, the stroke runs
  // 0.5..9.5, so a 1-pixel pen covers exactly pixels 0 to 9.
  RectPath(RectD{r.left + o, r.top + o, r.left + o + std::max(r.Width() - 2 * o, 0.0),
                 r.top + o + std::max(r.Height() - 2 * o, 0.0)});
  Op("S");
}

void PdfCanvas::RoundRect(const RectD& in, double cw, double ch) {
  if (!Finite(in) || !Finite(cw) || !Finite(ch)) return;
  const RectD r = Normalised(in);
  FillWithBrush(r, false, [&] { RoundRectPath(r, cw, ch); });
  if (!Strokes()) return;
  const double o = StrokeOffset();
  StrokeSetup();
  // Right and bottom are kept no smaller than left and top, so a rectangle thinner than 2·o still
  // gives a valid path.
  RoundRectPath(RectD{r.left + o, r.top + o, std::max(r.right - o, r.left + o), std::max(r.bottom - o, r.top + o)}, cw, ch);
  Op("S");
}

void PdfCanvas::Ellipse(const RectD& in) {
  if (!Finite(in)) return;
  const RectD r = Normalised(in);
  // Only a box with positive width and height is filled. A flat box is still stroked, as a
  // straight line from corner to corner.
  if (r.Width() > 0 && r.Height() > 0) FillWithBrush(r, false, [&] { EllipsePath(r, 0, 0, 2 * kPi, true, true); });
  if (!Strokes()) return;
  const double o = StrokeOffset();
  StrokeSetup();
  if (r.Width() / 2 - o <= 0 || r.Height() / 2 - o <= 0) {
    Op(P(r.left + o, r.top + o) + " m");  // flat: a line, as the bounds say
    Op(P(r.right + o, r.bottom + o) + " l");
  } else {
    EllipsePath(r, o, 0, 2 * kPi, true, true);
  }
  Op("S");
}

void PdfCanvas::Polygon(std::span<const PointD> pts) {
  // Needs at least two points. The bounding box gives the hatch area. The fill is even-odd, so
  // self-crossing parts stay empty.
  if (pts.size() < 2 || !Finite(pts)) return;
  RectD box{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
  for (const PointD& p : pts) box = RectD{std::min(box.left, p.x), std::min(box.top, p.y), std::max(box.right, p.x), std::max(box.bottom, p.y)};
  auto path = [&](double o) {
    Op(P(pts[0].x + o, pts[0].y + o) + " m");
    for (std::size_t i = 1; i < pts.size(); ++i) Op(P(pts[i].x + o, pts[i].y + o) + " l");
    Op("h");
  };
  FillWithBrush(box, true, [&] { path(0); });
  if (!Strokes()) return;
  const double o = StrokeOffset();
  StrokeSetup();
  path(o);
  Op("S");
}

void PdfCanvas::FillRect(const RectD& in, Color color, double opacity) {
  // !(opacity > 0) also drops NaN. Opacity below 1 takes a graphics-state resource, applied inside
  // q/Q so it does not leak into later drawing.
  if (!Finite(in) || IsTransparent(color) || !(opacity > 0)) return;
  const RectD r = Normalised(in);
  const bool blend = opacity < 1;
  if (blend) {
    Op("q");
    Op("/" + res_.OpacityFor(opacity) + " gs");
  }
  FillColor(color);
  RectPath(r);
  Op("f");
  if (blend) {
    Op("Q");
    ForgetGraphicsState();
  }
}

void PdfCanvas::DrawPicture(const std::shared_ptr<const Picture>& picture, const RectD& dest, PictureQuality) {
  if (!picture || picture->Empty() || !Finite(dest)) return;
  // When this picture is the one whose JPEG data is held in jpeg_, that data is reused. Any other
  // picture becomes an image resource.
  const std::string name = picture.get() == jpegPicture_ && jpeg_ != nullptr
                               ? res_.JpegFor(*jpeg_, picture->Width(), picture->Height())
                               : res_.ImageFor(*picture);
  // The unit square of the image onto `dest`, its first row at the top.
  const Matrix& m = state_.m;
  const double k = kPointsPerPixel;
  const double w = dest.Width(), h = dest.Height();
  // Example: with the identity matrix and dest (0,0)-(100,50), the values are a=100k, d=50k, e=0
  // and f = height − 50k.
  const double a = k * m.a * w, b = -k * m.b * w;
  const double c = -k * m.c * h, d = k * m.d * h;
  const double ox = dest.left, oy = dest.bottom;
  const double e = k * (m.a * ox + m.c * oy + m.e), f = height_ - k * (m.b * ox + m.d * oy + m.f);
  Op("q");
  Op(pdf::Num(a, 4) + " " + pdf::Num(b, 4) + " " + pdf::Num(c, 4) + " " + pdf::Num(d, 4) + " " + pdf::Num(e, 4) + " " +
     pdf::Num(f, 4) + " cm");
  Op("/" + name + " Do");
  Op("Q");
  ForgetGraphicsState();
}

// Each glyph is first registered with the font together with its text, when every glyph has one,
// so the text can be extracted later. Italic is drawn as a 0.2 shear. Bold uses render mode 2
// (fill and stroke), with a stroke width of size·k·Scale/30. That width bypasses the cache, so
// lineWidth_ is cleared.
void PdfCanvas::DrawGlyphs(const GlyphRun& run) {
  if (run.glyphs.empty() || IsTransparent(run.color) || !Finite(run.size) || run.size <= 0) return;
  TqpxPDFFont& font = res_.FontFor(run.face);
  const double size = run.sizeInPoints ? PointsToPixels(run.size, Dpi()) : run.size;
  const bool hasTexts = run.texts.size() == run.glyphs.size();
  for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
    if (hasTexts && run.texts[i].size() > 1 && IsRightToLeft(run.texts[i][0])) {
      // The page holds right-to-left text in visual order and extractors reverse it back,
      // characters of a ligature included; so its characters are listed in visual order too.
      std::u32string visual(run.texts[i].rbegin(), run.texts[i].rend());
      font.Use(run.glyphs[i].id, &visual);
    } else {
      font.Use(run.glyphs[i].id, hasTexts ? &run.texts[i] : nullptr);
    }
  }

  const Matrix& m = state_.m;
  const double k = kPointsPerPixel;
  const double skew = (run.style & kGlyphItalic) ? 0.2 : 0;
  // Text space: x along the baseline in local pixels, y up.
  const double ta = k * m.a, tb = -k * m.b;
  const double tc = k * (skew * m.a - m.c), td = k * (m.d - skew * m.b);
  FillColor(run.color);
  Op("BT");
  Op("/" + font.Name() + " " + pdf::Num(size, 3) + " Tf");
  const bool bold = (run.style & kGlyphBold) != 0;
  if (bold) {
    StrokeColor(run.color);
    Op("2 Tr " + pdf::Num(size * k * Scale() / 30, 3) + " w");
    lineWidth_.clear();
  }
  std::size_t i = 0;
  // Each stretch of consecutive glyphs on one baseline gets a single Tm and TJ. A glyph with a
  // non-finite position ends the stretch and is then skipped.
  while (i < run.glyphs.size()) {
    const Glyph& g0 = run.glyphs[i];
    if (!Finite(g0.x) || !Finite(g0.y)) {
      ++i;
      continue;
    }
    const double e = k * (m.a * g0.x + m.c * g0.y + m.e), f = height_ - k * (m.b * g0.x + m.d * g0.y + m.f);
    Op(pdf::Num(ta, 4) + " " + pdf::Num(tb, 4) + " " + pdf::Num(tc, 4) + " " + pdf::Num(td, 4) + " " + pdf::Num(e, 3) +
       " " + pdf::Num(f, 3) + " Tm");
    // Glyphs on the same baseline go into one TJ; the gaps between the font's advances and
    // where the layout put each glyph become adjustments.
    std::string tj = "[<";
    double pen = g0.x;
    std::size_t j = i;
    for (; j < run.glyphs.size(); ++j) {
      const Glyph& g = run.glyphs[j];
      if (!Finite(g.x) || g.y != g0.y) break;
      if (j > i) {
        // Adjustments are in thousandths of the font size, rounded to 0.1. Example: at size 10, an
        // expected pen position of 20 and a glyph at 21 give −100, which moves right by 1 and sets
        // the pen to 21.
        const double adjust = std::round((pen - g.x) * 1000.0 / size * 10) / 10;
        if (adjust != 0) {
          tj += ">" + pdf::Num(adjust, 1) + "<";
          pen -= adjust * size / 1000.0;
        }
      }
      static const char* hex = "0123456789ABCDEF";
      // Only the low 16 bits of the glyph id are kept, written as four hex digits.
      const std::uint32_t id = g.id & 0xFFFF;
      tj += {hex[id >> 12], hex[(id >> 8) & 15], hex[(id >> 4) & 15], hex[id & 15]};
      pen += font.Width(g.id) * size / 1000.0;
    }
    tj += ">] TJ";
    Op(tj);
    i = j;
  }
  Op("ET");
  if (bold) Op("0 Tr");

  // Bars are filled rectangles in the run's colour, which is still the fill colour. Their length
  // is run.advance, or when that is 0, the furthest glyph end. Positions are in thousandths of the
  // size above the baseline, and thickness is at least 1 pixel.
  if (run.style & (kGlyphUnderline | kGlyphStrikeOut)) {
    const double x = run.glyphs.front().x, y = run.glyphs.front().y;
    double advance = run.advance;
    if (advance == 0)
      for (const Glyph& g : run.glyphs) advance = std::max(advance, g.x - x + font.Width(g.id) * size / 1000.0);
    auto bar = [&](double pos, double thickness) {
      const double t = std::max(thickness / 1000.0 * size, 1.0);
      const double top = y - pos / 1000.0 * size - t / 2;
      RectPath(RectD{x, top, x + advance, top + t});
      Op("f");
    };
    if (run.style & kGlyphUnderline) bar(font.UnderlinePosition(), font.UnderlineThickness());
    if (run.style & kGlyphStrikeOut) bar(font.StrikePosition(), font.StrikeThickness());
  }
}

// The new level starts with pushedQ false, so its Restore emits Q only if that level opened a
// clip.
void PdfCanvas::Save() {
  stack_.push_back(state_);
  state_.pushedQ = false;
}

// Restore on an empty stack does nothing.
void PdfCanvas::Restore() {
  if (stack_.empty()) return;
  const bool q = state_.pushedQ;
  state_ = stack_.back();
  stack_.pop_back();
  if (q) {
    Op("Q");
    ForgetGraphicsState();
  }
}

// Save runs even for a non-finite rectangle, so the matching PopClip stays paired. The clip is
// fixed under the matrix current at push time and intersects any earlier clip.
void PdfCanvas::PushClip(const RectD& in) {
  Save();
  if (!Finite(in)) return;
  const RectD r = Normalised(in);
  Op("q");
  state_.pushedQ = true;
  RectPath(r);
  Op("W n");
}

void PdfCanvas::PopClip() { Restore(); }

// The offset is in local units: it is transformed by the matrix's linear part before being added.
void PdfCanvas::Translate(double dx, double dy) {
  if (!Finite(dx) || !Finite(dy)) return;
  Matrix& m = state_.m;
  m.e += m.a * dx + m.c * dy;
  m.f += m.b * dx + m.d * dy;
}

void PdfCanvas::Scale(double sx, double sy) {
  // A non-finite factor becomes 1, and a near-zero factor becomes ±1e-9 with its sign kept, so the
  // matrix never collapses to a zero scale.
  auto safe = [](double v) { return !Finite(v) ? 1.0 : std::fabs(v) < 1e-9 ? (v < 0 ? -1e-9 : 1e-9) : v; };
  sx = safe(sx);
  sy = safe(sy);
  Matrix& m = state_.m;
  m.a *= sx;
  m.b *= sx;
  m.c *= sy;
  m.d *= sy;
}

void PdfCanvas::Rotate(double degrees) {
  if (!Finite(degrees)) return;
  // Rotates the local axes by −degrees. e and f are untouched, so the rotation turns about the
  // current origin.
  const double t = -degrees * kPi / 180, cs = std::cos(t), sn = std::sin(t);
  Matrix& m = state_.m;
  const Matrix o = m;
  m.a = o.a * cs + o.c * sn;
  m.b = o.b * cs + o.d * sn;
  m.c = -o.a * sn + o.c * cs;
  m.d = -o.b * sn + o.d * cs;
}

}  // namespace qpx
