// The text object: row data, measuring, splitting, drawing, prepared-page differences.
#include "core/views/Memo.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/DrawTextObject.h"
#include "core/data/DataSet.h"
#include "core/data/Variables.h"
#include "core/report/Report.h"
#include "core/report/SerializerBridge.h"
#include "core/report/Styles.h"
#include "meta/ClassInfo.h"
#include "platform/Stream.h"
#include "xml/XML.h"
#include "meta/FastCast.h"

namespace qpx {

namespace {

// Only one negative turn is normalised: -90 becomes 270 and counts as sideways.
bool IsSideways(int rotation) {
  const int r = rotation < 0 ? rotation + 360 : rotation;
  return r == 90 || r == 270;
}

// Diff writes boolean attributes as "True" or "False".
std::string Bool(bool v) { return v ? "True" : "False"; }
std::string Num(long double v) { return FormatGeneralFloat(static_cast<double>(v)); }

// Strips spaces, tabs, CR and LF from both ends; text made only of these becomes empty.
std::string Trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  std::size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

bool EqualsNoCase(std::string_view a, std::string_view b) { return meta::SameText(a, b); }

// Replaces every occurrence of `what` (ignoring ASCII case) by `with`; true when any was found.
bool ReplaceAllNoCase(std::string& text, std::string_view what, const std::string& with) {
  // Matches are found in lowered copies, and their positions are then used in the original text.
  // This relies on lowering keeping every byte in place. Example: "x[TotalPages#]" with what
  // "[TOTALPAGES#]" matches at 1.
  const std::string lowerWhat = meta::LowerAscii(what);
  std::string lower = meta::LowerAscii(text);
  bool any = false;
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    std::size_t at = lower.find(lowerWhat, pos);
    if (at == std::string::npos) break;
    out.append(text, pos, at - pos);
    out += with;
    pos = at + lowerWhat.size();
    any = true;
  }
  if (!any) return false;
  out.append(text, pos, std::string::npos);
  text = std::move(out);
  return true;
}

// A 10000-unit square used as layout bounds when text is measured without the object's own width.
const TqpxIntRect kUnbounded{0, 0, 10000, 10000};

// Sets and restores the report's current object around an evaluation.
class CurObjectScope {
public:
  // The destructor puts the previous name back even when the evaluation throws.
  CurObjectScope(TqpxReport& r, const std::string& name) : report_(r), saved_(r.CurObject) { r.CurObject = name; }
  ~CurObjectScope() { report_.CurObject = saved_; }
  CurObjectScope(const CurObjectScope&) = delete;
  CurObjectScope& operator=(const CurObjectScope&) = delete;

private:
  TqpxReport& report_;
  std::string saved_;
};

}  // namespace

TqpxCustomMemoView::TqpxCustomMemoView() {
  componentStyle_.Exclude(csDefaultDiff);
  componentStyle_.Include(csHandlesNestedProperties);
}

TqpxCustomMemoView::~TqpxCustomMemoView() = default;

// "<<,>>" gives {"<<", ">>"}. A setting with no comma, a leading comma or a trailing comma falls
// back to "[" and "]".
std::pair<std::string, std::string> TqpxCustomMemoView::Delimiters() const {
  const std::size_t comma = expressionDelimiters_.find(',');
  if (comma == std::string::npos || comma == 0 || comma + 1 >= expressionDelimiters_.size()) return {"[", "]"};
  return {expressionDelimiters_.substr(0, comma), expressionDelimiters_.substr(comma + 1)};
}

void TqpxCustomMemoView::SetFlowTo(TqpxCustomMemoView* v) {
  // An object flowing into itself would never run out of text.
  flowTo_ = ObjectRef(v == this ? nullptr : v);
}

// The name is stored even without a report or a matching style; a style is applied only when one
// is found.
void TqpxCustomMemoView::SetStyle(const std::string& v) {
  style_ = v;
  TqpxReport* report = Report();
  if (!report || v.empty()) return;
  if (TqpxStyleItem* item = report->Styles().Find(v)) ApplyStyle(*item);
}

// Turning underlines on keeps any mode already chosen and only replaces ulmNone.
void TqpxCustomMemoView::SetUnderlines(bool v) {
  if (!v) underlinesTextMode_ = ulmNone;
  else if (underlinesTextMode_ == ulmNone) underlinesTextMode_ = ulmUnderlinesAll;
}

// Creates the first format on demand, so callers can always use item 0. Highlight below does the
// same.
TqpxFormat& TqpxCustomMemoView::DisplayFormat() {
  if (formats_.Count() == 0) formats_.Add();
  return formats_.Items(0);
}

TqpxHighlight& TqpxCustomMemoView::Highlight() {
  if (highlights_.Count() == 0) highlights_.Add();
  return highlights_.Items(0);
}

// ---- geometry -----------------------------------------------------------------------------------------

