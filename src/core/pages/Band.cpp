// Bands: child chains, fill memos, hit tests, design-time drawing; data bands and subreports.
#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_set>

#include "core/data/DataSet.h"
#include "core/pages/Page.h"
#include "core/report/Report.h"
#include "core/views/GeometryLimits.h"
#include "meta/ClassInfo.h"
#include "meta/Value.h"
#include "platform/Texts.h"
#include "platform/fonts/FontService.h"
#include "xml/XML.h"

namespace qpx {

namespace {

// Builds a RectD from whole-pixel corners (left, top, right, bottom), so the caption code can pass
// rounded device positions straight to the canvas.
RectD R(long x0, long y0, long x1, long y1) { return RectD{double(x0), double(y0), double(x1), double(y1)}; }

// Each kind's title when the string table has none.
const char* DefaultTitle(std::string_view bandName) {
  static const std::pair<const char*, const char*> titles[] = {
      {"ReportTitle", "Report Title"},     {"ReportSummary", "Report Summary"}, {"PageHeader", "Page Header"},
      {"PageFooter", "Page Footer"},       {"Header", "Header"},                {"Footer", "Footer"},
      {"MasterData", "Master Data"},       {"DetailData", "Detail Data"},       {"SubdetailData", "Subdetail Data"},
      {"Data4", "Data 4"},                 {"Data5", "Data 5"},                 {"Data6", "Data 6"},
      {"GroupHeader", "Group Header"},     {"GroupFooter", "Group Footer"},     {"Child", "Child"},
      {"ColumnHeader", "Column Header"},   {"ColumnFooter", "Column Footer"},   {"Overlay", "Overlay"},
      {"Null", "Null"},
  };
  // Linear search by exact match on the BandName form, so the key is "MasterData", not the class
  // name.
  for (auto& [n, t] : titles)
    if (bandName == n) return t;
  // Any name missing from the table gets this generic title.
  return "Band";
}

}  // namespace

// ---- caption text -----------------------------------------------------------------------------------

double DrawCaptionText(Canvas& canvas, const std::string& text, double x, double y, double points, long double scale,
                       bool bold, Color color, bool measureOnly) {
  // Converts points to device pixels at 96 per 72, times the zoom. For example, 8 pt at scale 1 is
  // 10.67, which rounds to 11 px. The floor of 1 keeps very small zooms at a usable size: 8 pt at
  // scale 0.05 gives 0.53, which would round to 0.
  const int px = std::max(1, static_cast<int>(RoundHalfEven(points * 96.0L / 72.0L * scale)));
  const FontInstance& font = FontInstance::Get("Tahoma", bold, false, px);
  GlyphRun run;
  run.face = FontFace{font.Match().file, font.Match().faceIndex};
  run.size = px;
  run.color = color;
  // Style flag for when the matched face has no real bold and boldness must be synthesised.
  if (bold && font.Match().syntheticBold) run.style |= kGlyphBold;
  // y is the top of the text; glyphs sit on a baseline one ascent lower.
  const double baseline = y + font.Ascent();
  // The pen is kept in 1/65536-pixel units, the unit of the advances returned by Map, and is
  // converted to pixels only where a position is needed.
  std::int64_t pen = 0;
  // Glyphs that come from fallback faces are collected as separate one-glyph runs, because a run
  // carries a single face.
  std::vector<GlyphRun> others;
  for (std::size_t i = 0; i < text.size();) {
    // The captions are names and titles: decode UTF-8 minimally.
    unsigned char c0 = static_cast<unsigned char>(text[i]);
    char32_t cp = c0;
    std::size_t len = 1;
    // Each branch checks that its continuation bytes exist. A lead byte cut off at the end of the
    // string falls through and is mapped as a single code point of its own value.
    if (c0 >= 0xF0 && i + 3 < text.size()) {
      cp = ((c0 & 0x07) << 18) | ((text[i + 1] & 0x3F) << 12) | ((text[i + 2] & 0x3F) << 6) | (text[i + 3] & 0x3F);
      len = 4;
    } else if (c0 >= 0xE0 && i + 2 < text.size()) {
      cp = ((c0 & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
      len = 3;
    } else if (c0 >= 0xC0 && i + 1 < text.size()) {
      // For example, "é" is 0xC3 0xA9: (0x03 << 6) | 0x29 = 233, which is U+00E9.
      cp = ((c0 & 0x1F) << 6) | (text[i + 1] & 0x3F);
      len = 2;
    }
    i += len;
    // Slot 0 is the requested face; any other slot names a fallback face of the same instance.
    GlyphRef g = font.Map(cp);
    const double gx = x + pen / 65536.0;
    // Glyph 0 draws nothing, but the pen still moves on by its advance below.
    if (g.glyph != 0) {
      if (g.slot == 0) {
        run.glyphs.push_back(Glyph{g.glyph, gx, baseline});
      } else {
        const LoadedFont& f = font.Face(g.slot);
        // Copies the main run so the fallback glyph keeps its size, colour and style flags.
        GlyphRun o = run;
        o.face = FontFace{f.File(), f.FaceIndex()};
        o.glyphs = {Glyph{g.glyph, gx, baseline}};
        others.push_back(std::move(o));
      }
    }
    pen += g.advance;
  }
  // The returned width covers every character, including fallback and missing glyphs.
  run.advance = pen / 65536.0;
  // With measureOnly nothing is drawn and only the width comes back; Draw uses this to right-align
  // the data-set text.
  if (!measureOnly) {
    if (!run.glyphs.empty()) canvas.DrawGlyphs(run);
    for (const GlyphRun& o : others) canvas.DrawGlyphs(o);
  }
  return run.advance;
}

// ---- TqpxBand ---------------------------------------------------------------------------------------

TqpxBand::TqpxBand() : fill_(std::make_unique<TqpxBrushFill>()) { componentStyle_.Include(csAcceptsQpxComponents); }

// Each setter checks the value before the base class stores it. Code below that must place a band
// directly, without that check, calls TqpxComponent::SetLeft or SetTop instead.
void TqpxBand::SetLeft(long double v) { TqpxReportComponent::SetLeft(CheckedComponentUnits(*this, v)); }
void TqpxBand::SetTop(long double v) { TqpxReportComponent::SetTop(CheckedComponentUnits(*this, v)); }
void TqpxBand::SetWidth(long double v) { TqpxReportComponent::SetWidth(CheckedComponentUnits(*this, v)); }
void TqpxBand::SetHeight(long double v) { TqpxReportComponent::SetHeight(CheckedComponentUnits(*this, v)); }

TqpxBand::~TqpxBand() = default;

TqpxChild* TqpxBand::GetChild() const noexcept { return child_.As<TqpxChild>(); }

void TqpxBand::SetChild(TqpxChild* child) {
  // Walk the new child's chain; meeting this band (or any loop already there) closes a circle.
  std::unordered_set<const TqpxBand*> seen;
  // For example, with A→B→C, calling C.SetChild(A) walks A, B, then C, meets this band and throws
  // before anything changes.
  for (const TqpxBand* b = child; b; b = b->GetChild()) {
    // insert reports false when b was already visited, which means the chain loops.
    if (b == this || !seen.insert(b).second)
      throw ECircularChildReference("clCirRefNotAllow",
                                    Tr("clCirRefNotAllow", "Circular child reference is not allowed"));
  }
  // Reached only when the walk ended at a null link. Passing null walks nothing and clears the
  // child.
  child_ = ObjectRef(child);
}

// Each erase removes only the first occurrence, wherever it is. For example, "TqpxNullBand" gives
// "NullBand", then "Null", which matches the "Null" table entry.
std::string TqpxBand::BandName() const {
  std::string n(ClassName());
  if (auto p = n.find("Tqpx"); p != std::string::npos) n.erase(p, 4);
  if (auto p = n.find("Band"); p != std::string::npos) n.erase(p, 4);
  return n;
}

std::string TqpxBand::BandTitle() const {
  const std::string n = BandName();
  // The name is both the string-table key and the source of the fallback title.
  return Tr(n, DefaultTitle(n));
}

bool TqpxBand::IsPageWideBand() const {
  switch (BandNumber()) {
    case 0:   // report title
    case 1:   // report summary
    case 2:   // page header
    case 3:   // page footer
    case 17:  // overlay
      return true;
    // The null band's number, -1, lands here, so IsNullBand decides.
    default: return IsNullBand();
  }
}

// A null parent, or any parent that is not a page, is refused.
bool TqpxBand::IsAcceptAsChild(TqpxComponent* parent) { return parent && parent->AsPage() != nullptr; }

TqpxComponent* TqpxBand::CreateFillMemo() {
  // Null bands never carry a fill memo.
  if (IsNullBand()) return nullptr;
  // Nothing visible to carry, so nothing is made. An existing memo is left as it is, not removed.
  if (fill_->IsDefault() && frame_.GetTyp().Empty()) return nullptr;
  // An existing memo is reused and refreshed below, so repeated calls follow changes to the band's
  // size, fill and frame.
  auto* memo = dynamic_cast<TqpxView*>(FillMemo());
  if (!memo) {
    // The registry returns ownership. If the object is not a view, obj destroys it when the method
    // returns.
    std::unique_ptr<Object> obj = Registry().Create("TqpxMemoView");
    auto* view = dynamic_cast<TqpxView*>(obj.get());
    if (!view) return nullptr;  // no text object class in this build
    // Ownership moves to the band's child list, which InsertChild takes as a new unique_ptr;
    // fillMemo_ only refers to it.
    obj.release();
    InsertChild(std::unique_ptr<TqpxComponent>(view));
    memo = view;
    fillMemo_ = ObjectRef(memo);
  }
  memo->SetAlign(baHidden);
  memo->SetFill(*fill_);
  memo->SetFrame(frame_);
  // The memo covers the band minus its gaps. For example, width 100 with Left 2 and Right 3 gives
  // 95, placed at left 2.
  memo->SetWidth(GetWidth() - fillGap_.Left - fillGap_.Right);
  memo->SetHeight(GetHeight() - fillGap_.Top - fillGap_.Bottom);
  memo->SetLeft(fillGap_.Left);
  memo->SetTop(fillGap_.Top);
  // Index 0 places the memo before all of the band's other objects.
  MoveChild(memo, 0);
  return memo;
}

void TqpxBand::DisposeFillMemo() {
  if (TqpxComponent* m = FillMemo()) DeleteChild(m);
  // Cleared even when no memo existed, so FillMemo is null afterwards.
  fillMemo_ = ObjectRef();
}

bool TqpxBand::IsContain(long double x, long double y) {
  // Tolerance around the band: 2 units on the right and 1 below (plus the extra 1 in the test),
  // and the caption strip on the side the strip occupies.
  long double left = 0, top = 0, right = 2, bottom = 1;
  if (vertical_) left = bandDesignHeader_;
  else top = bandDesignHeader_;
  // A band of zero size still needs a hittable area. For example, a horizontal band at top 100
  // with height 0 and a 20-unit strip accepts y from 80 to 106.
  if (GetWidth() == 0) {
    left += 4;
    right += 4;
  }
  if (GetHeight() == 0) {
    if (vertical_) top += 4;
    bottom += 4;
  }
  const long double l = AbsLeft(), t = AbsTop();
  return l - left <= x && x <= l + GetWidth() + right && t - top <= y && y <= t + GetHeight() + bottom + 1;
}

TqpxComponent* TqpxBand::GetContainedComponent(long double x, long double y, TqpxComponent* candidate) {
  TqpxComponent* result = nullptr;
  TqpxComponent* parent = GetParent();
  // A vertical band overlaps the horizontal bands, so a point inside the page is searched for
  // among the page's objects rather than taken as this band.
  if (vertical_ && parent && parent->IsContain(x, y)) {
    if (candidate == this) return nullptr;
    // Objects overlapping a vertical band are found by their own position: move the band out of
    // the way during the search.
    const long double saved = GetLeft();
    // Puts Left back through the unchecked base setter when the scope ends, including when the
    // search throws.
    struct Restore {
      TqpxBand* b;
      long double v;
      ~Restore() { b->TqpxComponent::SetLeft(v); }
    } restore{this, saved};
    // Moves this band far to the left so the parent's search no longer finds it under the point.
    TqpxComponent::SetLeft(-10000);
    result = parent->GetContainedComponent(x, y, candidate);
    // Without a candidate, a hit on only the page or a band counts as this vertical band.
    if (result && !candidate && (result->AsPage() || result->IsBand())) result = this;
  } else {
    result = TqpxReportComponent::GetContainedComponent(x, y, candidate);
  }
  // Outside design mode a band is never itself a hit.
  if (result == this && !IsDesigning()) result = nullptr;
  return result;
}

void TqpxBand::Draw(Canvas& canvas, long double scaleX, long double scaleY, long double offsetX, long double offsetY) {
  // Bands draw only in the designer; prepared pages show their fill through the fill memo instead.
  if (!IsDesigning()) return;
  TqpxReportPage* page = dynamic_cast<TqpxReportPage*>(GetParent());
  if (!vertical_) {
    TqpxComponent::SetLeft(0);
    const int n = BandNumber();
    // Bands numbered 4 to 16, from header to column footer, take one column's width on
    // multi-column pages. The page's width in millimetres is scaled by qp01cm into band units.
    if (page && page->GetColumns() > 1 && n >= 4 && n <= 16) SetWidth(page->GetColumnWidth() * qp01cm);
  } else {
    TqpxComponent::SetTop(0);
  }
  // Fill and frame as a view of the band's bounds would draw them.
  TqpxView look;
  look.SetFill(*fill_);
  look.SetFrame(frame_);
  // A temporary view draws the fill and frame. Its Draw also computes the device corners X, Y, X1
  // and Y1 that the strip uses.
  look.SetBounds(AbsLeft(), AbsTop(), GetWidth(), GetHeight());
  look.Draw(canvas, scaleX, scaleY, offsetX, offsetY);

  const long X = look.X, Y = look.Y, X1 = look.X1, Y1 = look.Y1;
  // The strip's thickness in device pixels for each axis.
  const long hx = RoundHalfEven(bandDesignHeader_ * scaleX), hy = RoundHalfEven(bandDesignHeader_ * scaleY);
  canvas.Save();
  Pen grey;
  grey.color = RGBColor(128, 128, 128);
  grey.width = 1;
  grey.cap = LineCap::Flat;
  const Brush clear{clWhite, BrushStyle::Clear};
  const std::string title = BandTitle(), name = GetName();
  if (!vertical_) {
    // Horizontal bands carry the strip above their top edge; the grey outline encloses both the
    // strip and the band.
    if (bandDesignHeader_ != 0) canvas.FillRect(R(X, Y - hy, X1, Y), BandHeaderColor());
    canvas.SetPen(grey);
    canvas.SetBrush(clear);
    canvas.Rectangle(R(X, Y - hy, X1, Y1));
    if (bandDesignHeader_ != 0) {
      // The clip keeps long captions inside the strip.
      canvas.PushClip(R(X, Y - hy, X1, Y));
      double tx = X + 6, ty = Y - hy + 2;
      // The bold title, then ": name" in regular weight placed right after it by the returned
      // width, for example "Master Data: MasterData1".
      tx += DrawCaptionText(canvas, title, tx, ty, 8, scaleY, true, clBlack);
      DrawCaptionText(canvas, ": " + name, tx, ty, 8, scaleY, false, clBlack);
      std::string right = CaptionRightText();
      if (!right.empty()) {
        // Measured first, so the text can end 3 pixels inside the strip's right edge.
        double w = DrawCaptionText(canvas, right, 0, 0, 8, scaleY, false, clBlack, true);
        DrawCaptionText(canvas, right, X1 - 3 - w, Y - hy + 3, 8, scaleY, false, clBlack);
      }
      canvas.PopClip();
    }
  } else {
    // Vertical bands carry the strip along their left edge instead.
    if (bandDesignHeader_ != 0) canvas.FillRect(R(X - hx, Y, X, Y1), BandHeaderColor());
    canvas.SetPen(grey);
    canvas.SetBrush(clear);
    canvas.Rectangle(R(X - hx, Y, X1, Y1));
    if (bandDesignHeader_ != 0) {
      canvas.PushClip(R(X - hx, Y, X, Y1));
      canvas.Save();
      // The origin moves to the strip's lower end and the canvas is rotated, so the caption runs
      // along the strip, name first and title after.
      canvas.Translate(double(X - hx + 2), double(Y1 - 6));
      canvas.Rotate(90);
      double tx = 0;
      tx += DrawCaptionText(canvas, name, tx, 0, 8, scaleX, false, clBlack);
      DrawCaptionText(canvas, " " + title + ":", tx, 0, 8, scaleX, true, clBlack);
      canvas.Restore();
      canvas.PopClip();
    }
  }
  canvas.Restore();
  // Drawn after the state is restored; subclasses add things such as column outlines.
  DrawExtras(canvas, scaleX, scaleY, offsetX, offsetY);
}

// ---- data bands -------------------------------------------------------------------------------------

TqpxDataSet* TqpxDataBand::GetDataSet() const noexcept { return dataSet_.As<TqpxDataSet>(); }

void TqpxDataBand::SetDataSet(TqpxDataSet* ds) {
  dataSet_ = ObjectRef(ds);
  // The name follows the data set; clearing the data set also clears the name.
  dataSetName_ = ds ? ds->GetUserName() : std::string();
}

void TqpxDataBand::SetDataSetName(const std::string& name) {
  dataSetName_ = name;
  TqpxReport* r = Report();
  // The current data set is read before the reference is replaced and handed to FindDataSet.
  // Without a report the name is kept and the reference cleared.
  dataSet_ = ObjectRef(r ? r->FindDataSet(GetDataSet(), name) : nullptr);
}

void TqpxDataBand::SetCurColumn(int n) {
  // For example, with Columns 3, asking for column 4 wraps to column 1.
  if (n > Columns) n = 1;
  curColumn_ = n;
  // MaxY restarts whenever the band returns to the first column.
  if (n == 1) MaxY = 0;
  // Left is placed without the unit check. For example, width 200 and gap 20 put column 3 at 440.
  TqpxComponent::SetLeft((ColumnWidth + ColumnGap) * (n - 1));
}

std::string TqpxDataBand::CaptionRightText() const {
  // Vertical bands show no right-hand text.
  if (GetVertical()) return {};
  if (TqpxDataSet* ds = GetDataSet()) {
    TqpxReport* r = Report();
    // Prefers the report's alias for the linked data set; without a report the data set's own user
    // name is shown.
    return r ? r->GetAlias(ds) : ds->GetUserName();
  }
  if (!dataSetName_.empty()) return dataSetName_;
  // With no data set at all, a nonzero row count is shown instead; otherwise the text is empty.
  return rowCount_ != 0 ? std::to_string(rowCount_) : std::string();
}

void TqpxDataBand::DrawExtras(Canvas& canvas, long double scaleX, long double scaleY, long double offsetX,
                              long double offsetY) {
  // One column, or a vertical band, needs no column outlines.
  if (Columns <= 1 || GetVertical()) return;
  canvas.Save();
  Pen dotted;
  dotted.color = clBlack;
  dotted.style = PenStyle::Dot;
  dotted.cap = LineCap::Flat;
  canvas.SetPen(dotted);
  canvas.SetBrush(Brush{clWhite, BrushStyle::Clear});
  const long double top = AbsTop(), bottom = AbsTop() + GetHeight();
  // Only the columns that can show: the rest lie past the surface's edge, and there are no more
  // places for them than pixels across it (a template may ask for 2^31 columns).
  const long double step = ColumnWidth + ColumnGap;
  // Used when the surface reports no width.
  const long edge = canvas.DeviceWidth() > 0 ? static_cast<long>(canvas.DeviceWidth()) : 100000;
  for (long i = 0; i < Columns && i <= 2 * edge + 2; ++i) {
    const long double l = AbsLeft() + step * i;
    const long x0 = RoundHalfEven(offsetX + scaleX * l), x1 = RoundHalfEven(offsetX + scaleX * (l + ColumnWidth));
    // After the first column, drawing stops once the columns collapse to one pixel position or
    // fall beyond the visible side. For example, device width 800, scale 1, offset 0 and step 250
    // draw columns at 0, 250, 500 and 750, then stop at 1000.
    if (i > 0 && (step * scaleX == 0 || (step * scaleX > 0 && std::min(x0, x1) > edge) ||
                  (step * scaleX < 0 && std::max(x0, x1) < 0)))
      break;
    // Each outline spans the band's full height over one column's width.
    canvas.Rectangle(R(x0, RoundHalfEven(offsetY + scaleY * top), x1, RoundHalfEven(offsetY + scaleY * bottom)));
  }
  canvas.Restore();
}

std::string TqpxGroupHeader::Diff(const TqpxComponent& other) const {
  std::string s = TqpxBand::Diff(other);
  // The attribute is escaped for XML and written only while DrillDown is set.
  if (DrillDown) s += " DrillName=\"" + EscapeXMLValue(DrillName) + "\"";
  return s;
}

// ---- subreport --------------------------------------------------------------------------------------

TqpxSubreport::TqpxSubreport() {
  // Hidden in preview, framed on all four sides, in an 8 pt font on grey.
  componentStyle_.Exclude(csPreviewVisible);
  Frame().SetTyp(TqpxFrameTypes{ftLeft, ftRight, ftTop, ftBottom});
  FontData f = Font().Data();
  f.name = "Tahoma";
  f.size = 8;
  SetFont(f);
  SetColor(RGBColor(192, 192, 192));
}

TqpxSubreport::~TqpxSubreport() {
  // Clears the page's back-reference so it does not point to this object once it is destroyed.
  if (TqpxReportPage* p = GetPage()) p->SetSubReport(nullptr);
}

void TqpxSubreport::SetPage(TqpxReportPage* page) {
  // Setting the same page again keeps its link; only a different previous page is released.
  if (TqpxReportPage* old = GetPage(); old && old != page) old->SetSubReport(nullptr);
  page_ = ObjectRef(page);
  if (page) page->SetSubReport(this);
}

void TqpxSubreport::Draw(Canvas& canvas, long double scaleX, long double scaleY, long double offsetX,
                         long double offsetY) {
  TqpxView::Draw(canvas, scaleX, scaleY, offsetX, offsetY);
  // X and Y are the device position set by TqpxView::Draw. The name is inset by 2 units, scaled.
  if (IsDesigning()) DrawCaptionText(canvas, GetName(), X + 2 * scaleX, Y + 2 * scaleY, 8, scaleY, false, clBlack);
}

// ---- a page as the designer shows it -----------------------------------------------------------------

void DrawDesignPage(Canvas& canvas, TqpxReportPage& page, long double scale) {
  // Device offset of the printable area: the margins in millimetres, converted by qp01cm and the
  // scale.
  const long double ox = page.GetLeftMargin() * qp01cm * scale, oy = page.GetTopMargin() * qp01cm * scale;
  page.Draw(canvas, scale, scale, 0, 0);
  // Margins as a light outline of the printable area.
  canvas.Save();
  Pen margin;
  margin.color = RGBColor(192, 192, 192);
  margin.style = PenStyle::Dot;
  margin.cap = LineCap::Flat;
  canvas.SetPen(margin);
  canvas.SetBrush(Brush{clWhite, BrushStyle::Clear});
  // Dotted outline from the top-left margin corner to the page size minus the right and bottom
  // margins.
  canvas.Rectangle(RectD{double(RoundHalfEven(ox)), double(RoundHalfEven(oy)),
                         double(RoundHalfEven(page.GetWidth() * scale - page.GetRightMargin() * qp01cm * scale)),
                         double(RoundHalfEven(page.GetHeight() * scale - page.GetBottomMargin() * qp01cm * scale))});
  canvas.Restore();
  // Templates do not carry the caption strips; give horizontal bands the designer's strip where
  // there is room above them (up to the previous band's bottom), and take it back afterwards.
  constexpr long double kStrip = 20;
  std::vector<std::pair<TqpxBand*, long double>> strips;
  for (TqpxComponent* c : page.Objects()) {
    auto* b = dynamic_cast<TqpxBand*>(c);
    if (!b || b->GetVertical() || b->IsNullBand() || b->GetBandDesignHeader() != 0) continue;
    // Room starts as the gap to the page top. A band that starts above b limits the room to the
    // gap between them, or to 0 if it reaches past b's top. For example, a band at 0 with height
    // 30 and b at 40 give a 10-unit strip.
    long double room = b->GetTop();
    for (TqpxComponent* o : page.Objects()) {
      auto* a = dynamic_cast<TqpxBand*>(o);
      if (!a || a == b || a->GetVertical()) continue;
      const long double bottom = a->GetTop() + a->GetHeight();
      if (a->GetTop() < b->GetTop() && bottom <= b->GetTop()) room = std::min(room, b->GetTop() - bottom);
      else if (a->GetTop() < b->GetTop()) room = 0;
    }
    const long double h = std::min(kStrip, room);
    // Only bands that actually receive a strip are recorded, so only those are reset afterwards.
    if (h <= 0) continue;
    strips.emplace_back(b, b->GetBandDesignHeader());
    b->SetBandDesignHeader(h);
  }
  // Marks the whole tree as designing, so band drawing, captions and hit tests run in design mode.
  std::function<void(TqpxComponent*)> designing = [&](TqpxComponent* c) {
    c->SetIsDesigning(true);
    for (TqpxComponent* ch : c->Objects()) designing(ch);
  };
  for (TqpxComponent* c : page.Objects()) designing(c);
  // Iterates over a copy of the child list, so changes made while drawing do not disturb the loop.
  for (TqpxComponent* c : page.Objects().ToVector()) {
    auto* rc = dynamic_cast<TqpxReportComponent*>(c);
    if (!rc) continue;
    rc->DrawWithChilds(canvas, scale, scale, ox, oy, false, true, clTransparent);
  }
  for (TqpxComponent* c : page.Objects()) {
    // Clears the design flag on every object again once drawing is done.
    std::function<void(TqpxComponent*)> undo = [&](TqpxComponent* x) {
      x->SetIsDesigning(false);
      for (TqpxComponent* ch : x->Objects()) undo(ch);
    };
    undo(c);
  }
  // Gives each band back the strip height it had before.
  for (auto& [b, h] : strips) b->SetBandDesignHeader(h);
}

}  // namespace qpx
