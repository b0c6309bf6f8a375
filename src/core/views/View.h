#pragma once
// Visual objects: everything drawn on a band or a page. The view base carries placement, shift
// mode, visibility, data binding, a hyperlink, a frame and a fill, and draws itself through a
// Canvas with integer device rectangles; shapes, lines and pictures are the simple kinds.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Component.h"
#include "meta/SetOf.h"
#include "platform/Canvas.h"
#include "platform/Color.h"
#include "platform/Picture.h"

namespace qpx {

class TqpxDataSet;
class TqpxReport;
class TqpxPostProcessor;
struct TqpxMacrosItem;

// Report units per millimetre, centimetre, tenth of an inch, inch and dot-matrix cell.
inline constexpr long double qp01cm = 3.77953L;
inline constexpr long double qp1cm = 37.7953L;
inline constexpr long double qp01in = 9.6L;
inline constexpr int qp1in = 96;
inline constexpr long double qp1CharX = 9.6L;
inline constexpr int qp1CharY = 17;

// Real to device integer, halves to even, saturating (see ToDeviceInt).
inline long RoundHalfEven(long double v) { return ToDeviceInt(v); }

// A stroke wider than twice the surface's extent looks the same as one just that wide.
inline long SurfaceStrokeWidth(const Canvas& canvas, long width) {
  const double extent = canvas.DeviceWidth() + canvas.DeviceHeight();
  return extent > 0 && width > 2 * static_cast<long>(extent) + 2 ? 2 * static_cast<long>(extent) + 2 : width;
}

enum TqpxShiftMode { smDontShift, smAlways, smWhenOverlapped };
enum TqpxVisibilityType { vsPreview, vsExport, vsPrint };
using TqpxVisibilityTypes = SetOf<TqpxVisibilityType>;
enum TqpxFillType { ftBrush, ftGradient, ftGlass };
enum TqpxFrameStyle { fsSolid, fsDash, fsDot, fsDashDot, fsDashDotDot, fsDouble, fsAltDot, fsSquare };
enum TqpxFrameType { ftLeft, ftRight, ftTop, ftBottom };
using TqpxFrameTypes = SetOf<TqpxFrameType>;
enum TqpxBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
enum TqpxGradientStyle { gsHorizontal, gsVertical, gsElliptic, gsRectangle, gsVertCenter, gsHorizCenter };
enum TqpxFillOrientation { foVertical, foHorizontal, foVerticalMirror, foHorizontalMirror };
enum TqpxHyperlinkKind { hkURL, hkAnchor, hkPageNumber, hkDetailReport, hkDetailPage, hkCustom, hkNone };
enum TqpxStretchMode { smDontStretch, smActualHeight, smMaxHeight };
enum TqpxShapeKind { skRectangle, skRoundRectangle, skEllipse, skTriangle, skDiamond, skDiagonal1, skDiagonal2 };
enum TqpxProcessAtMode {
  paDefault,
  paReportFinished,
  paReportPageFinished,
  paPageFinished,
  paColumnFinished,
  paDataFinished,
  paGroupFinished,
  paCustom
};
enum TqpxPictureDrawProp {
  fgdAutoSize,
  fgdCenter,
  fgdKeepAspectRatio,
  fgdStretch,
  fgdTransparent,
  fgdClip,
  fgdDefaultMaskColor
};
using TqpxPictureDrawProps = SetOf<TqpxPictureDrawProp>;

PenStyle ToPenStyle(TqpxFrameStyle s);
BrushStyle ToCanvasBrushStyle(TqpxBrushStyle s);

// ---- frame ------------------------------------------------------------------------------------------

class TqpxFrame;

class TqpxFrameLine : public Object {
public:
  explicit TqpxFrameLine(TqpxFrame* frame = nullptr) : frame_(frame) {}
  std::string_view ClassName() const override { return "TqpxFrameLine"; }
  Color GetColor() const noexcept { return color_; }
  void SetColor(Color v) { color_ = v; }
  TqpxFrameStyle GetStyle() const noexcept { return style_; }
  void SetStyle(TqpxFrameStyle v) { style_ = v; }
  long double GetWidth() const noexcept { return width_; }
  void SetWidth(long double v) { width_ = v; }
  const TqpxFrame* GetFrame() const noexcept { return frame_; }
  bool SameAs(const TqpxFrameLine& o) const {
    return color_ == o.color_ && style_ == o.style_ && width_ == o.width_;
  }
  void CopyFrom(const TqpxFrameLine& o) {
    color_ = o.color_;
    style_ = o.style_;
    width_ = o.width_;
  }

private:
  friend class TqpxFrame;
  TqpxFrame* frame_;
  Color color_ = clBlack;
  TqpxFrameStyle style_ = fsSolid;
  long double width_ = 1;
};

class TqpxFrame : public Object {
public:
  TqpxFrame();
  TqpxFrame(const TqpxFrame&) = delete;
  TqpxFrame& operator=(const TqpxFrame&) = delete;
  std::string_view ClassName() const override { return "TqpxFrame"; }
  void Assign(const TqpxFrame& src);