long double TqpxCustomMemoView::VerticalInset() const {
  // The vertical inset is two gaps plus about half of each horizontal frame line plus the shadow.
  // Example: gapY 2, width 1 on both top and bottom, no shadow: 4 + 0 + 0.5 = 4.5.
  const TqpxFrame& f = Frame();
  long double v = 2 * gapY_;
  if (f.GetTyp().Contains(ftTop)) v += (f.GetWidth() - 1) / 2;
  if (f.GetTyp().Contains(ftBottom)) v += f.GetWidth() / 2;
  if (f.GetDropShadow()) v += f.GetShadowWidth();
  return v;
}

long double TqpxCustomMemoView::HorizontalInset() const {
  const TqpxFrame& f = Frame();
  long double v = 2 * gapX_;
  if (f.GetTyp().Contains(ftLeft)) v += (f.GetWidth() - 1) / 2;
  if (f.GetTyp().Contains(ftRight)) v += f.GetWidth() / 2;
  if (f.GetDropShadow()) v += f.GetShadowWidth();
  return v;
}

// sX and sY scale and oX and oY offset the result into device units. The rect lies inside the
// frame lines and gaps, and Right and Bottom are inclusive (+1). Example with scale 1 and width 1:
// a = 0 and b = RoundHalfEven(0.5) = 0. With left 10, width 100, gapX 2 and left and right lines,
// the rect runs from 12 to 109.
TqpxIntRect TqpxCustomMemoView::CalcTextRect(long double sX, long double sY, long double oX, long double oY) const {
  const TqpxFrame& f = Frame();
  const TqpxFrameTypes typ = f.GetTyp();
  const long double w = f.GetWidth();
  const long a = RoundHalfEven((sX * w - 1) / 2), b = RoundHalfEven(sX * w / 2);
  const long c = RoundHalfEven((sY * w - 1) / 2), d = RoundHalfEven(sY * w / 2);
  const long L = RoundHalfEven(oX + sX * AbsLeft()), T = RoundHalfEven(oY + sY * AbsTop());
  const long double s = f.GetDropShadow() ? f.GetShadowWidth() : 0;
  const long R = L + RoundHalfEven(sX * (GetWidth() - s)), B = T + RoundHalfEven(sY * (GetHeight() - s));
  const long gx = RoundHalfEven(sX * gapX_), gy = RoundHalfEven(sY * gapY_);
  // Limits each edge to ±1e9 so it fits an int.
  auto clamp = [](long v) { return static_cast<int>(std::clamp<long>(v, -1000000000L, 1000000000L)); };
  TqpxIntRect r;
  r.Left = clamp(L + gx + (typ.Contains(ftLeft) ? a : 0));
  r.Top = clamp(T + gy + (typ.Contains(ftTop) ? c : 0));
  r.Right = clamp((typ.Contains(ftRight) ? R - b : R) - gx + 1);
  r.Bottom = clamp((typ.Contains(ftBottom) ? B - d : B) - gy + 1);
  return r;
}

// ---- layout set-up ------------------------------------------------------------------------------------

void TqpxCustomMemoView::SetupLayout(TqpxDrawText& dt) const {
  // An unnamed object reports its class name. The font size is held to 1..kMaxFontSize, and only
  // the low four style bits are passed on.
  dt.Owner = GetName().empty() ? std::string(ClassName()) : GetName();
  dt.UseDefaultCharset = useDefaultCharset_;
  dt.UseMonoFont = GetDrawAsMask();
  const FontData& fd = Font().Data();
  TqpxTextFont tf;
  tf.Name = fd.name;
  tf.Size = std::clamp(fd.size, 1, kMaxFontSize);
  tf.Color = fd.color;
  tf.Style = static_cast<std::uint8_t>(fd.style.Mask() & 0x0F);
  dt.SetFont(tf);
  dt.SetOptions(wordWrap_, allowHTMLTags_, rtlReading_, wordBreak_, clipped_, wysiwyg_, rotation_);
  dt.SetGaps(paragraphGap_, charSpacing_, lineSpacing_);
}

namespace {

// Counts each line plus two for a line break, which gives the length the text would have with CRLF
// breaks.
std::size_t TextChars(const std::vector<std::string>& lines) {
  std::size_t n = 0;
  for (const std::string& l : lines) n += l.size() + 2;
  return n;
}

}  // namespace

void TqpxCustomMemoView::SetupForDrawing(TqpxDrawText& dt, Canvas* canvas, long double sX, long double sY,
                                         long double oX, long double oY, bool partOnly) {
  SetupLayout(dt);
  // Outside printing, any print scale left from an earlier print is reset to 1.
  if (!IsPrinting()) PrintScale = 1;
  // ScaledRect is used only when the scale or offset differs from identity.
  const bool scaled = sX != 1 || sY != 1 || oX != 0 || oY != 0;
  dt.SetDimensions(sX, sY, PrintScale, TextRect, scaled ? ScaledRect : TextRect);
  const std::vector<std::string>& lines = memo_.Lines();
  // Windowing applies only to drawing on a canvas or to splitting, and only for long text.
  if ((canvas || partOnly) && TextChars(lines) >= TqpxDrawText::WindowedFromChars) {
    // A long text keeps only the lines it needs: a counting pass finds them first.
    if (canvas) {
      dt.KeepLines(0, 0);
      dt.SetText(lines, firstParaBreak_);
      const auto [first, last] = dt.VisibleLines(*canvas, vAlign_);
      dt.KeepLines(first, last);
    } else {
      // Keeps the lines that fit the rect's height plus one. Example: height 100 and line height
      // 12 give trunc 8.33 = 8, so 9 lines are kept. A fit of 0 or less keeps 1, and a huge fit
      // becomes SIZE_MAX so the cast cannot overflow.
      const long double h = static_cast<long double>(TextRect.Bottom) - TextRect.Top + 1;
      const long double fit = std::trunc(h / dt.LineHeight());
      const std::size_t keep = fit <= 0 ? 1 : fit >= 1e15L ? SIZE_MAX : static_cast<std::size_t>(fit) + 1;
      dt.KeepLines(0, keep);
    }
  }
  dt.SetText(lines, firstParaBreak_);
  dt.SetParaBreaks(firstParaBreak_, lastParaBreak_);
}

