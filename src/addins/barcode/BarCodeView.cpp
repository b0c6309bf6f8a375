/*
 * A report view that lays out and draws a barcode through its encoder object barcode_. Layout
 * copies the view's settings into the encoder, checks type, rotation and zoom, and measures the
 * symbol plus room for outside digits. It then either sizes the object from the zoom or derives
 * the zoom from the current size. Draw runs Layout first, then paints bars and bearers, or red
 * wrapped text from errorText_. GetData fills text_ from data and turns encoding failures into
 * engine warnings. GetVectorGraphic sets exportExpansion_, which GetExportBounds reads afterwards.
 */
#include "addins/barcode/BarCodeView.h"

#include <algorithm>
#include <cmath>

#include "addins/barcode/BarcodeText.h"
#include "core/data/DataSet.h"
#include "core/report/Engine.h"
#include "core/report/Report.h"
#include "meta/Value.h"
#include "platform/CairoCanvas.h"
#include "resources/Resources.h"

namespace qpx {

namespace {

// Room (module units) for the digits EAN-13 and UPC print outside the bars.
void OutsideDigits(TqpxBarcodeType t, long double& before, long double& after) {
  // EAN-13 and UPC-A reserve 8 modules before the bars, and UPC-A, UPC-E0 and UPC-E1 reserve 9
  // after. So UPC-A adds 17 in all, EAN-13 adds 8, and other types add nothing.
  before = (t == bcCodeEAN13 || t == bcCodeUPC_A) ? 8 : 0;
  after = (t == bcCodeUPC_A || t == bcCodeUPC_E0 || t == bcCodeUPC_E1) ? 9 : 0;
}

}  // namespace

// Defaults are 9-point Arial, the largest size HandleFontChange and ConfigureEncoder allow, and a
// 100 by 50 box.
TqpxBarCodeView::TqpxBarCodeView() {
  FontData f;
  f.name = "Arial";
  f.size = 9;
  SetFont(f);
  SetWidth(100);
  SetHeight(50);
}

std::string TqpxBarCodeView::GetDescription() { return qpxResources().Get("obBarC"); }

// Marks the next Layout so that, if the current text fails to encode under the new type, it is
// replaced by that type's sample text.
void TqpxBarCodeView::ChangeBarTypeByUser(TqpxBarcodeType v) {
  barType_ = v;
  firstTryAfterTypeChange_ = true;
}

// Right and centre aligned objects run Layout at once, so the size change from the new text is
// applied now. Other alignments wait for the next Layout.
void TqpxBarCodeView::SetText(const std::string& v) {
  text_ = v;
  if (GetAlign() == baRight || GetAlign() == baCenter) {
    long double a, b;
    Layout(a, b);
  }
}

void TqpxBarCodeView::HandleFontChange() {
  // Larger texts would not fit under the bars.
  if (Font().GetSize() > 9) Font().SetSize(9);
  // The cap is applied before the base handler runs, so the base handler sees the capped size.
  TqpxView::HandleFontChange();
}

// Layout substitutes these texts after a type change when the old text does not encode. Unlisted
// types get eight digits.
std::string TqpxBarCodeView::SampleText(TqpxBarcodeType t) {
  switch (t) {
    case bcCode_ITF_14: return "12345678912345";
    case bcCodeUSPSIntelligentMail: return "12345678901234567890";
    case bcGS1Code128: return "(01)12345678901234";
    case bcPharmacode: return "123456";
    case bcDeutsche_Post_Identcode: return "01234567890";
    case bcDeutsche_Post_Leitcode: return "0123456789012";
    default: return "12345678";
  }
}

// Copies the view's settings into the encoder. The font is capped at 9 points whatever the view's
// own font is.
void TqpxBarCodeView::ConfigureEncoder() {
  barcode_.SetAngle(rotation_);
  FontData f = Font().Data();
  f.size = std::min(f.size, 9);
  barcode_.Font() = f;
  barcode_.SetChecksum(calcCheckSum_);
  barcode_.SetRatio(static_cast<double>(wideBarRatio_));
  // The background starts as white. Any fill other than a solid brush makes it transparent. A
  // solid brush takes the view's colour unless that colour is transparent.
  barcode_.SetColor(clWhite);
  const TqpxCustomFill& fill = Fill();
  if (fill.Kind() != ftBrush || static_cast<const TqpxBrushFill&>(fill).GetStyle() != bsSolid)
    barcode_.SetColor(clTransparent);
  else if (!IsTransparent(GetColor()))
    barcode_.SetColor(GetColor());
  barcode_.SetText(text_);
}

// Clears errorText_ and returns the outside-digit room through the two out parameters. On any
// refusal it leaves a message in errorText_ and returns early, so callers check errorText_ before
// trusting the extras.
void TqpxBarCodeView::Layout(long double& extraStart, long double& extraEnd) {
  errorText_.clear();
  extraStart = extraEnd = 0;
  ConfigureEncoder();
  // The same checks are repeated in GetData. Each stops the layout with a message that Draw then
  // shows in place of the bars.
  if (barType_ < 0 || barType_ >= kBarcodeTypeCount) {
    errorText_ = std::string(barcode_.ClassName()) + ": wrong BarcodeType";
    return;
  }
  if (rotation_ != 0 && rotation_ != 90 && rotation_ != 180 && rotation_ != 270) {
    errorText_ = "Rotation " + std::to_string(rotation_) + " is not allowed: use 0, 90, 180 or 270";
    return;
  }
  if (std::isnan(zoom_) || zoom_ > kMaxZoom) {
    errorText_ = "Zoom must be a number up to 100";
    return;
  }
  // A zoom below 0.0001, including zero or a negative value, becomes 1. NaN and values above
  // kMaxZoom were refused just above.
  if (zoom_ < 0.0001L) zoom_ = 1;
  long double total = 0;
  // At most two tries. The first uses the current text. If it throws right after a type change,
  // the second uses SampleText and turns checksums on for Leitcode. Any other failure ends with
  // the encoder's message.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      barcode_.SetTyp(barType_);
      barcode_.SetText(text_);
      OutsideDigits(barType_, extraStart, extraEnd);
      // total is the symbol length in module units. For example, a UPC-A encoder width of 95 gives
      // 95 + 8 + 9 = 112.
      total = static_cast<long double>(barcode_.Width()) + extraStart + extraEnd;
      break;
    } catch (const EBarcodeError& e) {
      if (firstTryAfterTypeChange_ && attempt == 0) {
        firstTryAfterTypeChange_ = false;
        text_ = SampleText(barType_);
        if (barType_ == bcDeutsche_Post_Leitcode) calcCheckSum_ = true;
        ConfigureEncoder();
        continue;
      }
      errorText_ = e.what();
      firstTryAfterTypeChange_ = false;
      return;
    }
  }
  // Also cleared on success, so the sample substitution can only happen on the first layout after
  // a type change.
  firstTryAfterTypeChange_ = false;
  // At 180 and 270 degrees the symbol starts at the far edge, so the room before and the room
  // after swap places.
  if (rotation_ == 180 || rotation_ == 270) std::swap(extraStart, extraEnd);
  const bool horizontal = Horizontal();
  const long double oldSize = horizontal ? GetWidth() : GetHeight();
  // With autoSize_, the length is total times zoom: 112 at zoom 2 gives 224. Otherwise the zoom
  // comes from the current length: 224 over 112 gives 2. A zero length or zero total leaves
  // nothing to derive a zoom from.
  if (autoSize_) {
    const long double size = total * zoom_;
    horizontal ? SetWidth(size) : SetHeight(size);
  } else if (oldSize > 0 && total > 0) {
    zoom_ = oldSize / total;
  } else {
    errorText_ = "The barcode object has no room for its bars";
    return;
  }
  const long double newSize = horizontal ? GetWidth() : GetHeight();
  // Keeps the right edge (haRight) or the centre (haCenter) in place. Growing from 100 to 224
  // moves the start by -124 for haRight and by -62 for haCenter.
  const long double shift = hAlign_ == haRight ? oldSize - newSize : hAlign_ == haCenter ? (oldSize - newSize) / 2 : 0;
  if (shift != 0) horizontal ? SetLeft(GetLeft() + shift) : SetTop(GetTop() + shift);
}

