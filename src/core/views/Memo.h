#pragma once
// The text object: a rectangle on a band that shows fixed text, a data field, or text with
// bracketed expressions evaluated for every row. It decides the text of a row (binding, expression
// expansion, display formats, zero hiding, repeated-value suppression, highlights), measures it,
// splits it across pages and draws it, all through the text layout object.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/views/DisplayFormat.h"
#include "core/views/Highlight.h"
#include "core/views/MemoClasses.h"
#include "core/views/MemoLayout.h"
#include "core/views/View.h"
#include "meta/Strings.h"
#include "meta/Value.h"

namespace qpx {

class TqpxReport;
class TqpxStyleItem;
class TqpxCustomMemoView;

enum TqpxDuplicateMerge { dmShow, dmHide, dmClear, dmMerge };

// The values a post-processed object produced for its prepared copies, and the run of equal values
// the copies being read back are in.
struct TqpxMacrosItem {
  std::vector<std::string> Items;
  int LastIndex = -1;
  ObjectRef FirstObject;  // first copy of the current run of equal values
};

// Deferred values of prepared copies; the prepared-pages store provides it.
class TqpxPostProcessor {
public:
  virtual ~TqpxPostProcessor() = default;
  // Registers one prepared copy's content; returns the index the copy keeps as its text, or -1
  // when the value is not kept.
  virtual int Add(const std::string& bandName, const std::string& name, bool clearValue, bool deferred,
                  TqpxView& object, TqpxProcessAtMode processAt, const std::string& content) = 0;
  // Puts the post-processed value into a prepared copy before it is drawn.
  virtual void LoadValue(TqpxCustomMemoView& object) = 0;
};

// The view's deferred-processing settings as one embedded object (templates write "Processing.").
class TqpxMemoProcessing : public Object {
public:
  explicit TqpxMemoProcessing(TqpxView* view = nullptr) : view_(view) {}
  std::string_view ClassName() const override { return "TqpxObjectProcessing"; }
  TqpxProcessAtMode GetProcessAt() const { return view_ ? view_->GetProcessAt() : paDefault; }
  void SetProcessAt(TqpxProcessAtMode v) {
    if (view_) view_->SetProcessAt(v);
  }
  int GetGroupLevel() const { return view_ ? view_->GetGroupLevel() : 0; }
  void SetGroupLevel(int v) {
    if (view_) view_->SetGroupLevel(v);
  }

private:
  TqpxView* view_;
};

class TqpxCustomMemoView : public TqpxStretcheable {
public:
  // Larger font sizes are laid out at this size, so a bad template cannot ask for giant glyphs.
  static constexpr int kMaxFontSize = 2000;

  TqpxCustomMemoView();
  ~TqpxCustomMemoView() override;
  std::string_view ClassName() const override { return "TqpxCustomMemoView"; }