void TqpxCustomMemoView::PrepareDrawMetrics(Canvas& canvas, long double sX, long double sY, long double oX,
                                            long double oY) {
  // At run time AutoWidth measures without bounds. The width becomes the text width plus the
  // horizontal inset, using the measured height for sideways text.
  if (!IsDesigning() && autoWidth_) {
    TqpxDrawText::Guard guard;
    TqpxDrawText& dt = GetDrawTextObject(this);
    SetupLayout(dt);
    dt.SetDimensions(1, 1, 1, kUnbounded, kUnbounded);
    if (TextChars(memo_.Lines()) >= TqpxDrawText::WindowedFromChars) dt.KeepLines(0, 0);
    dt.SetText(memo_.Lines(), false);
    const long double w = (IsSideways(rotation_) ? dt.CalcHeight() : dt.CalcWidth()) + HorizontalInset();
    const long double oldLeft = GetLeft(), oldWidth = GetWidth();
    SetWidth(w);
    // Keeps the aligned edge in place. Example: left 10, width 100, new width 60: right alignment
    // gives left 50, centre gives left 30.
    if (hAlign_ == haRight) SetLeft(oldLeft + oldWidth - w);
    else if (hAlign_ == haCenter) SetLeft(oldLeft + (oldWidth - w) / 2);
    // The parent realigns its children because this object's width may have changed.
    if (TqpxComponent* p = GetParent()) p->AlignChildren();
  }
  TqpxView::PrepareDrawMetrics(canvas, sX, sY, oX, oY);
  // Both rects are computed after the width change, so they use the new size. ScaledRect is for
  // the device; TextRect is unscaled.
  ScaledRect = CalcTextRect(sX, sY, oX, oY);
  TextRect = CalcTextRect(1, 1, 0, 0);
}

void TqpxCustomMemoView::Draw(Canvas& canvas, long double sX, long double sY, long double oX, long double oY) {
  PrepareDrawMetrics(canvas, sX, sY, oX, oY);
  DrawFill(canvas);
  DrawDesignCorners(canvas);
  DrawBorder(canvas);
  // Page macros are filled in only at run time, never in the designer.
  if (!IsDesigning()) ExtractMacros();
  // The designer shows a bound object's field; the object's own text stays as it is, so that a
  // template saved after drawing keeps it.
  // A template drawn without its data (qpx render) names the dataset by its user name.
  std::optional<std::string> kept;
  // The text shown is "[<dataset>.\"<field>\"]" and uses the dataset's user name.
  const std::string dsName = GetDataSet() ? GetDataSet()->GetUserName() : GetDataSetName();
  if (IsDesigning() && !GetDataField().empty() && !dsName.empty()) {
    kept = GetText();
    SetText("[" + dsName + ".\"" + GetDataField() + "\"]");
  }
  {
    // The shared draw-text object is only used while this guard is alive, here and in every other
    // method that uses it.
    TqpxDrawText::Guard guard;
    TqpxDrawText& dt = GetDrawTextObject(this);
    SetupForDrawing(dt, &canvas, sX, sY, oX, oY);
    canvas.Save();
    // The underline pen is set only for unrotated text, with a width from FrameWidth of at least
    // 1.
    if (underlinesTextMode_ != ulmNone && rotation_ == 0) {
      Pen pen;
      pen.color = Frame().GetColor();
      pen.width = static_cast<double>(std::max<long>(1, FrameWidth));
      pen.style = PenStyle::Solid;
      canvas.SetPen(pen);
    }
    dt.DrawText(canvas, hAlign_, vAlign_, underlinesTextMode_);
    canvas.Restore();
  }
  // Puts the template text back after the designer showed the field.
  if (kept) SetText(*kept);
}

// ---- heights, widths, splitting ----------------------------------------------------------------------