// Shows errorText_ in red Arial, clipped to the object's box. The pixel size is 8 points at 96 dpi
// times ScaleX, at least 1. For example, ScaleX 1 gives lrint(10.67) = 11.
void TqpxBarCodeView::DrawError(Canvas& canvas) {
  FontData f;
  f.name = "Arial";
  f.color = clRed;
  const int px = std::max(1, static_cast<int>(std::lrint(8 * 96.0 / 72.0 * static_cast<double>(ScaleX))));
  const double left = X + 2, top = Y + 2, right = X1;
  const double lineHeight = barcode::FontCellHeight(f, px);
  const double ascent = barcode::FontAscent(f, px);
  canvas.PushClip(RectD{double(X), double(Y), double(X1), double(Y1)});
  // Word-wrapped; a word longer than a line stands on its own line.
  std::vector<std::string> words;
  // Splits on single spaces and skips the empty pieces that runs of spaces produce.
  for (std::size_t i = 0; i < errorText_.size();) {
    std::size_t j = errorText_.find(' ', i);
    if (j == std::string::npos) j = errorText_.size();
    if (j > i) words.push_back(errorText_.substr(i, j - i));
    i = j + 1;
  }
  std::string line;
  double y = top;
  // Draws the pending line on its baseline (top plus ascent), then moves down one line even when
  // the line was empty.
  auto flush = [&] {
    if (!line.empty()) barcode::DrawText(canvas, line, f, px, 1.0, left, y + ascent, clRed);
    y += lineHeight;
    line.clear();
  };
  for (const std::string& w : words) {
    const std::string candidate = line.empty() ? w : line + " " + w;
    // A line breaks only when it already holds a word. Once the next line would start below Y1,
    // the rest of the text is dropped.
    if (!line.empty() && left + barcode::MeasureText(candidate, f, px) > right) {
      flush();
      if (y > Y1) break;
      line = w;
    } else {
      line = candidate;
    }
  }
  // The last line is drawn only while it still starts inside the box.
  if (y <= Y1) flush();
  canvas.PopClip();
}