  TqpxFrameLine& LeftLine() noexcept { return left_; }
  TqpxFrameLine& TopLine() noexcept { return top_; }
  TqpxFrameLine& RightLine() noexcept { return right_; }
  TqpxFrameLine& BottomLine() noexcept { return bottom_; }
  const TqpxFrameLine& LeftLine() const noexcept { return left_; }
  const TqpxFrameLine& TopLine() const noexcept { return top_; }
  const TqpxFrameLine& RightLine() const noexcept { return right_; }
  const TqpxFrameLine& BottomLine() const noexcept { return bottom_; }

  Color GetColor() const noexcept { return color_; }
  void SetColor(Color v);  // also on all four lines
  bool GetDropShadow() const noexcept { return dropShadow_; }
  void SetDropShadow(bool v) { dropShadow_ = v; }
  long double GetShadowWidth() const noexcept { return shadowWidth_; }
  void SetShadowWidth(long double v) { shadowWidth_ = v; }
  Color GetShadowColor() const noexcept { return shadowColor_; }
  void SetShadowColor(Color v) { shadowColor_ = v; }
  TqpxFrameStyle GetStyle() const noexcept { return style_; }
  void SetStyle(TqpxFrameStyle v);  // also on all four lines
  TqpxFrameTypes GetTyp() const noexcept { return typ_; }
  void SetTyp(TqpxFrameTypes v) { typ_ = v; }
  long double GetWidth() const noexcept { return width_; }
  void SetWidth(long double v);  // also on all four lines
  long double ShadowSize() const noexcept { return dropShadow_ ? shadowWidth_ : 0; }

  // Attribute text of what differs from `other` (prefixed "Frame.").
  std::string Diff(const TqpxFrame& other) const;
  // Right/left (rtl) or top/bottom (btt) lines exchange their look and their Typ bits.
  void Mirror(bool rtl, bool btt);

private:
  TqpxFrameLine left_{this}, top_{this}, right_{this}, bottom_{this};
  Color color_ = clBlack;
  bool dropShadow_ = false;
  long double shadowWidth_ = 4;
  Color shadowColor_ = clBlack;
  TqpxFrameStyle style_ = fsSolid;
  TqpxFrameTypes typ_;
  long double width_ = 1;
};

// ---- fills ------------------------------------------------------------------------------------------

// The rectangle a fill covers, in device pixels (right and bottom exclusive).
struct DeviceRect {
  long X = 0, Y = 0, X1 = 0, Y1 = 0;
  long Width() const { return X1 - X; }
  long Height() const { return Y1 - Y; }
  bool operator==(const DeviceRect&) const = default;
};

class TqpxCustomFill : public Object {
public:
  virtual TqpxFillType Kind() const noexcept = 0;
  virtual std::unique_ptr<TqpxCustomFill> Clone() const = 0;
  virtual void Draw(Canvas& canvas, const DeviceRect& r) const = 0;
  // The colour that stands for the fill (brush background, gradient middle, glass colour).
  virtual Color GetColor() const = 0;
  // Attributes (prefixed "Fill.") that differ from `other`; all of them when the kinds differ.
  virtual std::string Diff(const TqpxCustomFill* other) const = 0;
  // The brush default: no background, black hatch colour, solid style.
  virtual bool IsDefault() const { return false; }
};

class TqpxBrushFill : public TqpxCustomFill {
public:
  std::string_view ClassName() const override { return "TqpxBrushFill"; }
  TqpxFillType Kind() const noexcept override { return ftBrush; }
  std::unique_ptr<TqpxCustomFill> Clone() const override { return std::make_unique<TqpxBrushFill>(*this); }
  void Draw(Canvas& canvas, const DeviceRect& r) const override;
  Color GetColor() const override { return backColor_; }
  std::string Diff(const TqpxCustomFill* other) const override;
  bool IsDefault() const override { return backColor_ == clTransparent && foreColor_ == clBlack && style_ == bsSolid; }