long double TqpxCustomMemoView::CalcHeight() {
  TqpxDrawText::Guard guard;
  TqpxDrawText& dt = GetDrawTextObject(this);
  SetupLayout(dt);
  // Sideways or auto-width text is measured without bounds; otherwise it wraps within the object's
  // own text rect.
  if (IsSideways(rotation_) || autoWidth_) {
    dt.SetDimensions(1, 1, 1, kUnbounded, kUnbounded);
  } else {
    TextRect = CalcTextRect(1, 1, 0, 0);
    dt.SetDimensions(1, 1, 1, TextRect, TextRect);
  }
  // Heights and widths need every line but none of its characters.
  if (TextChars(memo_.Lines()) >= TqpxDrawText::WindowedFromChars) dt.KeepLines(0, 0);
  dt.SetText(memo_.Lines(), false);
  // For sideways text the laid-out width is the object's height. The result is rounded half-even
  // after the inset is added.
  const long double h = IsSideways(rotation_) ? dt.CalcWidth() : dt.CalcHeight();
  return static_cast<long double>(RoundHalfEven(h + VerticalInset()));
}

long double TqpxCustomMemoView::CalcWidth() {
  TqpxDrawText::Guard guard;
  TqpxDrawText& dt = GetDrawTextObject(this);
  SetupLayout(dt);
  // The reverse of CalcHeight: sideways text wraps within the rect, and its laid-out height
  // becomes the width.
  if (IsSideways(rotation_)) {
    TextRect = CalcTextRect(1, 1, 0, 0);
    dt.SetDimensions(1, 1, 1, TextRect, TextRect);
  } else {
    dt.SetDimensions(1, 1, 1, kUnbounded, kUnbounded);
  }
  if (TextChars(memo_.Lines()) >= TqpxDrawText::WindowedFromChars) dt.KeepLines(0, 0);
  dt.SetText(memo_.Lines(), false);
  const long double w = IsSideways(rotation_) ? dt.CalcHeight() : dt.CalcWidth();
  return static_cast<long double>(RoundHalfEven(w + HorizontalInset()));
}

void TqpxCustomMemoView::InitPart() {
  // The whole text becomes the remainder still to be split, and neither paragraph-break flag
  // carries over.
  PartMemo = GetText();
  firstParaBreak_ = false;
  lastParaBreak_ = false;
}

// The text that fits becomes this object's text, and the rest stays in PartMemo for the next part.
long double TqpxCustomMemoView::DrawPart() {
  TqpxDrawText::Guard guard;
  TqpxDrawText& dt = GetDrawTextObject(this);
  SetText(PartMemo);
  TextRect = CalcTextRect(1, 1, 0, 0);
  ScaledRect = TextRect;
  SetupForDrawing(dt, nullptr, 1, 1, 0, 0, true);
  bool paraBreak = false;
  PartMemo = dt.GetOutBoundsText(paraBreak);
  SetText(dt.GetInBoundsText());
  lastParaBreak_ = paraBreak;
  const long double unused = dt.UnusedSpace();
  // With no unused space the whole height is used; otherwise the used height plus both gaps is
  // returned. Example: unused 15 and gapY 2 give 19.
  return unused == 0 ? GetHeight() : unused + 2 * gapY_;
}

// Parts remain until PartMemo is empty; the height argument is ignored.
bool TqpxCustomMemoView::HasNextDataPart(long double) { return !PartMemo.empty(); }

// ---- printing -------------------------------------------------------------------------------------------

void TqpxCustomMemoView::BeforePrint() {
  TqpxView::BeforePrint();
  // A data field is fetched again for each row, so only a plain text needs saving here for
  // AfterPrint to restore.
  if (!IsDataField()) tempMemo_ = GetText();
}

void TqpxCustomMemoView::AfterPrint() {
  if (!IsDataField()) SetText(tempMemo_);
  RestoreHighlight();
  TqpxView::AfterPrint();
}

bool TqpxCustomMemoView::IsZeroValue(const Value& v) const {
  // Empty, null, string, array and object values never count as zero.
  if (v.IsEmptyOrNull() || v.IsString() || v.IsArray() || v.IsObject()) return false;
  TqpxReport* report = Report();
  // Without a report the precision is 1e-17. Example: with precision 0.005, the value 0.004 counts
  // as zero.
  const long double precision = report ? report->EngineOptions().ZeroPrecisionValue : 1e-17L;
  try {
    const long double d = v.ToDouble();
    return d == 0 || std::fabs(d) < precision;
  } catch (const std::exception&) {
    // A value that fails to convert is treated as non-zero.
    return false;
  }
}

std::string TqpxCustomMemoView::FormatData(const Value& value, const TqpxFormat* format) {
  return FormatValue(value, format ? *format : DisplayFormat());
}

// Returns the text between the opening delimiter at start and its matching close, counting
// nesting, and sets end to the last character of the close. Quotes suspend delimiter matching.
// Example: "a[b[c]]d" from 1 gives "b[c]" with end 6.
std::optional<std::string> TqpxCustomMemoView::GetBracketedExpression(const std::string& text,
                                                                      const std::string& open,
                                                                      const std::string& close, std::size_t start,
                                                                      std::size_t& end) {
  if (open.empty() || close.empty() || start >= text.size() || text.compare(start, open.size(), open) != 0)
    return std::nullopt;
  int depth = 0;
  bool single = false, dbl = false;
  std::size_t exprStart = start + open.size();
  std::size_t pos = start;
  while (pos < text.size()) {
    std::size_t step = 1;
    bool matched = false;
    if (!single && !dbl) {
      // With equal delimiters the second one closes.
      if (open == close && depth > 0 && text.compare(pos, close.size(), close) == 0) {
        end = pos + close.size() - 1;
        return text.substr(exprStart, pos - exprStart);
      }
      if (text.compare(pos, open.size(), open) == 0) {
        ++depth;
        step = open.size();
        matched = true;
      } else if (text.compare(pos, close.size(), close) == 0) {
        --depth;
        matched = true;
        if (depth == 0) {
          end = pos + close.size() - 1;
          return text.substr(exprStart, pos - exprStart);
        }
        step = close.size();
      }
    }
    if (!matched) {
      const char c = text[pos];
      // A quote of one kind inside the other kind is an ordinary character.
      if (c == '"' && !single) dbl = !dbl;
      else if (c == '\'' && !dbl) single = !single;
    }
    pos += step;
  }
  // Never closed: the rest of the text is the expression.
  end = text.size() - 1;
  return exprStart <= text.size() ? text.substr(exprStart) : std::string();
}

