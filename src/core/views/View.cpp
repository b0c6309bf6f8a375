// The view base: device metrics, fill and frame drawing, design corners, hyperlinks, Diff.
#include "core/views/View.h"

#include <algorithm>
#include <cmath>

#include "core/data/DataSet.h"
#include "core/report/Report.h"
#include "core/views/GeometryLimits.h"
#include "meta/Value.h"
#include "xml/XML.h"
#include "meta/FastCast.h"

namespace qpx {

namespace {

RectD R(long x0, long y0, long x1, long y1) { return RectD{double(x0), double(y0), double(x1), double(y1)}; }
PointD P(long x, long y) { return PointD{double(x), double(y)}; }

}  // namespace

// Appends name="value" with a leading space, e.g. " Align=\"2\""; the value is not escaped here,
// so callers escape free text as the TagStr case does.
void AppendDiffAttr(std::string& out, std::string_view name, const std::string& value) {
  out += ' ';
  out += name;
  out += "=\"";
  out += value;
  out += '"';
}

TqpxView::TqpxView() : fill_(std::make_unique<TqpxBrushFill>()) { componentStyle_.Include(csDefaultDiff); }

TqpxView::~TqpxView() = default;

// Every geometry setter first passes the value through CheckedComponentUnits.
void TqpxView::SetLeft(long double v) { TqpxReportComponent::SetLeft(CheckedComponentUnits(*this, v)); }
void TqpxView::SetTop(long double v) { TqpxReportComponent::SetTop(CheckedComponentUnits(*this, v)); }
void TqpxView::SetWidth(long double v) { TqpxReportComponent::SetWidth(CheckedComponentUnits(*this, v)); }
void TqpxView::SetHeight(long double v) { TqpxReportComponent::SetHeight(CheckedComponentUnits(*this, v)); }

TqpxDataSet* TqpxView::GetDataSet() const noexcept { return dataSet_.As<TqpxDataSet>(); }

void TqpxView::SetDataSet(TqpxDataSet* ds) {
  dataSet_ = ObjectRef(ds);
  // The dataset's user name is recorded next to the reference; a null dataset clears both.
  dataSetName_ = ds ? ds->GetUserName() : std::string();
}

bool TqpxView::IsDataField() const { return GetDataSet() != nullptr && !dataField_.empty(); }

// A leading '@' makes a page-number link and '#' an anchor, each without the prefix and capped at
// 254 characters; e.g. "@5" stores "5". Any other text is a URL kept whole. Empty text leaves the
// current link unchanged.
void TqpxView::SetURL(const std::string& text) {
  if (text.empty()) return;
  auto rest = [&text] {
    std::string r = text.substr(1);
    if (r.size() > 254) r.resize(254);
    return r;
  };
  if (text[0] == '@') {
    hyperlink_.Kind = hkPageNumber;
    hyperlink_.Value = rest();
  } else if (text[0] == '#') {
    hyperlink_.Kind = hkAnchor;
    hyperlink_.Value = rest();
  } else {
    hyperlink_.Kind = hkURL;
    hyperlink_.Value = text;
  }
}

std::string TqpxView::GetURL() const {
  switch (hyperlink_.Kind) {
    // An empty value yields "" rather than a bare prefix, so GetURL round-trips with SetURL.
    case hkPageNumber: return hyperlink_.Value.empty() ? std::string() : "@" + hyperlink_.Value;
    case hkAnchor: return hyperlink_.Value.empty() ? std::string() : "#" + hyperlink_.Value;
    case hkURL: return hyperlink_.Value;
    default: return {};
  }
}

void TqpxView::SetFillType(TqpxFillType t) {
  // The fill is replaced only when the kind changes, so settings of the current kind survive.
  if (t != fill_->Kind()) fill_ = CreateFill(t);
}

void TqpxView::SetColor(Color c) {
  // Brush fills take it as the back colour and glass fills as their colour; other fill kinds
  // ignore it.
  if (auto* b = dynamic_cast<TqpxBrushFill*>(fill_.get())) b->SetBackColor(c);
  else if (auto* g = dynamic_cast<TqpxGlassFill*>(fill_.get())) g->SetColor(c);
}

TqpxBrushStyle TqpxView::GetBrushStyle() const {
  auto* b = dynamic_cast<const TqpxBrushFill*>(fill_.get());
  // Non-brush fills report bsClear.
  return b ? b->GetStyle() : bsClear;
}

void TqpxView::SetBrushStyle(TqpxBrushStyle s) {
  if (auto* b = dynamic_cast<TqpxBrushFill*>(fill_.get())) b->SetStyle(s);
}

TqpxRect TqpxView::GetExportBounds() const {
  return {AbsLeft(), AbsTop(), AbsLeft() + GetWidth(), AbsTop() + GetHeight()};
}

// ---- drawing ----------------------------------------------------------------------------------------

void TqpxView::PrepareDrawMetrics(Canvas& canvas, long double scaleX, long double scaleY, long double offsetX,
                                  long double offsetY) {
  // Stores the transform and computes the device box that every later drawing step reads, so it
  // must run first in each Draw. Rounding is half-even: offset 10, scale 2 and left 5.25 give
  // 20.5, so X = 20.
  ScaleX = scaleX;
  ScaleY = scaleY;
  OffsetX = offsetX;
  OffsetY = offsetY;
  const long double l = AbsLeft(), t = AbsTop();
  X = RoundHalfEven(offsetX + scaleX * l);
  Y = RoundHalfEven(offsetY + scaleY * t);
  X1 = RoundHalfEven(offsetX + scaleX * (l + GetWidth()));
  Y1 = RoundHalfEven(offsetY + scaleY * (t + GetHeight()));
  // With a drop shadow, the box shrinks by the shadow width so that the shadow drawn in DrawBorder
  // stays inside the component's bounds.
  if (frame_.GetDropShadow()) {
    X1 -= RoundHalfEven(scaleX * frame_.GetShadowWidth());
    Y1 -= RoundHalfEven(scaleY * frame_.GetShadowWidth());
  }
  DX = X1 - X;
  DY = Y1 - Y;
  FrameWidth = SurfaceStrokeWidth(canvas, RoundHalfEven(scaleX * frame_.GetWidth()));
}

// The fill grows under each framed side by half the frame width, with an odd width adding one more
// pixel on the right or bottom. E.g. width 1 at scale 1: the half rounds to 0, so only X1 grows,
// by 1.
DeviceRect TqpxView::FillRect() const {
  DeviceRect r{X, Y, X1, Y1};
  const TqpxFrameTypes typ = frame_.GetTyp();
  const long double w = frame_.GetWidth();
  const long wx = RoundHalfEven(w * ScaleX), wy = RoundHalfEven(w * ScaleY);
  if (typ.Contains(ftLeft)) r.X -= RoundHalfEven(w * ScaleX / 2);
  if (typ.Contains(ftTop)) r.Y -= RoundHalfEven(w * ScaleY / 2);
  if (typ.Contains(ftRight)) r.X1 += RoundHalfEven(w * ScaleX / 2) + (wx % 2);
  if (typ.Contains(ftBottom)) r.Y1 += RoundHalfEven(w * ScaleY / 2) + (wy % 2);
  return r;
}

void TqpxView::DrawFill(Canvas& canvas) { fill_->Draw(canvas, FillRect()); }

// Draws one side from (x0,y0) to (x1,y1); startJoined and endJoined say whether the perpendicular
// sides meeting its ends are drawn too.
void TqpxView::DrawFrameLine(Canvas& canvas, const TqpxFrameLine& line, TqpxFrameType side, long x0, long y0,
                             long x1, long y1, bool startJoined, bool endJoined) {
  if (IsTransparent(line.GetColor())) return;
  const long lw = SurfaceStrokeWidth(canvas, RoundHalfEven(line.GetWidth() * ScaleX));
  if (lw <= 0) return;
  const bool vertical = side == ftLeft || side == ftRight;
  Pen pen;
  pen.color = line.GetColor();
  pen.cap = LineCap::Square;
  switch (line.GetStyle()) {
    case fsSolid: {
      // Square caps reach half the width past each end: pull back the ends no other side meets.
      pen.width = double(lw);
      canvas.SetPen(pen);
      long a0 = vertical ? y0 : x0, a1 = vertical ? y1 : x1;
      if (!startJoined) a0 += lw / 2;
      // E.g. lw 4 with no neighbours pulls both ends in by 2, so the caps end exactly at the
      // corners.
      if (!endJoined) a1 -= lw / 2;
      if (vertical) canvas.Line(P(x0, a0), P(x1, a1));
      else canvas.Line(P(a0, y0), P(a1, y1));
      break;
    }
    case fsDouble: {
      pen.width = 1;
      canvas.SetPen(pen);
      // Outer line first, lw outside the edge, then the inner one lw inside; at a joined corner the
      // outer lines lengthen and the inner ones shorten so that they meet their neighbours.
      const long outSign = (side == ftLeft || side == ftTop) ? -1 : 1;
      for (int pass = 0; pass < 2; ++pass) {
        // Pass 0 is the outer line: it sits outward by lw and grows by lw at joined ends. Pass 1
        // is the inner line: it sits inward and shrinks.
        const long off = (pass == 0 ? outSign : -outSign) * lw;
        const long grow = pass == 0 ? lw : -lw;
        long a0 = vertical ? y0 : x0, a1 = vertical ? y1 : x1;
        if (startJoined) a0 -= grow;
        if (endJoined) a1 += grow;
        if (vertical) canvas.Line(P(x0 + off, a0), P(x1 + off, a1));
        else canvas.Line(P(a0, y0 + off), P(a1, y1 + off));
      }
      break;
    }
    case fsDash:
    case fsDot:
    case fsDashDot:
    case fsDashDotDot: {
      // One stroke lw wide with the dashes of a 1-pixel pen: the pixels of lw 1-pixel lines side
      // by side from -lw/2, in one call whatever the width.
      pen.width = double(lw);
      pen.dashUnit = 1;
      pen.style = ToPenStyle(line.GetStyle());
      pen.cap = LineCap::Flat;
      canvas.SetPen(pen);
      // Dashed corners close: a left line 2 wide starts a pixel higher, a bottom line 1 wide ends a
      // pixel further right.
      if (side == ftLeft && lw == 2) --y0;
      if (side == ftBottom && lw == 1) ++x1;
      // Odd widths are moved to pixel centres by the canvas; even ones lie on the pixel edge
      // across the line and get the 1-pixel pen's half-pixel shift along it here.
      const double along = lw % 2 == 0 ? 0.5 : 0;
      if (vertical) canvas.Line(PointD{double(x0), y0 + along}, PointD{double(x1), y1 + along});
      else canvas.Line(PointD{x0 + along, double(y0)}, PointD{x1 + along, double(y1)});
      break;
    }
    case fsAltDot:
    case fsSquare: {
      pen.width = double(lw);
      pen.style = ToPenStyle(line.GetStyle());
      // AltDot gets round caps, so its dots come out round; Square keeps flat ones.
      pen.cap = line.GetStyle() == fsAltDot ? LineCap::Round : LineCap::Flat;
      canvas.SetPen(pen);
      canvas.Line(P(x0, y0), P(x1, y1));
      break;
    }
  }
}

void TqpxView::DrawBorder(Canvas& canvas) {
  canvas.Save();
  if (frame_.GetDropShadow()) {
    // Shadow strips go on the right, from Y+sw down, and along the bottom, from X+sh across to
    // X1+sh; each is skipped when its extent is empty.
    const long sw = RoundHalfEven(frame_.GetShadowWidth() * ScaleX);
    const long sh = RoundHalfEven(frame_.GetShadowWidth() * ScaleY);
    if (sw > 0 && Y1 > Y + sw) canvas.FillRect(R(X1, Y + sw, X1 + sw, Y1), frame_.GetShadowColor());
    if (sh > 0 && X1 + sh > X + sh) canvas.FillRect(R(X + sh, Y1, X1 + sh, Y1 + sh), frame_.GetShadowColor());
  }
  const TqpxFrameTypes typ = frame_.GetTyp();
  // Each side is drawn only when present in the frame types; a side's joined flags are whether the
  // two sides it meets are drawn.
  if (!typ.Empty() && !IsTransparent(frame_.GetColor()) && frame_.GetWidth() != 0) {
    const bool l = typ.Contains(ftLeft), r = typ.Contains(ftRight), t = typ.Contains(ftTop),
               b = typ.Contains(ftBottom);
    if (l) DrawFrameLine(canvas, frame_.LeftLine(), ftLeft, X, Y, X, Y1, t, b);
    if (r) DrawFrameLine(canvas, frame_.RightLine(), ftRight, X1, Y, X1, Y1, t, b);
    if (t) DrawFrameLine(canvas, frame_.TopLine(), ftTop, X, Y, X1, Y, l, r);
    if (b) DrawFrameLine(canvas, frame_.BottomLine(), ftBottom, X, Y1, X1, Y1, l, r);
  }
  canvas.Restore();
}

void TqpxView::DrawDesignCorners(Canvas& canvas) {
  if (!IsDesigning()) return;
  // Corners are skipped on components inside a TqpxDataPage and when all four frame sides already
  // outline the box.
  if (TqpxComponent* p = GetParent(); p && p->ClassName() == "TqpxDataPage") return;
  const TqpxFrameTypes typ = frame_.GetTyp();
  if (typ.Contains(ftLeft) && typ.Contains(ftRight) && typ.Contains(ftTop) && typ.Contains(ftBottom)) return;
  canvas.Save();
  Pen pen;
  pen.color = clBlack;
  pen.width = 1;
  pen.cap = LineCap::Flat;
  canvas.SetPen(pen);
  // A 3-pixel stroke along one edge and a 4-pixel stroke along the other at each corner.
  canvas.Line(P(X, Y), P(X, Y + 3));
  canvas.Line(P(X, Y), P(X + 4, Y));
  canvas.Line(P(X1, Y), P(X1, Y + 3));
  canvas.Line(P(X1 - 3, Y), P(X1 + 1, Y));
  canvas.Line(P(X, Y1 - 3), P(X, Y1));
  canvas.Line(P(X, Y1), P(X + 4, Y1));
  canvas.Line(P(X1, Y1 - 3), P(X1, Y1));
  canvas.Line(P(X1 - 3, Y1), P(X1 + 1, Y1));
  canvas.Restore();
}

// Corners are drawn before the border, so a partial frame covers them where they overlap.
void TqpxView::Draw(Canvas& canvas, long double scaleX, long double scaleY, long double offsetX, long double offsetY) {
  PrepareDrawMetrics(canvas, scaleX, scaleY, offsetX, offsetY);
  DrawFill(canvas);
  DrawDesignCorners(canvas);
  DrawBorder(canvas);
}

void TqpxView::DrawHighlight(Canvas& canvas, long double scaleX, long double scaleY, long double offsetX,
                             long double offsetY, Color) {
  PrepareDrawMetrics(canvas, scaleX, scaleY, offsetX, offsetY);
  // The selection tint covers the whole box at half opacity; the Color parameter is not used.
  canvas.FillRect(R(X, Y, X1, Y1), RGBColor(166, 202, 240), 0.5);
  if (IsDesigning()) {
    // The designer square in the top-right corner is at most 12 pixels, limited to the smaller
    // side; a negative size draws none.
    const long side = std::min(DX, DY) < 0 ? 0 : std::min<long>(std::min(DX, DY), 12);
    if (side > 0) {
      canvas.Save();
      canvas.FillRect(R(X1 - side, Y, X1, Y + side), clWhite);
      Pen pen;
      pen.color = clGray;
      pen.style = PenStyle::Dot;
      pen.cap = LineCap::Flat;
      canvas.SetPen(pen);
      canvas.SetBrush(Brush{clWhite, BrushStyle::Clear});
      canvas.Rectangle(R(X1 - side, Y, X1, Y + side));
      canvas.Restore();
    }
  }
}

// ---- printing ---------------------------------------------------------------------------------------

void TqpxView::BeforePrint() {
  // BeforePrint, GetData and AfterPrint must run in that order: GetData overwrites the tag and
  // hyperlink value with expanded text, and AfterPrint restores the saved bracketed form for the
  // next record.
  TqpxReportComponent::BeforePrint();
  savedTag_ = tagStr_;
  savedHyperlinkValue_ = hyperlink_.Value;
}

// Empty parts are dropped, e.g. "a;;b;" with ";" gives {"a","b"}. Text without the separator, or
// an empty separator, comes back whole as one part, even when the text is empty.
std::vector<std::string> SplitAtSeparator(const std::string& text, const std::string& separator) {
  if (separator.empty() || text.find(separator) == std::string::npos) return {text};
  std::vector<std::string> parts;
  std::size_t pos = 0;
  for (;;) {
    std::size_t next = text.find(separator, pos);
    std::string part = text.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
    if (!part.empty()) parts.push_back(std::move(part));
    if (next == std::string::npos) break;
    pos = next + separator.size();
  }
  return parts;
}

std::string ExpandVariables(const std::string& text, TqpxReport& report) {
  std::string s = text;
  std::size_t pos = 0;
  while ((pos = s.find('[', pos)) != std::string::npos) {
    // Brackets nest: in "x[a[b]]" the whole "a[b]" goes to Calc once. An unmatched '[' stops
    // expansion there.
    int depth = 0;
    std::size_t end = pos;
    for (; end < s.size(); ++end) {
      if (s[end] == '[') ++depth;
      else if (s[end] == ']' && --depth == 0) break;
    }
    if (end >= s.size()) break;  // no matching bracket: the rest stays as it is
    const std::string value = report.Calc(s.substr(pos + 1, end - pos - 1)).ToString();
    s.replace(pos, end - pos + 1, value);
    pos += value.size();  // scanning goes on after the inserted text
  }
  return s;
}

void TqpxHyperlink::AssignVariables(TqpxReport& report) const {
  TqpxVariables& vars = report.Variables();
  // Only variables that already exist are set; unknown names are skipped silently.
  auto set = [&vars](const std::string& name, const std::string& v) {
    if (vars.IndexOf(name) >= 0) vars.Set(name, qpx::Value(v));
  };
  if (ValuesSeparator.empty() || ReportVariable.find(ValuesSeparator) == std::string::npos) {
    set(ReportVariable, Value);
    return;
  }
  const std::vector<std::string> names = SplitAtSeparator(ReportVariable, ValuesSeparator);
  const std::vector<std::string> values = SplitAtSeparator(Value, ValuesSeparator);
  // Names and values pair by index, and extra names reuse the last value: names "A;B;C" with value
  // "1;2" give A=1, B=2, C=2. When the value has no non-empty parts, every name gets the value
  // whole.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (values.empty()) set(names[i], Value);
    else set(names[i], values[std::min(i, values.size() - 1)]);
  }
}