  Color GetBackColor() const noexcept { return backColor_; }
  void SetBackColor(Color v) { backColor_ = v; }
  Color GetForeColor() const noexcept { return foreColor_; }
  void SetForeColor(Color v) { foreColor_ = v; }
  TqpxBrushStyle GetStyle() const noexcept { return style_; }
  void SetStyle(TqpxBrushStyle v) { style_ = v; }

private:
  Color backColor_ = clTransparent;
  Color foreColor_ = clBlack;
  TqpxBrushStyle style_ = bsSolid;
};

class TqpxGradientFill : public TqpxCustomFill {
public:
  std::string_view ClassName() const override { return "TqpxGradientFill"; }
  TqpxFillType Kind() const noexcept override { return ftGradient; }
  std::unique_ptr<TqpxCustomFill> Clone() const override { return std::make_unique<TqpxGradientFill>(*this); }
  void Draw(Canvas& canvas, const DeviceRect& r) const override;
  Color GetColor() const override;
  std::string Diff(const TqpxCustomFill* other) const override;

  Color GetStartColor() const noexcept { return startColor_; }
  void SetStartColor(Color v) { startColor_ = v; }
  Color GetEndColor() const noexcept { return endColor_; }
  void SetEndColor(Color v) { endColor_ = v; }
  TqpxGradientStyle GetGradientStyle() const noexcept { return style_; }
  void SetGradientStyle(TqpxGradientStyle v) { style_ = v; }

private:
  Color startColor_ = clWhite;
  Color endColor_ = clBlack;
  TqpxGradientStyle style_ = gsHorizontal;
};

class TqpxGlassFill : public TqpxCustomFill {
public:
  std::string_view ClassName() const override { return "TqpxGlassFill"; }
  TqpxFillType Kind() const noexcept override { return ftGlass; }
  std::unique_ptr<TqpxCustomFill> Clone() const override { return std::make_unique<TqpxGlassFill>(*this); }
  void Draw(Canvas& canvas, const DeviceRect& r) const override;
  Color GetColor() const override { return color_; }
  std::string Diff(const TqpxCustomFill* other) const override;

  void SetColor(Color v) { color_ = v; }
  long double GetBlend() const noexcept { return blend_; }
  void SetBlend(long double v) { blend_ = v; }
  bool GetHatch() const noexcept { return hatch_; }
  void SetHatch(bool v) { hatch_ = v; }
  TqpxFillOrientation GetOrientation() const noexcept { return orientation_; }
  void SetOrientation(TqpxFillOrientation v) { orientation_ = v; }
  // The lightened colour of the glass half, and the hatch colour (06 06 06 darker, clamped).
  Color LightColor() const;
  Color HatchColor() const;

private:
  Color color_ = RGBColor(128, 128, 128);
  long double blend_ = 0.5;
  bool hatch_ = false;
  TqpxFillOrientation orientation_ = foHorizontal;
};

std::unique_ptr<TqpxCustomFill> CreateFill(TqpxFillType kind);

// ---- hyperlink --------------------------------------------------------------------------------------

class TqpxHyperlink : public Object {
public:
  std::string_view ClassName() const override { return "TqpxHyperlink"; }
  TqpxHyperlinkKind Kind = hkURL;
  std::string DetailReport, DetailPage, Expression, ReportVariable, Value, ValuesSeparator = ";", TabCaption;