std::string TqpxCustomMemoView::EvaluateAndFormat(const std::string& expressionIn, const TqpxFormat* format,
                                                  TqpxReport& report) {
  std::string expression = expressionIn;
  TqpxFormat inlineFormat;
  // Text after " #" is taken as an inline format only when no ')' follows it. A hash inside a
  // call's arguments therefore stays part of the expression.
  const std::size_t hash = expression.find(" #");
  if (hash != std::string::npos && expression.find(')', hash + 2) == std::string::npos) {
    ParseInlineFormat(std::string_view(expression).substr(hash + 2), inlineFormat);
    expression.resize(hash);
    format = &inlineFormat;
  }
  const std::string trimmed = Trim(expression);
  // These two come back as bracketed macros in canonical case, so ExtractMacros can fill them in
  // after paging.
  if (EqualsNoCase(trimmed, "TOTALPAGES#")) return "[TotalPages#]";
  if (EqualsNoCase(trimmed, "COPYNAME#")) return "[CopyName#]";
  // value_ is kept for HideZeros, for the highlight conditions and for the script's local value.
  value_ = report.Calc(expression);
  if (hideZeros_ && IsZeroValue(value_)) return {};
  return FormatData(value_, format);
}

std::string TqpxCustomMemoView::ExpandExpressions(const std::string& textIn, TqpxReport& report) {
  const auto [open, close] = Delimiters();
  std::string text = textIn;
  if (text.find(open) == std::string::npos) return text;
  std::size_t i = 0;
  int k = 0;
  for (;;) {
    while (i + 1 < text.size() && text.compare(i, open.size(), open) != 0) ++i;
    std::size_t end = 0;
    std::optional<std::string> expr = GetBracketedExpression(text, open, close, i, end);
    if (!expr) break;
    // Expression n uses format n, and the last format is reused after that. Example: 3 formats and
    // 5 expressions use formats 0,1,2,2,2.
    const TqpxFormat* format = formats_.Count() > 0 ? &formats_.Items(std::min(k, formats_.Count() - 1)) : nullptr;
    const std::string result = EvaluateAndFormat(*expr, format, report);
    text.replace(i, end - i + 1, result);
    // Scanning resumes after the inserted result, so an expanded value is never evaluated again.
    i += result.size();
    if (k < formats_.Count() - 1) ++k;
    if (i >= text.size()) break;
  }
  return text;
}

void TqpxCustomMemoView::GetData() {
  TqpxView::GetData();
  // A display format must exist before FormatData is called.
  if (formats_.Count() == 0) formats_.Add();
  TqpxReport* report = Report();
  std::optional<CurObjectScope> scope;
  if (report) scope.emplace(*report, GetName());
  if (IsDataField()) {
    TqpxDataSet* ds = GetDataSet();
    const std::string& field = GetDataField();
    // A blob field's bytes become the text as they are.
    if (ds->IsBlobField(field)) {
      MemoryStream blob;
      ds->AssignBlobTo(field, blob);
      SetText(blob.TakeData());
    } else {
      value_ = ds->GetValue(field);
      // A non-text format formats the raw value; the text kind uses the dataset's own display
      // text.
      if (DisplayFormat().GetKind() != fkText) SetText(FormatData(value_));
      else SetText(ds->GetDisplayText(field));
    }
    if (hideZeros_ && IsZeroValue(value_)) memo_.Clear();
  } else if (allowExpressions_ && report) {
    SetText(ExpandExpressions(GetText(), *report));
  }
  if (report) {
    // The local value is set before the conditions run.
    report->ReportScript().SetLocalValue(value_);
    // The first highlight whose condition yields boolean true wins. Blank conditions and
    // non-boolean results are skipped.
    for (int i = 0; i < highlights_.Count(); ++i) {
      const TqpxHighlight& h = highlights_.Items(i);
      if (Trim(h.GetCondition()).empty()) continue;
      const Value v = report->Calc(h.GetCondition());
      if (v.IsBoolean() && v.GetBoolean()) {
        ApplyHighlight(h);
        break;
      }
    }
  }
  if (suppressRepeated_) {
    const Value text(GetText());
    // lastValue_ is left unchanged on a repeat, so every row in a run of equal texts is cleared.
    if (lastValue_ == text) memo_.Clear();
    else lastValue_ = text;
  }
  // This object keeps what fits and the next one gets the rest. Expressions are turned off there
  // so the flowed text is not evaluated again.
  if (TqpxCustomMemoView* next = GetFlowTo()) {
    InitPart();
    DrawPart();
    next->SetText(PartMemo);
    next->SetAllowExpressions(false);
  }
}