// Draws ITF-14 bearer bars, or for other types a thin test line, in the encoder's bar colour.
void TqpxBarCodeView::DrawBearers(Canvas& canvas) {
  const long double scale = ScaleX;
  // Maps a strip, given along and across the symbol, into box coordinates for each rotation. At 90
  // degrees, "along" runs upward from Y + L. Empty or inverted strips are skipped.
  auto band = [&](long along0, long along1, long across0, long across1) {
    // (along, across) measured from the symbol's start and top edge, turned with the symbol.
    const long L = Horizontal() ? DX : DY;
    RectD r;
    switch (rotation_) {
      case 90: r = {double(X + across0), double(Y + L - along1), double(X + across1), double(Y + L - along0)}; break;
      case 180: r = {double(X + L - along1), double(Y1 - across1), double(X + L - along0), double(Y1 - across0)}; break;
      case 270: r = {double(X1 - across1), double(Y + along0), double(X1 - across0), double(Y + along1)}; break;
      default: r = {double(X + along0), double(Y + across0), double(X + along1), double(Y + across1)}; break;
    }
    if (r.right > r.left && r.bottom > r.top) canvas.FillRect(r, barcode_.GetColorBar());
  };
  // L is the symbol's length and A its thickness, in the units PrepareDrawMetrics set up for this
  // draw.
  const long L = Horizontal() ? DX : DY, A = Horizontal() ? DY : DX;
  if (barType_ == bcCode_ITF_14) {
    // d is the bearer thickness: frame width plus 4, scaled. Frame 1 at scale 1 and zoom 2 gives
    // 10. a is the height kept clear for the text: at 9 points it is 4 + 12 = 16 before scaling,
    // and 0 when the text is hidden.
    const long d = RoundHalfEven((Frame().GetWidth() + 4) * scale * zoom_);
    const long a = showText_ ? RoundHalfEven((4 + std::lrint(barcode_.Font().size * 96.0 / 72.0)) * scale * zoom_) : 0;
    // The top and bottom bearers run the full length, with the bottom one just above the text. The
    // side bearers close the box unless testLine_ is set.
    band(0, L, 0, d);
    band(0, L, A - a - d, A - a);
    if (!testLine_) {
      band(0, d, 0, A - a);
      band(L - d, L, 0, A - a);
    }
  } else if (testLine_) {
    band(0, L, 0, RoundHalfEven(2 * scale));
  }
}

