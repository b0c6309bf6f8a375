// Frames, the three fill kinds and hyperlinks: their values, differences and fill drawing.
#include <cmath>

#include "core/views/View.h"
#include "meta/Value.h"
#include "xml/XML.h"

namespace qpx {

namespace {

// Num, Col and Bool write attribute text for the Diff methods; Col writes a colour as a signed
// 32-bit integer.
std::string Num(long double v) { return FormatGeneralFloat(static_cast<double>(v)); }
std::string Col(Color c) { return std::to_string(static_cast<std::int32_t>(c)); }
const char* Bool(bool b) { return b ? "True" : "False"; }

}  // namespace

PenStyle ToPenStyle(TqpxFrameStyle s) {
  switch (s) {
    case fsSolid: return PenStyle::Solid;
    case fsDash: return PenStyle::Dash;
    case fsDot: return PenStyle::Dot;
    case fsDashDot: return PenStyle::DashDot;
    case fsDashDotDot: return PenStyle::DashDotDot;
    case fsDouble: return PenStyle::Double;
    case fsAltDot: return PenStyle::AltDot;
    case fsSquare: return PenStyle::Square;
  }
  // Reached only for a value outside the enum.
  return PenStyle::Solid;
}

BrushStyle ToCanvasBrushStyle(TqpxBrushStyle s) {
  switch (s) {
    case bsSolid: return BrushStyle::Solid;
    case bsClear: return BrushStyle::Clear;
    case bsHorizontal: return BrushStyle::Horizontal;
    case bsVertical: return BrushStyle::Vertical;
    case bsFDiagonal: return BrushStyle::FDiagonal;
    case bsBDiagonal: return BrushStyle::BDiagonal;
    case bsCross: return BrushStyle::Cross;
    case bsDiagCross: return BrushStyle::DiagCross;
  }
  return BrushStyle::Solid;
}

// ---- frame ------------------------------------------------------------------------------------------

TqpxFrame::TqpxFrame() = default;

// Lines are copied whole, not through SetColor and the other setters, so a line whose values
// differ from the frame's keeps them.
void TqpxFrame::Assign(const TqpxFrame& src) {
  left_.CopyFrom(src.left_);
  top_.CopyFrom(src.top_);
  right_.CopyFrom(src.right_);
  bottom_.CopyFrom(src.bottom_);
  color_ = src.color_;
  dropShadow_ = src.dropShadow_;
  shadowWidth_ = src.shadowWidth_;
  shadowColor_ = src.shadowColor_;
  style_ = src.style_;
  typ_ = src.typ_;
  width_ = src.width_;
}

// A frame-wide setter overwrites all four lines; a line can differ from the frame only if it is
// set after this.
void TqpxFrame::SetColor(Color v) {
  color_ = v;
  for (TqpxFrameLine* l : {&left_, &top_, &right_, &bottom_}) l->color_ = v;
}

void TqpxFrame::SetStyle(TqpxFrameStyle v) {
  style_ = v;
  for (TqpxFrameLine* l : {&left_, &top_, &right_, &bottom_}) l->style_ = v;
}

void TqpxFrame::SetWidth(long double v) {
  width_ = v;
  for (TqpxFrameLine* l : {&left_, &top_, &right_, &bottom_}) l->width_ = v;
}

// Writes only the attributes that differ from o, the frame compared against: frame-wide values
// first, then line values.
std::string TqpxFrame::Diff(const TqpxFrame& o) const {
  std::string s;
  if (color_ != o.color_) AppendDiffAttr(s, "Frame.Color", Col(color_));
  if (dropShadow_ != o.dropShadow_) AppendDiffAttr(s, "Frame.DropShadow", Bool(dropShadow_));
  if (shadowColor_ != o.shadowColor_) AppendDiffAttr(s, "Frame.ShadowColor", Col(shadowColor_));
  if (shadowWidth_ != o.shadowWidth_) AppendDiffAttr(s, "Frame.ShadowWidth", Num(shadowWidth_));
  if (style_ != o.style_) AppendDiffAttr(s, "Frame.Style", std::to_string(static_cast<int>(style_)));
  if (typ_ != o.typ_) AppendDiffAttr(s, "Frame.Typ", std::to_string(typ_.Mask()));
  if (width_ != o.width_) AppendDiffAttr(s, "Frame.Width", Num(width_));
  // Reading sets the frame's value on all four lines first: where the frame's own value changed,
  // a line is written when it differs from its frame, otherwise when it differs from the other's.
  auto line = [&](const char* name, const TqpxFrameLine& a, const TqpxFrameLine& b) {
    std::string n = std::string("Frame.") + name;
    // For example, o's frame colour is black and this one's is red, while this left line is still
    // black. The left colour is compared with red, so it is written; otherwise reading would leave
    // the line red.
    if (color_ != o.color_ ? a.color_ != color_ : a.color_ != b.color_) AppendDiffAttr(s, n + ".Color", Col(a.color_));
    if (style_ != o.style_ ? a.style_ != style_ : a.style_ != b.style_)
      AppendDiffAttr(s, n + ".Style", std::to_string(static_cast<int>(a.style_)));
    if (width_ != o.width_ ? a.width_ != width_ : a.width_ != b.width_) AppendDiffAttr(s, n + ".Width", Num(a.width_));
  };
  line("LeftLine", left_, o.left_);
  line("TopLine", top_, o.top_);
  line("RightLine", right_, o.right_);
  line("BottomLine", bottom_, o.bottom_);
  return s;
}

void TqpxFrame::Mirror(bool rtl, bool btt) {
  // Swaps both the line settings and the matching typ_ bits. A frame that shows only its left side
  // shows only its right side after mirroring with rtl.
  auto swapLines = [this](TqpxFrameLine& a, TqpxFrameLine& b, TqpxFrameType ta, TqpxFrameType tb) {
    TqpxFrameLine tmp;
    tmp.CopyFrom(a);
    a.CopyFrom(b);
    b.CopyFrom(tmp);
    // Both bits are read before either changes, so each side takes the other's original bit.
    bool hasA = typ_.Contains(ta), hasB = typ_.Contains(tb);
    hasB ? typ_.Include(ta) : typ_.Exclude(ta);
    hasA ? typ_.Include(tb) : typ_.Exclude(tb);
  };
  if (rtl) swapLines(left_, right_, ftLeft, ftRight);
  if (btt) swapLines(top_, bottom_, ftTop, ftBottom);
}

// ---- fills ------------------------------------------------------------------------------------------

std::unique_ptr<TqpxCustomFill> CreateFill(TqpxFillType kind) {
  // ftBrush and any value outside the enum give a brush fill.
  switch (kind) {
    case ftGradient: return std::make_unique<TqpxGradientFill>();
    case ftGlass: return std::make_unique<TqpxGlassFill>();
    case ftBrush: break;
  }
  return std::make_unique<TqpxBrushFill>();
}

void TqpxBrushFill::Draw(Canvas& canvas, const DeviceRect& r) const {
  RectD rect{double(r.X), double(r.Y), double(r.X1), double(r.Y1)};
  // The background is drawn first. Non-solid, non-clear styles then lay a fore-coloured hatch over
  // it with no pen outline; solid and clear styles draw only the background.
  if (!IsTransparent(backColor_)) canvas.FillRect(rect, backColor_);
  if (style_ != bsSolid && style_ != bsClear) {
    // Save and Restore keep the pen and brush changes out of later drawing on the canvas.
    canvas.Save();
    Pen pen;
    pen.style = PenStyle::Clear;
    canvas.SetPen(pen);
    canvas.SetBrush(Brush{foreColor_, ToCanvasBrushStyle(style_)});
    canvas.Rectangle(rect);
    canvas.Restore();
  }
}

std::string TqpxBrushFill::Diff(const TqpxCustomFill* other) const {
  // A fill of another kind, or null, makes o null, so every attribute is written.
  auto* o = dynamic_cast<const TqpxBrushFill*>(other);
  std::string s;
  if (!o || backColor_ != o->backColor_) AppendDiffAttr(s, "Fill.BackColor", Col(backColor_));
  if (!o || foreColor_ != o->foreColor_) AppendDiffAttr(s, "Fill.ForeColor", Col(foreColor_));
  if (!o || style_ != o->style_) AppendDiffAttr(s, "Fill.Style", std::to_string(static_cast<int>(style_)));
  return s;
}

Color TqpxGradientFill::GetColor() const {
  // The colour at step 127 of 255 between the resolved start and end colours, about halfway.
  return ColorInterpolate(ResolveColor(startColor_), ResolveColor(endColor_), 127, 255);
}

void TqpxGradientFill::Draw(Canvas& canvas, const DeviceRect& r) const {
  const long W = r.Width(), H = r.Height();
  // An empty or inverted rectangle draws nothing.
  if (W <= 0 || H <= 0) return;
  const Color a = ResolveColor(startColor_), b = ResolveColor(endColor_);
  auto fill = [&canvas](long x0, long y0, long x1, long y1, Color c) {
    if (x1 > x0 && y1 > y0) canvas.FillRect(RectD{double(x0), double(y0), double(x1), double(y1)}, c);
  };
  switch (style_) {
    case gsHorizontal:
      // There are 256 bands, and integer division makes them tile without gaps. With W=100, bands
      // 0 and 1 span 0..0 and are skipped by fill, band 2 covers x 0..1, and band 3 is empty
      // again.
      for (long i = 0; i < 256; ++i)
        fill(r.X + (i * W) / 256, r.Y, r.X + ((i + 1) * W) / 256, r.Y1, ColorInterpolate(a, b, i, 255));
      break;
    case gsVertical:
      for (long i = 0; i < 256; ++i)
        fill(r.X, r.Y + (i * H) / 256, r.X1, r.Y + ((i + 1) * H) / 256, ColorInterpolate(a, b, i, 255));
      break;
    case gsElliptic: {
      canvas.Save();
      canvas.PushClip(RectD{double(r.X), double(r.Y), double(r.X1), double(r.Y1)});
      Pen pen;
      pen.style = PenStyle::Clear;
      canvas.SetPen(pen);
      // Ellipses start a quarter of the size beyond each side and shrink by 0.75·W/155 per side
      // per step. At i=155 the left edge is X−W/4+0.75W = X+W/2, the centre. The clip keeps the
      // oversized outer ellipses inside r.
      const long double stepX = (0.75L * W) / 155, stepY = (0.75L * H) / 155;
      const long double l0 = r.X - W / 4.0L, t0 = r.Y - H / 4.0L, r0 = r.X1 + W / 4.0L, b0 = r.Y1 + H / 4.0L;
      for (long i = 0; i <= 155; ++i) {
        canvas.SetBrush(Brush{ColorInterpolate(a, b, i, 155), BrushStyle::Solid});
        canvas.Ellipse(RectD{std::trunc(double(l0 + i * stepX)), std::trunc(double(t0 + i * stepY)),
                             std::trunc(double(r0 - i * stepX)), std::trunc(double(b0 - i * stepY))});
      }
      canvas.PopClip();
      canvas.Restore();
      break;
    }
    case gsRectangle: {
      // Each rectangle is drawn over the previous, one step smaller. The last one (i=255) has
      // shrunk by half the width and height on each side, so it is empty at the centre and fill
      // skips it.
      const long double stepX = (W / 2.0L) / 255, stepY = (H / 2.0L) / 255;
      for (long i = 0; i <= 255; ++i)
        fill(long(std::trunc(double(r.X + i * stepX))), long(std::trunc(double(r.Y + i * stepY))),
             long(std::trunc(double(r.X1 - i * stepX))), long(std::trunc(double(r.Y1 - i * stepY))),
             ColorInterpolate(a, b, i, 255));
      break;
    }
    case gsVertCenter: {
      // h may be 0 (a height of 1): the single row takes the start colour.
      const long h = H / 2;
      // Rows are painted in pairs from the top and bottom edges towards the middle, so the edges
      // take the start colour and the middle the end colour.
      for (long i = 0; i <= h; ++i) {
        Color c = ColorInterpolate(a, b, i, h);
        fill(r.X, r.Y + i, r.X1, r.Y + i + 1, c);
        // The mirrored row is skipped when it is the same row. With H=5, h=2 and i=2 give H−i−1=2.
        if (H - i - 1 != i) fill(r.X, r.Y + H - i - 1, r.X1, r.Y + H - i, c);
      }
      break;
    }
    case gsHorizCenter: {
      // This works like the vertical case, with columns instead of rows, from the left and right
      // edges inwards.
      const long w = W / 2;
      for (long i = 0; i <= w; ++i) {
        Color c = ColorInterpolate(a, b, i, w);
        fill(r.X + i, r.Y, r.X + i + 1, r.Y1, c);
        if (W - i - 1 != i) fill(r.X + W - i - 1, r.Y, r.X + W - i, r.Y1, c);
      }
      break;
    }
  }
}

std::string TqpxGradientFill::Diff(const TqpxCustomFill* other) const {
  auto* o = dynamic_cast<const TqpxGradientFill*>(other);
  std::string s;
  if (!o || startColor_ != o->startColor_) AppendDiffAttr(s, "Fill.StartColor", Col(startColor_));
  if (!o || endColor_ != o->endColor_) AppendDiffAttr(s, "Fill.EndColor", Col(endColor_));
  if (!o || style_ != o->style_) AppendDiffAttr(s, "Fill.GradientStyle", std::to_string(static_cast<int>(style_)));
  return s;
}

Color TqpxGlassFill::LightColor() const { return ColorLighten(ResolveColor(color_), blend_); }
Color TqpxGlassFill::HatchColor() const { return ColorSubtract(LightColor(), 0x060606); }

void TqpxGlassFill::Draw(Canvas& canvas, const DeviceRect& r) const {
  // A transparent colour draws nothing at all, not even the hatch.
  if (IsTransparent(color_)) return;
  auto rect = [](long x0, long y0, long x1, long y1) { return RectD{double(x0), double(y0), double(x1), double(y1)}; };
  canvas.FillRect(rect(r.X, r.Y, r.X1, r.Y1), color_);
  // The lighter half is the left or top half, or the right or bottom half for the mirror
  // orientations. Integer halving gives a 1-pixel side an empty half, which the check below skips.
  const long hw = r.Width() / 2, hh = r.Height() / 2;
  RectD half;
  switch (orientation_) {
    case foVertical: half = rect(r.X, r.Y, r.X + hw, r.Y1); break;
    case foHorizontal: half = rect(r.X, r.Y, r.X1, r.Y + hh); break;
    case foVerticalMirror: half = rect(r.X1 - hw, r.Y, r.X1, r.Y1); break;
    case foHorizontalMirror: half = rect(r.X, r.Y1 - hh, r.X1, r.Y1); break;
  }
  if (half.Width() > 0 && half.Height() > 0) canvas.FillRect(half, LightColor());
  // The hatch covers the whole rectangle, across both halves.
  if (hatch_) {
    canvas.Save();
    Pen pen;
    pen.style = PenStyle::Clear;
    canvas.SetPen(pen);
    canvas.SetBrush(Brush{HatchColor(), BrushStyle::BDiagonal});
    canvas.Rectangle(rect(r.X, r.Y, r.X1, r.Y1));
    canvas.Restore();
  }
}

std::string TqpxGlassFill::Diff(const TqpxCustomFill* other) const {
  auto* o = dynamic_cast<const TqpxGlassFill*>(other);
  std::string s;
  if (!o || color_ != o->color_) AppendDiffAttr(s, "Fill.Color", Col(color_));
  if (!o || blend_ != o->blend_) AppendDiffAttr(s, "Fill.Blend", Num(blend_));
  if (!o || hatch_ != o->hatch_) AppendDiffAttr(s, "Fill.Hatch", Bool(hatch_));
  if (!o || orientation_ != o->orientation_) AppendDiffAttr(s, "Fill.Orientation", std::to_string(static_cast<int>(orientation_)));
  return s;
}

// ---- hyperlink --------------------------------------------------------------------------------------

bool TqpxHyperlink::IsEmpty() const {
  // Which field must be set depends on the kind. A custom link is never empty, and a kind outside
  // the enum counts as empty.
  switch (Kind) {
    case hkNone: return true;
    case hkURL:
    case hkAnchor:
    case hkPageNumber: return Value.empty();
    case hkDetailReport: return DetailReport.empty();
    case hkDetailPage: return DetailPage.empty();
    case hkCustom: return false;
  }
  return true;
}

void TqpxHyperlink::Assign(const TqpxHyperlink& o) {
  Kind = o.Kind;
  DetailReport = o.DetailReport;
  DetailPage = o.DetailPage;
  Expression = o.Expression;
  ReportVariable = o.ReportVariable;
  Value = o.Value;
  ValuesSeparator = o.ValuesSeparator;
  TabCaption = o.TabCaption;
}

std::string TqpxHyperlink::Diff(const TqpxHyperlink& o) const {
  std::string s;
  if (Kind != o.Kind) AppendDiffAttr(s, "Hyperlink.Kind", std::to_string(static_cast<int>(Kind)));
  // Text values are XML-escaped because they are written as attribute values.
  if (DetailReport != o.DetailReport) AppendDiffAttr(s, "Hyperlink.DetailReport", EscapeXMLValue(DetailReport));
  if (DetailPage != o.DetailPage) AppendDiffAttr(s, "Hyperlink.DetailPage", EscapeXMLValue(DetailPage));
  if (ReportVariable != o.ReportVariable) AppendDiffAttr(s, "Hyperlink.ReportVariable", EscapeXMLValue(ReportVariable));
  if (TabCaption != o.TabCaption) AppendDiffAttr(s, "Hyperlink.TabCaption", EscapeXMLValue(TabCaption));
  if (Value != o.Value) AppendDiffAttr(s, "Hyperlink.Value", EscapeXMLValue(Value));
  if (ValuesSeparator != o.ValuesSeparator) AppendDiffAttr(s, "Hyperlink.ValuesSeparator", EscapeXMLValue(ValuesSeparator));
  return s;
}

}  // namespace qpx