// ---- highlights and styles ------------------------------------------------------------------------------

void TqpxCustomMemoView::ApplyHighlight(const TqpxHighlight& h) {
  // The look is saved only on the first apply, so RestoreHighlight returns to the original look
  // rather than a highlighted one.
  if (!saved_) {
    saved_ = std::make_unique<SavedLook>();
    saved_->fill = Fill().Clone();
    saved_->font = Font().Data();
    saved_->parentFont = GetParentFont();
    saved_->frame.Assign(Frame());
    saved_->visible = GetVisible();
  }
  if (h.GetApplyFont()) SetFont(h.Font().Data());
  if (h.GetApplyFill()) SetFill(h.Fill());
  if (h.GetApplyFrame()) SetFrame(h.Frame());
  // Visibility is always taken from the highlight; font, fill and frame follow its flags.
  SetVisible(h.GetVisible());
}

void TqpxCustomMemoView::RestoreHighlight() {
  if (!saved_) return;
  // Moving saved_ out clears it, so the next ApplyHighlight saves the look afresh.
  std::unique_ptr<SavedLook> s = std::move(saved_);
  SetFill(*s->fill);
  SetFont(s->font);
  SetParentFont(s->parentFont);
  if (s->parentFont) Font().Assign(s->font);
  SetFrame(s->frame);
  SetVisible(s->visible);
}

void TqpxCustomMemoView::ApplyPreviewHighlight() {
  // The preview shows only the first highlight, and only when it is Active.
  if (highlights_.Count() > 0 && highlights_.Items(0).GetActive()) ApplyHighlight(highlights_.Items(0));
}

void TqpxCustomMemoView::ApplyStyle(const TqpxStyleItem& style) {
  if (style.GetApplyFill()) SetFill(style.Fill());
  if (style.GetApplyFont()) SetFont(style.Font().Data());
  if (style.GetApplyFrame()) SetFrame(style.Frame());
}

// ---- output ------------------------------------------------------------------------------------------------

void TqpxCustomMemoView::ExtractMacros(TqpxPostProcessor* postProcessor) {
  if (postProcessor) postProcessor->LoadValue(*this);
  if (!allowExpressions_) return;
  std::string text = GetText();
  bool changed = ReplaceAllNoCase(text, "[TOTALPAGES#]", std::to_string(TotalPages));
  if (meta::LowerAscii(text).find("[copyname#]") != std::string::npos) {
    std::string copyName;
    {
      // The global variables are read under their mutex. A missing CopyName variable empties the
      // macro.
      std::lock_guard lock(GlobalVariablesMutex());
      TqpxVariables& vars = qpxGlobalVariables();
      const int i = vars.IndexOf("CopyName");
      // Example: CopyName "Copy " with CopyNo 2 gives "Copy 2".
      if (i >= 0) copyName = PlainValueText(vars.Items(i).Value) + std::to_string(CopyNo);
    }
    // The replacement comes first in the expression, so it still runs when changed is already
    // true.
    changed = ReplaceAllNoCase(text, "[COPYNAME#]", copyName) || changed;
  }
  if (changed) SetText(text);
}

std::string TqpxCustomMemoView::GetComponentText() {
  std::string text = GetText();
  if (!allowExpressions_) return text;
  const std::size_t at = meta::LowerAscii(text).find("[totalpages]");
  // Only the first "[totalpages]" is replaced; 12 is that marker's length.
  if (at != std::string::npos) text.replace(at, 12, std::to_string(TotalPages));
  return text;
}

std::string TqpxCustomMemoView::WrapText(bool wrapWords, std::vector<std::string>* lines, std::vector<int>* flags) {
  TqpxDrawText::Guard guard;
  TqpxDrawText& dt = GetDrawTextObject(this);
  TextRect = CalcTextRect(1, 1, 0, 0);
  ScaledRect = TextRect;
  SetupForDrawing(dt, nullptr, 1, 1, 0, 0);
  // With wrapWords the lines come wrapped as laid out; otherwise tags are removed and the text is
  // returned unwrapped.
  std::string result = wrapWords ? dt.WrappedText() : DeleteTags(GetText());
  if (lines) {
    TStrings split;
    split.SetText(result);
    *lines = split.Lines();
    if (flags) {
      flags->clear();
      // Flags are filled only when the split yields as many lines as the layout, and stay empty
      // otherwise.
      if (static_cast<int>(lines->size()) == dt.LineCount())
        for (int i = 0; i < dt.LineCount(); ++i) flags->push_back(dt.LineFlags(i));
    }
  }
  return result;
}