  // ---- properties ----
  bool GetAllowExpressions() const noexcept { return allowExpressions_; }
  void SetAllowExpressions(bool v) { allowExpressions_ = v; }
  bool GetAllowHTMLTags() const noexcept { return allowHTMLTags_; }
  void SetAllowHTMLTags(bool v) { allowHTMLTags_ = v; }
  bool GetAutoWidth() const noexcept { return autoWidth_; }
  void SetAutoWidth(bool v) { autoWidth_ = v; }
  long double GetCharSpacing() const noexcept { return charSpacing_; }
  void SetCharSpacing(long double v) { charSpacing_ = v; }
  bool GetClipped() const noexcept { return clipped_; }
  void SetClipped(bool v) { clipped_ = v; }
  const std::string& GetExpressionDelimiters() const noexcept { return expressionDelimiters_; }
  void SetExpressionDelimiters(const std::string& v) { expressionDelimiters_ = v; }
  // The opening and closing delimiter; "[" and "]" when the setting is empty or malformed.
  std::pair<std::string, std::string> Delimiters() const;
  TqpxCustomMemoView* GetFlowTo() const noexcept { return flowTo_.As<TqpxCustomMemoView>(); }
  void SetFlowTo(TqpxCustomMemoView* v);
  bool GetFirstParaBreak() const noexcept { return firstParaBreak_; }
  void SetFirstParaBreak(bool v) { firstParaBreak_ = v; }
  bool GetLastParaBreak() const noexcept { return lastParaBreak_; }
  void SetLastParaBreak(bool v) { lastParaBreak_ = v; }
  long double GetGapX() const noexcept { return gapX_; }
  void SetGapX(long double v) { gapX_ = v; }
  long double GetGapY() const noexcept { return gapY_; }
  void SetGapY(long double v) { gapY_ = v; }
  THAlign GetHAlign() const noexcept { return hAlign_; }
  void SetHAlign(THAlign v) { hAlign_ = v; }
  bool GetHideZeros() const noexcept { return hideZeros_; }
  void SetHideZeros(bool v) { hideZeros_ = v; }
  long double GetLineSpacing() const noexcept { return lineSpacing_; }
  void SetLineSpacing(long double v) { lineSpacing_ = v; }
  long double GetParagraphGap() const noexcept { return paragraphGap_; }
  void SetParagraphGap(long double v) { paragraphGap_ = v; }
  int GetRotation() const noexcept { return rotation_; }
  // Kept modulo 360 with its sign (-90 stays -90).
  void SetRotation(int v) { rotation_ = v % 360; }
  // The rotation in 0..359.
  int ReducedAngle() const noexcept { return rotation_ < 0 ? rotation_ + 360 : rotation_; }
  bool GetRTLReading() const noexcept { return rtlReading_; }
  void SetRTLReading(bool v) { rtlReading_ = v; }
  const std::string& GetStyle() const noexcept { return style_; }
  // Stores the name and, inside a report, applies the style of that name.
  void SetStyle(const std::string& v);
  bool GetSuppressRepeated() const noexcept { return suppressRepeated_; }
  void SetSuppressRepeated(bool v) { suppressRepeated_ = v; }
  TqpxDuplicateMerge GetDuplicates() const noexcept { return duplicates_; }
  void SetDuplicates(TqpxDuplicateMerge v) { duplicates_ = v; }
  TqpxUnderlinesTextMode GetUnderlinesTextMode() const noexcept { return underlinesTextMode_; }
  void SetUnderlinesTextMode(TqpxUnderlinesTextMode v) { underlinesTextMode_ = v; }
  // True when the mode is not ulmNone; true switches ulmNone to ulmUnderlinesAll and keeps others.
  bool GetUnderlines() const noexcept { return underlinesTextMode_ != ulmNone; }
  void SetUnderlines(bool v);
  TqpxVAlign GetVAlign() const noexcept { return vAlign_; }
  void SetVAlign(TqpxVAlign v) { vAlign_ = v; }
  bool GetWordBreak() const noexcept { return wordBreak_; }
  void SetWordBreak(bool v) { wordBreak_ = v; }
  bool GetWordWrap() const noexcept { return wordWrap_; }
  void SetWordWrap(bool v) { wordWrap_ = v; }
  bool GetWysiwyg() const noexcept { return wysiwyg_; }
  void SetWysiwyg(bool v) { wysiwyg_ = v; }
  bool GetUseDefaultCharset() const noexcept { return useDefaultCharset_; }
  void SetUseDefaultCharset(bool v) { useDefaultCharset_ = v; }
  const Value& GetValue() const noexcept { return value_; }
  void SetValue(const Value& v) { value_ = v; }

  // The text: lines (Memo, also Lines) and the whole text with CR LF after every line.
  TStrings& Memo() noexcept { return memo_; }
  const TStrings& Memo() const noexcept { return memo_; }
  std::string GetText() const { return memo_.GetText(); }
  void SetText(const std::string& text) { memo_.SetText(text); }

  TqpxFormatCollection& Formats() noexcept { return formats_; }
  const TqpxFormatCollection& Formats() const noexcept { return formats_; }
  // The first format, created when there is none.
  TqpxFormat& DisplayFormat();
  TqpxHighlightCollection& Highlights() noexcept { return highlights_; }
  const TqpxHighlightCollection& Highlights() const noexcept { return highlights_; }
  // The first highlight, created when there is none.
  TqpxHighlight& Highlight();
  const TqpxMemoProcessing& Processing() const noexcept { return processing_; }

  // ---- run-time state ----
  std::string PartMemo;       // the text still to be placed while splitting
  int TotalPages = 0;         // substituted for the page-count macro at output time
  int CopyNo = 0;             // number of the copy being output
  long double PrintScale = 1;
  int MacroIndex = -1, MacroLine = -1;
  bool MacroLoaded = false;
  bool HighlightActivated() const noexcept { return saved_ != nullptr; }
  const Value& LastValue() const noexcept { return lastValue_; }
  // Text rectangles (report units at scale 1 without offset, and on the device of the last draw).
  TqpxIntRect TextRect, ScaledRect;

  // ---- geometry ----
  // Inner margins plus the frame lines and shadow.
  long double VerticalInset() const;
  long double HorizontalInset() const;
  // The text rectangle for a scale and offset.
  TqpxIntRect CalcTextRect(long double scaleX, long double scaleY, long double offsetX, long double offsetY) const;

  // ---- behaviour ----
  void PrepareDrawMetrics(Canvas& canvas, long double scaleX, long double scaleY, long double offsetX,
                          long double offsetY) override;
  void Draw(Canvas& canvas, long double scaleX, long double scaleY, long double offsetX, long double offsetY) override;
  long double CalcHeight() override;
  virtual long double CalcWidth();
  void InitPart() override;
  long double DrawPart() override;
  bool HasNextDataPart(long double freeSpace) override;