void TqpxBarCodeView::Draw(Canvas& canvas, long double scaleX, long double scaleY, long double offsetX,
                           long double offsetY) {
  long double extraStart = 0, extraEnd = 0;
  // Layout runs on every draw, so size, zoom and errorText_ always match the current text and
  // settings before anything is painted.
  Layout(extraStart, extraEnd);
  PrepareDrawMetrics(canvas, scaleX, scaleY, offsetX, offsetY);
  DrawFill(canvas);
  if (!errorText_.empty()) {
    DrawError(canvas);
  } else {
    RectD r{double(X), double(Y), double(X1), double(Y1)};
    // Converts the outside-digit room to drawing units. extraStart 8 at scaleX 1 and zoom 2 leaves
    // 16 units free before the bars.
    const double s = static_cast<double>(RoundHalfEven(extraStart * scaleX * zoom_));
    const double e = static_cast<double>(RoundHalfEven(extraEnd * scaleX * zoom_));
    if (Horizontal()) {
      r.left += s;
      r.right -= e;
    } else {
      r.top += s;
      r.bottom -= e;
    }
    // An encoding error raised while drawing replaces the bars, and the bearers, with its message.
    try {
      barcode_.DrawBarcode(canvas, r, showText_, dynamic_cast<CairoCanvas*>(&canvas) != nullptr);
      DrawBearers(canvas);
    } catch (const EBarcodeError& ex) {
      errorText_ = ex.what();
      DrawError(canvas);
    }
  }
  // Corners and border are drawn in every case, after the bars or the error.
  DrawDesignCorners(canvas);
  DrawBorder(canvas);
}

// Takes the text from the data field, as DataSet."Field", or from the expression. It then encodes
// that text on a copy of the encoder, so the view's own encoder is not touched. A failure becomes
// an engine warning rather than a thrown exception.
void TqpxBarCodeView::GetData() {
  TqpxView::GetData();
  TqpxReport* report = Report();
  if (!report) return;
  if (IsDataField()) {
    text_ = report->Calc(GetDataSet()->GetUserName() + ".\"" + GetDataField() + "\"").ToString();
  } else if (!expression_.empty()) {
    text_ = report->Calc(expression_).ToString();
  }
  // A text that cannot be encoded is reported with the object's name; the page shows why.
  TqpxBarcode probe;
  probe.Assign(barcode_);
  try {
    // The same checks as Layout, thrown as exceptions so that they share the warning path below.
    if (barType_ < 0 || barType_ >= kBarcodeTypeCount) throw EBarcodeError("TqpxBarcode: wrong BarcodeType");
    if (rotation_ != 0 && rotation_ != 90 && rotation_ != 180 && rotation_ != 270)
      throw EBarcodeError("Rotation " + std::to_string(rotation_) + " is not allowed: use 0, 90, 180 or 270");
    if (std::isnan(zoom_) || zoom_ > kMaxZoom) throw EBarcodeError("Zoom must be a number up to 100");
    probe.SetTyp(barType_);
    probe.SetChecksum(calcCheckSum_);
    probe.SetRatio(static_cast<double>(wideBarRatio_));
    probe.SetText(text_);
    probe.Encode();
  } catch (const EBarcodeError& e) {
    std::string where = GetName();
    try {
      // Adds the page number when the report can calculate one.
      const Value page = report->Calc("<Page#>");
      if (!page.IsEmpty() && !page.IsNull()) where += " on page " + page.ToString();
    } catch (const std::exception&) {
      // No page number outside a build.
    }
    report->Engine().AddWarning(where + ": " + e.what());
  }
}

// Widens a horizontal, non-EAN/UPC barcode whose shown text is wider than the object by half the
// overflow plus 2 on each side. For example, text 130 wide on a width of 100 widens each side by
// 15 + 2 = 17.
TqpxRect TqpxBarCodeView::GetRealBounds() const {
  // Layout changes size, zoom and errorText_, so it has to run on a non-const self.
  auto* self = const_cast<TqpxBarCodeView*>(this);
  long double a, b;
  self->Layout(a, b);
  TqpxRect r = TqpxView::GetRealBounds();
  if (errorText_.empty() && Horizontal() && !IsEanUpcBarcode(barType_)) {
    FontData f = self->barcode_.Font();
    const int px = static_cast<int>(std::lrint(f.size * 96.0 / 72.0));
    const long double tw = barcode::MeasureText(self->barcode_.ShownText(), f, px);
    if (showText_ && tw > GetWidth()) {
      const long double grow = RoundHalfEven((tw - GetWidth()) / 2) + 2;
      r.Left -= grow;
      r.Right += grow;
    }
  }
  return r;
}