void TqpxCustomMemoView::MirrorContent(TqpxMirrorControlModes modes) {
  TqpxView::MirrorContent(modes);
  if (modes.Contains(mcmRTLContent)) {
    // Left and right swap; other alignments stay as they are.
    if (hAlign_ == haLeft) hAlign_ = haRight;
    else if (hAlign_ == haRight) hAlign_ = haLeft;
  }
  if (modes.Contains(mcmBTTContent)) {
    if (vAlign_ == vaTop) vAlign_ = vaBottom;
    else if (vAlign_ == vaBottom) vAlign_ = vaTop;
  }
  if (modes.Contains(mcmRTLSpecial)) rtlReading_ = true;
}

std::string TqpxCustomMemoView::Diff(const TqpxComponent& otherC) const {
  std::string s = TqpxView::Diff(otherC);
  auto* other = meta::FastCast<const TqpxCustomMemoView>(&otherC);
  std::unique_ptr<TqpxCustomMemoView> fresh;
  // An object of another class is compared with a default text object.
  if (!other) {
    fresh = std::make_unique<TqpxCustomMemoView>();
    other = fresh.get();
  }
  const TqpxCustomMemoView& o = *other;
  if (autoWidth_ != o.autoWidth_) AppendDiffAttr(s, "AutoWidth", Bool(autoWidth_));
  if (charSpacing_ != o.charSpacing_) AppendDiffAttr(s, "CharSpacing", Num(charSpacing_));
  if (gapX_ != o.gapX_) AppendDiffAttr(s, "GapX", Num(gapX_));
  if (gapY_ != o.gapY_) AppendDiffAttr(s, "GapY", Num(gapY_));
  if (hAlign_ != o.hAlign_) AppendDiffAttr(s, "HAlign", std::to_string(static_cast<int>(hAlign_)));
  if (lineSpacing_ != o.lineSpacing_) AppendDiffAttr(s, "LineSpacing", Num(lineSpacing_));
  if (useDefaultCharset_ != o.useDefaultCharset_) AppendDiffAttr(s, "UseDefaultCharset", Bool(useDefaultCharset_));
  std::string text;
  if (memo_.Count() == 1) text = memo_[0];
  else if (memo_.Count() > 1) text = memo_.GetTextNoFinalBreak();
  // The text is always written, as is the hint when it is not empty.
  AppendDiffAttr(s, "u", EscapeXMLValue(text));
  if (!GetHint().empty()) AppendDiffAttr(s, "Hint", EscapeXMLValue(GetHint()));
  if (paragraphGap_ != o.paragraphGap_) AppendDiffAttr(s, "ParagraphGap", Num(paragraphGap_));
  if (rotation_ != o.rotation_) AppendDiffAttr(s, "Rotation", std::to_string(rotation_));
  if (rtlReading_ != o.rtlReading_) AppendDiffAttr(s, "RTLReading", Bool(rtlReading_));
  if (underlinesTextMode_ != o.underlinesTextMode_)
    AppendDiffAttr(s, "UnderlinesTextMode", std::to_string(static_cast<int>(underlinesTextMode_)));
  if (vAlign_ != o.vAlign_) AppendDiffAttr(s, "VAlign", std::to_string(static_cast<int>(vAlign_)));
  if (wordWrap_ != o.wordWrap_) AppendDiffAttr(s, "WordWrap", Bool(wordWrap_));
  // The display format is compared only when exactly one format exists; more are written as nested
  // properties.
  if (formats_.Count() == 1) {
    const TqpxFormat& f = formats_.Items(0);
    const TqpxFormat defaults;
    const TqpxFormat& of = o.formats_.Count() > 0 ? o.formats_.Items(0) : defaults;
    if (f.GetKind() != of.GetKind()) AppendDiffAttr(s, "DisplayFormat.Kind", std::to_string(static_cast<int>(f.GetKind())));
    if (f.GetDecimalSeparator() != of.GetDecimalSeparator())
      AppendDiffAttr(s, "DisplayFormat.DecimalSeparator", EscapeXMLValue(f.GetDecimalSeparator()));
    if (f.GetThousandSeparator() != of.GetThousandSeparator())
      AppendDiffAttr(s, "DisplayFormat.ThousandSeparator", EscapeXMLValue(f.GetThousandSeparator()));
    if (f.GetFormatStr() != of.GetFormatStr())
      AppendDiffAttr(s, "DisplayFormat.FormatStr", EscapeXMLValue(f.GetFormatStr()));
  }
  if (firstParaBreak_) AppendDiffAttr(s, "FirstParaBreak", "1");
  if (lastParaBreak_) AppendDiffAttr(s, "LastParaBreak", "1");
  // The next part of a split text begins without a first-line indent.
  firstParaBreak_ = lastParaBreak_;
  lastParaBreak_ = false;
  return s;
}

// ---- post-processing ------------------------------------------------------------------------------------