  TqpxHyperlinkKind GetKind() const noexcept { return Kind; }
  void SetKind(TqpxHyperlinkKind v) { Kind = v; }
  bool IsEmpty() const;
  bool DetailIsEmpty() const { return DetailReport.empty() && DetailPage.empty(); }
  void Assign(const TqpxHyperlink& o);
  std::string Diff(const TqpxHyperlink& other) const;
  // Sets the report variables named in ReportVariable to the matching parts of Value.
  void AssignVariables(TqpxReport& report) const;
};

// The parts of a text between separators (empty parts left out); a text without the separator is
// one part.
std::vector<std::string> SplitAtSeparator(const std::string& text, const std::string& separator);

// Replaces every bracketed expression of `text` by its value from the report's Calc (nested
// brackets stay inside the expression).
std::string ExpandVariables(const std::string& text, TqpxReport& report);

// ---- the view base ----------------------------------------------------------------------------------

class TqpxView : public TqpxReportComponent {
public:
  TqpxView();
  // Absurd positions and sizes are refused while a template is read and clamped otherwise.
  void SetLeft(long double v) override;
  void SetTop(long double v) override;
  void SetWidth(long double v) override;
  void SetHeight(long double v) override;
  ~TqpxView() override;
  std::string_view ClassName() const override { return "TqpxView"; }
  bool IsView() const noexcept override { return true; }
  TqpxAlign GetAlign() const noexcept override { return align_; }
  void SetAlign(TqpxAlign v) { align_ = v; }
  bool IsAcceptAsChild(TqpxComponent*) override { return true; }

  int GetCursor() const noexcept { return cursor_; }
  void SetCursor(int v) { cursor_ = v; }
  const std::string& GetDataField() const noexcept { return dataField_; }
  void SetDataField(const std::string& v) { dataField_ = v; }
  const std::string& GetDataSetName() const noexcept { return dataSetName_; }
  void SetDataSetName(const std::string& v) { dataSetName_ = v; }
  TqpxDataSet* GetDataSet() const noexcept;
  void SetDataSet(TqpxDataSet* ds);
  bool IsDataField() const;

  TqpxFrame& Frame() noexcept { return frame_; }
  const TqpxFrame& Frame() const noexcept { return frame_; }
  void SetFrame(const TqpxFrame& f) { frame_.Assign(f); }
  TqpxShiftMode GetShiftMode() const noexcept { return shiftMode_; }
  void SetShiftMode(TqpxShiftMode v) { shiftMode_ = v; }
  const std::string& GetTagStr() const noexcept { return tagStr_; }
  void SetTagStr(const std::string& v) { tagStr_ = v; }
  const std::string& GetHint() const noexcept { return hint_; }
  void SetHint(const std::string& v) { hint_ = v; }
  bool GetShowHint() const noexcept { return showHint_; }
  void SetShowHint(bool v) { showHint_ = v; }
  bool GetPlainText() const noexcept { return plainText_; }
  void SetPlainText(bool v) { plainText_ = v; }
  TqpxHyperlink& Hyperlink() noexcept { return hyperlink_; }
  const TqpxHyperlink& Hyperlink() const noexcept { return hyperlink_; }
  // "@n" a page-number link, "#name" an anchor, anything else a URL; empty text changes nothing.
  void SetURL(const std::string& text);
  std::string GetURL() const;

  TqpxCustomFill& Fill() noexcept { return *fill_; }
  const TqpxCustomFill& Fill() const noexcept { return *fill_; }
  // Switches to the fill's kind, then copies it.
  void SetFill(const TqpxCustomFill& f) { fill_ = f.Clone(); }
  TqpxFillType GetFillType() const noexcept { return fill_->Kind(); }
  // A different kind replaces the fill by a new one of that kind with its defaults.
  void SetFillType(TqpxFillType t);
  Color GetColor() const { return fill_->GetColor(); }
  virtual void SetColor(Color c);
  TqpxBrushStyle GetBrushStyle() const;
  void SetBrushStyle(TqpxBrushStyle s);