void TqpxView::GetData() {
  TqpxReport* report = Report();
  if (!report) return;
  // Expansion changes the live fields; AfterPrint puts the saved text back.
  if (tagStr_.find('[') != std::string::npos) tagStr_ = ExpandVariables(tagStr_, *report);
  const std::string& sep = hyperlink_.ValuesSeparator;
  // With the separator present, each part is expanded alone and rejoined with the separator; empty
  // parts vanish because SplitAtSeparator drops them.
  auto eachPart = [&sep](const std::string& text, auto&& fn) {
    if (!sep.empty() && text.find(sep) != std::string::npos) {
      std::string joined;
      bool first = true;
      for (const std::string& part : SplitAtSeparator(text, sep)) {
        if (!first) joined += sep;
        joined += fn(part);
        first = false;
      }
      return joined;
    }
    return fn(text);
  };
  if (hyperlink_.Value.find('[') != std::string::npos)
    hyperlink_.Value =
        eachPart(hyperlink_.Value, [report](const std::string& p) { return ExpandVariables(p, *report); });
  // An expression, when set, replaces whatever value the expansion above produced.
  if (!hyperlink_.Expression.empty()) {
    const bool quote = hyperlink_.Kind != hkURL;
    const bool pascal = report->ScriptLanguage == "PascalScript";
    hyperlink_.Value = eachPart(hyperlink_.Expression, [&](const std::string& expr) {
      qpx::Value v = report->Calc(expr);
      std::string text = v.ToString();
      // Only string results for page and anchor links are quoted; URLs and non-string values pass
      // through as text.
      if (!quote || !v.IsString()) return text;
      // Values handed to a script are quoted in the script's own syntax.
      std::string q;
      if (pascal) {
        q = "'";
        // Pascal doubles single quotes, e.g. O'Neil becomes 'O''Neil'; other languages use a
        // backslash before each double quote.
        for (char c : text) q += c == '\'' ? std::string("''") : std::string(1, c);
        q += "'";
      } else {
        q = "\"";
        for (char c : text) q += c == '"' ? std::string("\\\"") : std::string(1, c);
        q += "\"";
      }
      return q;
    });
  }
}