void TqpxCustomMemoView::SaveContentToDictionary(TqpxReport& report, TqpxPostProcessor& postProcessor) {
  std::string content;
  if (!IsDataField()) content = GetText();
  else if (DisplayFormat().GetKind() != fkText) content = FormatData(value_);
  else content = PlainValueText(report.Calc(GetDataSet()->GetUserName() + ".\"" + GetDataField() + "\""));
  // A trailing CRLF is dropped; the same happens in ProcessDictionary.
  if (content.size() >= 2 && content.compare(content.size() - 2, 2, "\r\n") == 0) content.resize(content.size() - 2);
  // Deferred only for an object in a band that is processed later or needs duplicate handling.
  const bool deferred = (GetProcessAt() != paDefault || duplicates_ != dmShow) && GetParent() != nullptr;
  const std::string band = GetParent() ? GetParent()->GetName() : std::string();
  const int index = postProcessor.Add(band, GetName(), false, deferred, *this, GetProcessAt(), content);
  // The dictionary index replaces the text, and LoadContentFromDictionary reads it back.
  if (index != -1) SetText(std::to_string(index));
}

bool TqpxCustomMemoView::LoadContentFromDictionary(TqpxReport&, TqpxMacrosItem* item) {
  // Each object loads once, and only from a text that is an index from 0 to INT32_MAX.
  if (!item || MacroLoaded || memo_.Count() == 0) return false;
  std::int64_t parsed = 0;
  if (!ParseInteger(memo_[0], parsed) || parsed < 0 || parsed > INT32_MAX) return false;
  const int index = static_cast<int>(parsed);
  MacroLoaded = true;
  // With dmClear a repeat of the previous index shows empty text.
  if (duplicates_ == dmClear && index == item->LastIndex) SetText({});
  else if (index < static_cast<int>(item->Items.size())) SetText(item->Items[static_cast<std::size_t>(index)]);
  bool hide = false;
  if ((duplicates_ == dmHide || duplicates_ == dmClear || duplicates_ == dmMerge) && index == item->LastIndex) {
    if (duplicates_ == dmMerge) {
      // Example: a first object at top 100, and this one at 130 with height 30, make the first
      // object's height 60.
      if (auto* first = item->FirstObject.As<TqpxComponent>())
        first->SetHeight(AbsTop() - first->AbsTop() + GetHeight());
    }
    hide = duplicates_ == dmHide || duplicates_ == dmMerge;
  }
  // FirstObject marks the start of each run of equal indices.
  if (index != item->LastIndex) item->FirstObject = ObjectRef(this);
  item->LastIndex = index;
  return hide;
}

void TqpxCustomMemoView::ProcessDictionary(TqpxMacrosItem& item, TqpxReport& report, TqpxPostProcessor&) {
  // GetData computes the result. The Restore object is declared after the scope, so the text is
  // put back while the current object is still set, and also when an exception is thrown.
  const std::string savedText = GetText();
  {
    CurObjectScope scope(report, GetName());
    struct Restore {
      TqpxCustomMemoView& m;
      const std::string& text;
      ~Restore() { m.SetText(text); }
    } restore{*this, savedText};
    GetData();
    if (!OnAfterData.empty()) report.DoNotifyEvent(this, OnAfterData);
    std::string result = GetText();
    if (result.size() >= 2 && result.compare(result.size() - 2, 2, "\r\n") == 0) result.resize(result.size() - 2);
    // The result goes into slot MacroIndex when it is valid, else into the last slot, else it is
    // appended.
    if (MacroIndex >= 0 && MacroIndex < static_cast<int>(item.Items.size()))
      item.Items[static_cast<std::size_t>(MacroIndex)] = result;
    else if (!item.Items.empty())
      item.Items.back() = result;
    else
      item.Items.push_back(result);
  }
}

// ---- nested collections ---------------------------------------------------------------------------------

void TqpxCustomMemoView::WriteNestedProperties(TqpxXMLItem& item, const TqpxComponent* ancestor) {
  auto* a = meta::FastCast<const TqpxCustomMemoView>(ancestor);
  // A single format or highlight is not written here; these collections are written only when they
  // hold more than one.
  if (formats_.Count() > 1) {
    TqpxXMLItem* f = item.Add("Formats");
    for (int i = 0; i < formats_.Count(); ++i) {
      std::string attrs = ObjectToAttributes(formats_.Items(i));
      if (!attrs.empty() && attrs[0] == ' ') attrs.erase(0, 1);
      f->Add("item")->Text = std::move(attrs);
    }
  }
  if (highlights_.Count() > 1) highlights_.SaveToXMLItem(*item.Add("Highlights"), a ? &a->highlights_ : nullptr);
}

bool TqpxCustomMemoView::ReadNestedProperty(TqpxXMLItem& item) {
  std::vector<std::string> errors;
  if (meta::SameText(item.Name, "Formats")) {
    formats_.Clear();
    for (std::size_t i = 0; i < item.Count(); ++i) {
      const TqpxXMLItem& child = item[i];
      if (!meta::SameText(child.Name, "item")) continue;
      AttributesToObject(child.Text, formats_.Add(), &errors);
    }
  } else if (meta::SameText(item.Name, "Highlights")) {
    // IsAncestor decides whether existing highlights are updated or replaced.
    highlights_.LoadFromXMLItem(item, IsAncestor(), &errors);
  } else {
    return false;
  }
  // Errors go to the report prefixed with the object's name, and are dropped when there is no
  // report.
  if (!errors.empty()) {
    if (TqpxReport* r = Report())
      for (const auto& e : errors) r->AddError(GetName() + ": " + e);
  }
  return true;
}

}  // namespace qpx