  TqpxVisibilityTypes GetVisibility() const noexcept { return visibility_; }
  void SetVisibility(TqpxVisibilityTypes v) { visibility_ = v; }
  bool GetPrintable() const noexcept { return visibility_.Contains(vsPrint); }
  void SetPrintable(bool v) { v ? visibility_.Include(vsPrint) : visibility_.Exclude(vsPrint); }
  bool GetDrawAsMask() const noexcept { return drawAsMask_; }
  void SetDrawAsMask(bool v) { drawAsMask_ = v; }
  bool GetAllowVectorExport() const noexcept { return allowVectorExport_; }
  void SetAllowVectorExport(bool v) { allowVectorExport_ = v; }
  TqpxProcessAtMode GetProcessAt() const noexcept { return processAt_; }
  void SetProcessAt(TqpxProcessAtMode v) { processAt_ = v; }
  int GetGroupLevel() const noexcept { return groupLevel_; }
  void SetGroupLevel(int v) { groupLevel_ = v; }
  virtual bool IsPostProcessAllowed() const noexcept { return processAt_ != paDefault; }
  // Deferred values of prepared copies (the prepared-pages store calls these; views that defer
  // nothing keep the no-ops). Load returns true when the copy is to be hidden.
  virtual void SaveContentToDictionary(TqpxReport& /*report*/, TqpxPostProcessor& /*postProcessor*/) {}
  virtual bool LoadContentFromDictionary(TqpxReport& /*report*/, TqpxMacrosItem* /*item*/) { return false; }
  virtual void ProcessDictionary(TqpxMacrosItem& /*item*/, TqpxReport& /*report*/,
                                 TqpxPostProcessor& /*postProcessor*/) {}
  long double ShadowSize() const noexcept { return frame_.ShadowSize(); }
  bool IsEMFExportable() const noexcept { return allowVectorExport_; }
  TqpxRect GetExportBounds() const;

  std::string OnMouseEnter, OnMouseLeave, OnMouseDown, OnMouseMove, OnMouseUp;

  // ---- drawing ----
  // The device rectangle and frame width for a canvas, scale and offset (kept until the next draw).
  virtual void PrepareDrawMetrics(Canvas& canvas, long double scaleX, long double scaleY, long double offsetX,
                                  long double offsetY);
  // The rectangle the fill covers: the device rectangle widened by half the frame width on sides
  // that have a frame line.
  DeviceRect FillRect() const;
  virtual void DrawFill(Canvas& canvas);
  virtual void DrawBorder(Canvas& canvas);
  void DrawDesignCorners(Canvas& canvas);
  void Draw(Canvas& canvas, long double scaleX, long double scaleY, long double offsetX, long double offsetY) override;
  virtual void DrawClipped(Canvas& canvas, long double scaleX, long double scaleY, long double offsetX,
                           long double offsetY) {
    Draw(canvas, scaleX, scaleY, offsetX, offsetY);
  }
  void DrawHighlight(Canvas& canvas, long double scaleX, long double scaleY, long double offsetX, long double offsetY,
                     Color color) override;

  // Drawing values of the last draw.
  long X = 0, Y = 0, X1 = 0, Y1 = 0, DX = 0, DY = 0, FrameWidth = 0;
  long double ScaleX = 1, ScaleY = 1, OffsetX = 0, OffsetY = 0;