  void BeforePrint() override;
  void GetData() override;
  void AfterPrint() override;
  void ResetSuppress() { lastValue_ = Value::Null(); }
  // The value as text through `format` (the object's display format when null).
  std::string FormatData(const Value& value, const TqpxFormat* format = nullptr);
  // Output time: the post-processed value (with a post-processor), then the page macros.
  void ExtractMacros(TqpxPostProcessor* postProcessor = nullptr);
  std::string GetComponentText() override;
  std::string Diff(const TqpxComponent& other) const override;
  void MirrorContent(TqpxMirrorControlModes modes) override;

  void ApplyStyle(const TqpxStyleItem& style);
  void ApplyHighlight(const TqpxHighlight& h);
  void ApplyPreviewHighlight();
  // The text as the layout breaks it (wrapWords) or without its tags; `lines` and `flags` receive
  // the laid-out lines and their paragraph flags.
  std::string WrapText(bool wrapWords, std::vector<std::string>* lines = nullptr, std::vector<int>* flags = nullptr);

  // ---- post-processing ----
  bool IsPostProcessAllowed() const noexcept override {
    return TqpxView::IsPostProcessAllowed() || duplicates_ != dmShow;
  }
  void SaveContentToDictionary(TqpxReport& report, TqpxPostProcessor& postProcessor) override;
  // Loads the copy's value from the item; true when the copy is to be hidden.
  bool LoadContentFromDictionary(TqpxReport& report, TqpxMacrosItem* item) override;
  void ProcessDictionary(TqpxMacrosItem& item, TqpxReport& report, TqpxPostProcessor& postProcessor) override;

  // ---- persistence ----
  bool IsTextObject() const noexcept override { return true; }
  std::string GetSerializedText() const override { return GetText(); }
  void SetSerializedText(const std::string& text) override { SetText(text); }
  bool IsAutoWidth() const noexcept override { return autoWidth_; }
  void WriteNestedProperties(TqpxXMLItem& item, const TqpxComponent* ancestor) override;
  bool ReadNestedProperty(TqpxXMLItem& item) override;

  // Finds a bracketed expression at `start` (which must hold the opening delimiter): nested pairs
  // stay inside, delimiters inside quotes do not count, an unclosed one takes the rest of the text.
  // Returns the expression and sets `end` to the last character of the closing delimiter.
  static std::optional<std::string> GetBracketedExpression(const std::string& text, const std::string& open,
                                                           const std::string& close, std::size_t start,
                                                           std::size_t& end);

private:
  void SetupLayout(TqpxDrawText& dt) const;
  // Lays the text out for drawing on `canvas` (only the lines it shows, for a long text) or, with
  // no canvas, for splitting (only up to the first line past the box when `partOnly`).
  void SetupForDrawing(TqpxDrawText& dt, Canvas* canvas, long double scaleX, long double scaleY, long double offsetX,
                       long double offsetY, bool partOnly = false);
  std::string ExpandExpressions(const std::string& text, TqpxReport& report);
  std::string EvaluateAndFormat(const std::string& expression, const TqpxFormat* format, TqpxReport& report);
  bool IsZeroValue(const Value& v) const;
  void RestoreHighlight();

  bool allowExpressions_ = true;
  bool allowHTMLTags_ = false;
  bool autoWidth_ = false;
  long double charSpacing_ = 0;
  bool clipped_ = true;
  TqpxFormatCollection formats_;
  std::string expressionDelimiters_ = "[,]";
  ObjectRef flowTo_;
  mutable bool firstParaBreak_ = false;
  mutable bool lastParaBreak_ = false;
  long double gapX_ = 2, gapY_ = 1;
  THAlign hAlign_ = haLeft;
  bool hideZeros_ = false;
  TqpxHighlightCollection highlights_;
  long double lineSpacing_ = 2;
  TStrings memo_;
  long double paragraphGap_ = 0;
  int rotation_ = 0;
  bool rtlReading_ = false;
  std::string style_;
  bool suppressRepeated_ = false;
  TqpxDuplicateMerge duplicates_ = dmShow;
  std::string tempMemo_;
  TqpxUnderlinesTextMode underlinesTextMode_ = ulmNone;
  TqpxVAlign vAlign_ = vaTop;
  Value value_;
  bool wordBreak_ = false;
  bool wordWrap_ = true;
  bool wysiwyg_ = true;
  bool useDefaultCharset_ = false;
  Value lastValue_ = Value::Null();
  TqpxMemoProcessing processing_{this};

  // Appearance saved while a highlight is applied.
  struct SavedLook {
    std::unique_ptr<TqpxCustomFill> fill;
    FontData font;
    bool parentFont = true;
    TqpxFrame frame;
    bool visible = true;
  };
  std::unique_ptr<SavedLook> saved_;
};

// The object the designer's text tool inserts: publishes the full property set.
class TqpxMemoView : public TqpxCustomMemoView {
public:
  std::string_view ClassName() const override { return "TqpxMemoView"; }
};

// System values and totals: publishes a reduced set.
class TqpxSysMemoView : public TqpxCustomMemoView {
public:
  std::string_view ClassName() const override { return "TqpxSysMemoView"; }
};

}  // namespace qpx