// Records the barcode on its own canvas at kReportDpi. When the zoomed shown text is longer than
// the symbol, the canvas grows along the symbol by exportExpansion_ on each side: 130 against 100
// gives ceil(15) = 15. GetExportBounds depends on this call having run first.
std::unique_ptr<RecordingCanvas> TqpxBarCodeView::GetVectorGraphic(bool drawFill) {
  exportExpansion_ = 0;
  long double a, b;
  Layout(a, b);
  long double along = Horizontal() ? GetWidth() : GetHeight();
  if (errorText_.empty() && showText_) {
    const int px = static_cast<int>(std::lrint(barcode_.Font().size * 96.0 / 72.0));
    const long double tw = barcode::MeasureText(barcode_.ShownText(), barcode_.Font(), px) * zoom_;
    if (tw > along) exportExpansion_ = static_cast<long>(std::ceil((tw - along) / 2));
  }
  const long double w = GetWidth() + (Horizontal() ? 2 * exportExpansion_ : 0);
  const long double h = GetHeight() + (Horizontal() ? 0 : 2 * exportExpansion_);
  auto rec = std::make_unique<RecordingCanvas>(kReportDpi, static_cast<double>(w), static_cast<double>(h));
  // Moves the view's absolute position to the canvas origin, shifted by the expansion so that
  // overflowing text is not cut off.
  const long double ox = -AbsLeft() + (Horizontal() ? exportExpansion_ : 0);
  const long double oy = -AbsTop() + (Horizontal() ? 0 : exportExpansion_);
  if (!drawFill) {
    // Only the bars and text: the fill belongs to the page behind.
    auto saved = Fill().Clone();
    // A brush fill is set only for this draw, and the saved fill is put back afterwards.
    SetFillType(ftBrush);
    Draw(*rec, 1, 1, ox, oy);
    SetFill(*saved);
  } else {
    Draw(*rec, 1, 1, ox, oy);
  }
  return rec;
}

// Grows by the expansion that the last GetVectorGraphic computed, along the length of the symbol.
TqpxRect TqpxBarCodeView::GetExportBounds() const {
  TqpxRect r = TqpxView::GetExportBounds();
  if (Horizontal()) {
    r.Left -= exportExpansion_;
    r.Right += exportExpansion_;
  } else {
    r.Top -= exportExpansion_;
    r.Bottom += exportExpansion_;
  }
  return r;
}

// ---- deferred processing ----------------------------------------------------------------------------

void TqpxBarCodeView::SaveContentToDictionary(TqpxReport&, TqpxPostProcessor& postProcessor) {
  // A deferred copy keeps the index of its value; the value comes when its moment is reached.
  const bool deferred = GetProcessAt() != paDefault && GetParent() != nullptr;
  // Registers text_ under the parent band's name and the view's name. When Add returns an index,
  // text_ holds that index in decimal until LoadContentFromDictionary resolves it. A result of -1
  // leaves the text unchanged.
  const std::string band = GetParent() ? GetParent()->GetName() : std::string();
  const int index = postProcessor.Add(band, GetName(), false, deferred, *this, GetProcessAt(), text_);
  if (index != -1) text_ = std::to_string(index);
}

// Replaces an index held in text_ by its stored value, at most once. A non-numeric, negative or
// out-of-range index leaves text_ as it is. Every path returns false.
bool TqpxBarCodeView::LoadContentFromDictionary(TqpxReport&, TqpxMacrosItem* item) {
  if (!item || macroLoaded_) return false;
  std::int64_t index = 0;
  if (!ParseInteger(text_, index) || index < 0 || index >= static_cast<std::int64_t>(item->Items.size())) return false;
  macroLoaded_ = true;
  text_ = item->Items[static_cast<std::size_t>(index)];
  return false;
}

// Recomputes the text with CurObject set to this view. The result goes to the entry at MacroIndex,
// or else the last entry, or a new entry when the list is empty. text_ and CurObject are restored
// afterwards, also when GetData throws.
void TqpxBarCodeView::ProcessDictionary(TqpxMacrosItem& item, TqpxReport& report, TqpxPostProcessor&) {
  const std::string savedText = text_, savedObject = report.CurObject;
  report.CurObject = GetName();
  try {
    GetData();
  } catch (...) {
    report.CurObject = savedObject;
    text_ = savedText;
    throw;
  }
  if (MacroIndex >= 0 && MacroIndex < static_cast<int>(item.Items.size()))
    item.Items[static_cast<std::size_t>(MacroIndex)] = text_;
  else if (!item.Items.empty())
    item.Items.back() = text_;
  else
    item.Items.push_back(text_);
  report.CurObject = savedObject;
  text_ = savedText;
}

}  // namespace qpx