  // ---- printing ----
  void BeforePrint() override;
  // Expands TagStr and the hyperlink for the current data row.
  void GetData() override;
  void AfterPrint() override;
  void MirrorContent(TqpxMirrorControlModes modes) override;
  std::string Diff(const TqpxComponent& other) const override;

protected:
  // Draws one frame side from (x0, y0) to (x1, y1); `startJoined` / `endJoined` say whether an
  // adjacent side meets it at that end.
  void DrawFrameLine(Canvas& canvas, const TqpxFrameLine& line, TqpxFrameType side, long x0, long y0, long x1,
                     long y1, bool startJoined, bool endJoined);

private:
  TqpxAlign align_ = baNone;
  int cursor_ = 0;
  std::string dataField_;
  ObjectRef dataSet_;
  std::string dataSetName_;
  TqpxFrame frame_;
  TqpxShiftMode shiftMode_ = smAlways;
  std::string tagStr_;
  std::string savedTag_, savedHyperlinkValue_;
  std::string hint_;
  bool showHint_ = false;
  bool plainText_ = false;
  TqpxHyperlink hyperlink_;
  std::unique_ptr<TqpxCustomFill> fill_;
  TqpxVisibilityTypes visibility_{vsPreview, vsExport, vsPrint};
  bool drawAsMask_ = false;
  bool allowVectorExport_ = true;
  TqpxProcessAtMode processAt_ = paDefault;
  int groupLevel_ = 0;
};

// Objects that the band engine may stretch (text objects, lines).
class TqpxStretcheable : public TqpxView {
public:
  std::string_view ClassName() const override { return "TqpxStretcheable"; }
  TqpxStretchMode GetStretchMode() const noexcept { return stretchMode_; }
  void SetStretchMode(TqpxStretchMode v) { stretchMode_ = v; }
  bool GetCanShrink() const noexcept { return canShrink_; }
  void SetCanShrink(bool v) { canShrink_ = v; }
  virtual long double CalcHeight() { return GetHeight(); }
  virtual long double DrawPart() { return 0; }
  virtual void InitPart() {}
  virtual bool HasNextDataPart(long double /*freeSpace*/) { return false; }
  long double SavedHeight = 0, SavedTop = 0;

private:
  TqpxStretchMode stretchMode_ = smDontStretch;
  bool canShrink_ = false;
};

class TqpxShapeView : public TqpxView {
public:
  TqpxShapeView();
  std::string_view ClassName() const override { return "TqpxShapeView"; }
  TqpxShapeKind GetShape() const noexcept { return shape_; }
  void SetShape(TqpxShapeKind v) { shape_ = v; }
  int GetCurve() const noexcept { return curve_; }
  void SetCurve(int v) { curve_ = v; }
  void Draw(Canvas& canvas, long double scaleX, long double scaleY, long double offsetX, long double offsetY) override;
  std::string Diff(const TqpxComponent& other) const override;

private:
  void DrawOutline(Canvas& canvas, long x, long y, long x1, long y1);
  TqpxShapeKind shape_ = skRectangle;
  int curve_ = 0;
};

class TqpxCustomLineView : public TqpxStretcheable {
public:
  TqpxCustomLineView();
  std::string_view ClassName() const override { return "TqpxCustomLineView"; }
  bool IsLine() const noexcept override { return true; }
  Color GetLineColor() const noexcept { return lineColor_; }
  void SetColor(Color c) override { lineColor_ = c; }
  bool GetDiagonal() const noexcept { return diagonal_; }
  void SetDiagonal(bool v) { diagonal_ = v; }
  bool GetArrowEnd() const noexcept { return arrowEnd_; }
  void SetArrowEnd(bool v) { arrowEnd_ = v; }
  long double GetArrowLength() const noexcept { return arrowLength_; }
  void SetArrowLength(long double v) { arrowLength_ = v; }
  bool GetArrowSolid() const noexcept { return arrowSolid_; }
  void SetArrowSolid(bool v) { arrowSolid_ = v; }
  bool GetArrowStart() const noexcept { return arrowStart_; }
  void SetArrowStart(bool v) { arrowStart_ = v; }
  long double GetArrowWidth() const noexcept { return arrowWidth_; }
  void SetArrowWidth(long double v) { arrowWidth_ = v; }

  // A non-diagonal line becomes straight: vertical (width 0, left frame line) when it is no wider
  // than high, otherwise horizontal (height 0, top frame line).
  void Straighten();
  void Draw(Canvas& canvas, long double scaleX, long double scaleY, long double offsetX, long double offsetY) override;
  bool IsContain(long double x, long double y) override;
  std::string Diff(const TqpxComponent& other) const override;
  // The designer's palette entries 0 to 4: straight, diagonal, end arrow, start arrow, both.
  void ApplyPaletteKind(int kind);

private:
  void DrawArrow(Canvas& canvas, long tipX, long tipY, long fromX, long fromY);
  Color lineColor_ = clTransparent;
  bool diagonal_ = false;
  bool arrowEnd_ = false;
  long double arrowLength_ = 20;
  bool arrowSolid_ = false;
  bool arrowStart_ = false;
  long double arrowWidth_ = 5;
};

class TqpxLineView : public TqpxCustomLineView {
public:
  std::string_view ClassName() const override { return "TqpxLineView"; }
};

class TqpxPictureView : public TqpxView {
public:
  TqpxPictureView();
  std::string_view ClassName() const override { return "TqpxPictureView"; }