void TqpxView::AfterPrint() {
  TqpxReportComponent::AfterPrint();
  tagStr_ = savedTag_;
  hyperlink_.Value = savedHyperlinkValue_;
}

void TqpxView::MirrorContent(TqpxMirrorControlModes modes) {
  // RTL mirrors the frame sides horizontally and BTT mirrors them vertically.
  frame_.Mirror(modes.Contains(mcmRTLAppearance), modes.Contains(mcmBTTAppearance));
}

std::string TqpxView::Diff(const TqpxComponent& otherC) const {
  std::string s = TqpxReportComponent::Diff(otherC);
  // Only base-class differences are reported when the other component is not a view.
  auto* o = meta::FastCast<const TqpxView>(&otherC);
  if (!o) return s;
  if (align_ != o->align_) AppendDiffAttr(s, "Align", std::to_string(static_cast<int>(align_)));
  s += frame_.Diff(o->frame_);
  if (cursor_ != o->cursor_) AppendDiffAttr(s, "Cursor", std::to_string(cursor_));
  if (visibility_ != o->visibility_) AppendDiffAttr(s, "Visibility", std::to_string(visibility_.Mask()));
  if (tagStr_ != o->tagStr_) AppendDiffAttr(s, "TagStr", EscapeXMLValue(tagStr_));
  if (fill_->Kind() != o->fill_->Kind()) AppendDiffAttr(s, "FillType", std::to_string(static_cast<int>(fill_->Kind())));
  // The fill's own Diff is appended even when the fill kinds differ.
  s += fill_->Diff(o->fill_.get());
  s += hyperlink_.Diff(o->hyperlink_);
  if (GetEditable() != o->GetEditable()) AppendDiffAttr(s, "Editable", std::to_string(GetEditable().Mask()));
  return s;
}

}  // namespace qpx