  // The decoded picture (nullptr when none). Loaded bytes are decoded on first use, not on
  // loading, and the pixels stay only while someone holds the result; they are charged to the
  // memory budget under the view's name. Throws FormatError for damage past the header and
  // MemoryLimitError when the budget cannot take the pixels.
  std::shared_ptr<const Picture> GetPicture() const;
  bool HasPicture() const noexcept { return picture_ || !bytes_.empty(); }
  // The picture's size from its header, without decoding it.
  int PictureWidth() const noexcept { return info_.width; }
  int PictureHeight() const noexcept { return info_.height; }
  // The bytes the picture was loaded from.
  const std::string& PictureBytes() const noexcept { return bytes_; }
  // Loads from encoded bytes (a database header is skipped), reading only the header. Bad data
  // clears the picture and throws a FormatError naming `source`.
  void LoadPicture(std::string_view bytes, std::string_view source = "picture");
  // As above from a stream's bytes; false (picture cleared) on failure instead of throwing.
  bool LoadPictureFromStream(std::string_view bytes, std::string_view source = "picture");
  void LoadPictureFromFile(const std::string& path);
  void SetPicture(std::shared_ptr<const Picture> pic);
  void ClearPicture();

  TqpxPictureDrawProps GetDrawProps() const noexcept { return props_; }
  void SetDrawProps(TqpxPictureDrawProps p) { props_ = p; }
  bool GetAutoSize() const noexcept { return props_.Contains(fgdAutoSize); }
  void SetAutoSize(bool v);
  bool GetCenter() const noexcept { return props_.Contains(fgdCenter); }
  void SetCenter(bool v) { SetProp(fgdCenter, v); }
  bool GetKeepAspectRatio() const noexcept { return props_.Contains(fgdKeepAspectRatio); }
  void SetKeepAspectRatio(bool v) { SetProp(fgdKeepAspectRatio, v); }
  bool GetStretched() const noexcept { return props_.Contains(fgdStretch); }
  void SetStretched(bool v) { SetProp(fgdStretch, v); }
  bool GetTransparent() const noexcept { return props_.Contains(fgdTransparent); }
  void SetTransparent(bool v) { SetProp(fgdTransparent, v); }
  bool GetClip() const noexcept { return props_.Contains(fgdClip); }
  void SetClip(bool v) { SetProp(fgdClip, v); }
  const std::string& GetFileLink() const noexcept { return fileLink_; }
  void SetFileLink(const std::string& v) { fileLink_ = v; }
  int GetImageIndex() const noexcept { return imageIndex_; }
  void SetImageIndex(int v) { imageIndex_ = v; }
  bool IsImageIndexStored = false;
  bool IsPictureStored = true;
  bool GetHightQuality() const noexcept { return hightQuality_; }
  void SetHightQuality(bool v) { hightQuality_ = v; }
  Color GetTransparentColor() const noexcept { return transparentColor_; }
  void SetTransparentColor(Color v) { transparentColor_ = v; }

  // The device rectangle the picture is drawn into (after aspect, centring and stretching).
  RectD PictureRect() const;
  void Draw(Canvas& canvas, long double scaleX, long double scaleY, long double offsetX, long double offsetY) override;
  // Loads the row's picture: the expanded FileLink when set (no file: no picture), otherwise the
  // data field when it is a binary field.
  void GetData() override;
  void WriteExtraProperties(TqpxPropDataWriter& writer) const override;
  void ReadExtraProperty(const TqpxPropDataRecord& record) override;

private:
  void SetProp(TqpxPictureDrawProp p, bool v) { v ? props_.Include(p) : props_.Exclude(p); }
  void PictureChanged();
  std::shared_ptr<const Picture> picture_;  // given decoded (SetPicture)
  std::string bytes_;
  PictureInfo info_;
  std::string source_;
  mutable std::weak_ptr<const Picture> decoded_;
  TqpxPictureDrawProps props_{fgdKeepAspectRatio, fgdStretch, fgdClip};
  std::string fileLink_;
  int imageIndex_ = 0;
  bool hightQuality_ = false;
  Color transparentColor_ = clWhite;
};

// Registers the view classes and the page and band classes with the class registry (after the
// core's own). Safe to call more than once.
// Appends ` name="value"` to a Diff string; the value is already escaped.
void AppendDiffAttr(std::string& out, std::string_view name, const std::string& value);

void RegisterViewClasses();

}  // namespace qpx
