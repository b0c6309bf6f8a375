#pragma once
// Pages and bands. A report page describes one sheet kind (paper, orientation, margins, columns,
// background picture) and holds the bands; each band kind has a fixed role and number that the
// band engine and the designer read. Lengths of bands are report units; paper sizes, margins and
// column widths are millimetres.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/report/ReportOptions.h"
#include "core/views/View.h"
#include "meta/Strings.h"

namespace qpx {

class TqpxDataSet;
class TqpxBand;
class TqpxChild;
class TqpxSubreport;

enum TqpxPrinterOrientation { poPortrait, poLandscape };
// The band's shifting kind (the class TqpxShiftEngine of the engine layer does the shifting).
enum TqpxShiftEngineType { seLinear, seTree, seDontShift };
enum TqpxToNRowsMode { rmCount, rmAddToCount, rmTillPageEnds };

// A printer paper size: its number and dimensions in tenths of a millimetre (portrait).
struct PaperSizeInfo {
  int number;
  int width;   // 0.1 mm
  int height;  // 0.1 mm
  const char* name;
};
// The 66 paper sizes the printers know; 256 is a custom size and not in the table.
const std::vector<PaperSizeInfo>& PaperSizes();
std::optional<PaperSizeInfo> FindPaperSize(int number);
inline constexpr int kCustomPaperSize = 256;
inline constexpr int kDefaultPaperSize = 9;  // A4

// A circular child-band chain was refused ("Circular child reference is not allowed").
class ECircularChildReference : public Exception {
public:
  using Exception::Exception;
};

// ---- pages ------------------------------------------------------------------------------------------

class TqpxPage : public TqpxComponent {
public:
  TqpxPage();
  // Absurd positions and sizes are refused while a template is read and clamped otherwise.
  void SetLeft(long double v) override;
  void SetTop(long double v) override;
  void SetWidth(long double v) override;
  void SetHeight(long double v) override;
  std::string_view ClassName() const override { return "TqpxPage"; }
  TqpxPage* AsPage() noexcept override { return this; }
  TStrings& HGuides() noexcept { return hGuides_; }
  TStrings& VGuides() noexcept { return vGuides_; }
  const TStrings& HGuides() const noexcept { return hGuides_; }
  const TStrings& VGuides() const noexcept { return vGuides_; }
  void ClearGuides() {
    hGuides_.Clear();
    vGuides_.Clear();
  }
  virtual bool IsSupportsGuidlines() const { return false; }
  virtual void Draw(Canvas& canvas, long double scaleX, long double scaleY, long double offsetX, long double offsetY);

private:
  TStrings hGuides_, vGuides_;
};

class TqpxReportPage : public TqpxPage {
public:
  TqpxReportPage();
  ~TqpxReportPage() override;
  std::string_view ClassName() const override { return "TqpxReportPage"; }
  bool IsSupportsGuidlines() const override { return true; }

  // The background picture; the page's Color and Frame are its colour and frame.
  TqpxPictureView& BackPictureView() noexcept { return *backPicture_; }
  const TqpxPictureView& BackPictureView() const noexcept { return *backPicture_; }
  Color GetColor() const { return backPicture_->GetColor(); }
  void SetColor(Color c) { backPicture_->SetColor(c); }

  int Bin = 7;
  int BinOtherPages = 7;
  TqpxDuplexMode Duplex = dmNone;
  bool EndlessHeight = false, EndlessWidth = false, LargeDesignHeight = false, MirrorMargins = false;
  std::string OutlineText;
  bool PrintIfEmpty = true, PrintOnPreviousPage = false, ResetPageNumbers = false, TitleBeforeHeader = true;
  std::string OnAfterPrint, OnBeforePrint, OnManualBuild;
  bool BackPictureVisible = true, BackPicturePrintable = true, BackPictureStretched = true;
  bool ShowTitleOnPreviousPage = true;
  TqpxMirrorControlModes MirrorMode;

  long double GetLeftMargin() const noexcept { return leftMargin_; }
  void SetLeftMargin(long double v) { leftMargin_ = v; }
  long double GetRightMargin() const noexcept { return rightMargin_; }
  void SetRightMargin(long double v) { rightMargin_ = v; }
  long double GetTopMargin() const noexcept { return topMargin_; }
  void SetTopMargin(long double v) { topMargin_ = v; }
  long double GetBottomMargin() const noexcept { return bottomMargin_; }
  void SetBottomMargin(long double v) { bottomMargin_ = v; }

  int GetColumns() const noexcept { return columns_; }
  // Stores n and lays out n equal columns over the printable width (positions in mm).
  void SetColumns(int n);
  long double GetColumnWidth() const noexcept { return columnWidth_; }
  void SetColumnWidth(long double v) { columnWidth_ = v; }
  TStrings& ColumnPositions() noexcept { return columnPositions_; }
  const TStrings& ColumnPositions() const noexcept { return columnPositions_; }

  TqpxDataSet* GetDataSet() const noexcept;
  void SetDataSet(TqpxDataSet* ds);
  const std::string& GetDataSetName() const noexcept { return dataSetName_; }
  void SetDataSetName(const std::string& name);

  TqpxPrinterOrientation GetOrientation() const noexcept { return orientation_; }
  // Swaps paper width and height and rotates the margins.
  void SetOrientation(TqpxPrinterOrientation o);
  int GetPageCount() const noexcept { return pageCount_; }
  void SetPageCount(int n) {
    if (n > 0) pageCount_ = n;
  }
  long double GetPaperWidth() const noexcept { return paperWidth_; }
  long double GetPaperHeight() const noexcept { return paperHeight_; }
  void SetPaperWidth(long double mm);
  void SetPaperHeight(long double mm);
  int GetPaperSize() const noexcept { return paperSize_; }
  void SetPaperSize(int n);
  void SetSizeAndDimensions(int size, long double width, long double height);
  // Margins 10 mm, A4 portrait (the default printer of a machine without printers).
  void SetDefaults();

  TqpxSubreport* GetSubReport() const noexcept;
  void SetSubReport(TqpxSubreport* s);
  bool IsSubReport() const noexcept { return GetSubReport() != nullptr; }
  TqpxReport* GetParentReport() const noexcept { return parentReport_; }
  void SetParentReport(TqpxReport* r) { parentReport_ = r; }
  TqpxReport* GetPageReport() const noexcept override { return parentReport_; }

  // The first child band of the given class (or derived from it).
  TqpxBand* FindBand(std::string_view className) const;
  void AlignChildren(bool ignoreInvisible = false, TqpxMirrorControlModes mirrorModes = {}) override;
  void Draw(Canvas& canvas, long double scaleX, long double scaleY, long double offsetX, long double offsetY) override;
  // Width and Height from the paper size, in whole report units.
  void UpdateDimensions();
  void Loaded() override;

private:
  std::unique_ptr<TqpxPictureView> backPicture_;
  long double leftMargin_ = 0, rightMargin_ = 0, topMargin_ = 0, bottomMargin_ = 0;
  int columns_ = 0;
  long double columnWidth_ = 0;
  TStrings columnPositions_;
  ObjectRef dataSet_;
  std::string dataSetName_;
  TqpxPrinterOrientation orientation_ = poPortrait;
  int pageCount_ = 1;
  long double paperWidth_ = 210, paperHeight_ = 297;
  int paperSize_ = kDefaultPaperSize;
  ObjectRef subReport_;
  TqpxReport* parentReport_ = nullptr;
  bool dimensionsRead_ = false;
};

class TqpxDataPage : public TqpxPage {
public:
  TqpxDataPage();
  std::string_view ClassName() const override { return "TqpxDataPage"; }
};

class TqpxDialogPage : public TqpxPage {
public:
  TqpxDialogPage();
  std::string_view ClassName() const override { return "TqpxDialogPage"; }
  bool IsDialogPage() const noexcept override { return true; }
  std::string Caption;
  int Position = 4;
};

// ---- bands ------------------------------------------------------------------------------------------

class TqpxBand : public TqpxReportComponent {
public:
  TqpxBand();
  // Absurd positions and sizes are refused while a template is read and clamped otherwise.
  void SetLeft(long double v) override;
  void SetTop(long double v) override;
  void SetWidth(long double v) override;
  void SetHeight(long double v) override;
  ~TqpxBand() override;
  std::string_view ClassName() const override { return "TqpxBand"; }
  bool IsBand() const noexcept override { return true; }

  bool AllowSplit = false, KeepChild = false, Overflow = false, StartNewPage = false, Stretched = false;
  bool PrintChildIfInvisible = false;
  std::string OnAfterCalcHeight, OutlineText;
  TqpxShiftEngineType ShiftEngine = seTree;

  TqpxChild* GetChild() const noexcept;
  // Refuses a child that would close a circle (ECircularChildReference); nil clears it.
  void SetChild(TqpxChild* child);
  bool GetVertical() const noexcept { return vertical_; }
  void SetVertical(bool v) { vertical_ = v; }

  TqpxCustomFill& Fill() noexcept { return *fill_; }
  const TqpxCustomFill& Fill() const noexcept { return *fill_; }
  void SetFill(const TqpxCustomFill& f) { fill_ = f.Clone(); }
  TqpxFillType GetFillType() const noexcept { return fill_->Kind(); }
  void SetFillType(TqpxFillType t) {
    if (t != fill_->Kind()) fill_ = CreateFill(t);
  }
  TqpxFrame& Frame() noexcept { return frame_; }
  const TqpxFrame& Frame() const noexcept { return frame_; }
  void SetFrame(const TqpxFrame& f) { frame_.Assign(f); }
  struct FillGaps : Object {
    std::string_view ClassName() const override { return "TqpxFillGaps"; }
    int Top = 0, Left = 0, Bottom = 0, Right = 0;
  };
  FillGaps& FillGap() noexcept { return fillGap_; }
  const FillGaps& FillGap() const noexcept { return fillGap_; }
  long double GetBandDesignHeader() const noexcept { return bandDesignHeader_; }
  void SetBandDesignHeader(long double v) { bandDesignHeader_ = v; }

  // The hidden text object that carries fill and frame into prepared pages; made only when the
  // band has a visible fill or frame lines. Needs a text-object class registered as "TqpxMemoView".
  TqpxComponent* CreateFillMemo();
  void DisposeFillMemo();
  TqpxComponent* FillMemo() const noexcept { return fillMemo_.As<TqpxComponent>(); }

  virtual int BandNumber() const = 0;
  // The class name without "Tqpx" and "Band" ("MasterData", "Data4").
  std::string BandName() const;
  // The band's title as the designer shows it (from the string table).
  std::string BandTitle() const;
  virtual Color BandHeaderColor() const { return clBtnFace; }
  // Bands that keep their full page width in multi-column pages.
  bool IsPageWideBand() const;

  bool IsContain(long double x, long double y) override;
  TqpxComponent* GetContainedComponent(long double x, long double y, TqpxComponent* candidate = nullptr) override;
  void Draw(Canvas& canvas, long double scaleX, long double scaleY, long double offsetX, long double offsetY) override;
  bool IsAcceptAsChild(TqpxComponent* parent) override;

protected:
  // Extra texts written at the right end of the caption strip (data band alias, group condition).
  virtual std::string CaptionRightText() const { return {}; }
  virtual void DrawExtras(Canvas&, long double, long double, long double, long double) {}

private:
  ObjectRef child_;
  bool vertical_ = false;
  std::unique_ptr<TqpxCustomFill> fill_;
  ObjectRef fillMemo_;
  FillGaps fillGap_;
  TqpxFrame frame_;
  long double bandDesignHeader_ = 0;
};

#define QPX_BAND(Name, Number)                                                    \
  class Name : public TqpxBand {                                                  \
  public:                                                                         \
    std::string_view ClassName() const override { return #Name; }                 \
    int BandNumber() const override { return Number; }                            \
  };

class TqpxReportTitle : public TqpxBand {
public:
  std::string_view ClassName() const override { return "TqpxReportTitle"; }
  int BandNumber() const override { return 0; }
};
class TqpxReportSummary : public TqpxBand {
public:
  std::string_view ClassName() const override { return "TqpxReportSummary"; }
  int BandNumber() const override { return 1; }
  bool PrintAtBottom = false;
};
class TqpxPageHeader : public TqpxBand {
public:
  std::string_view ClassName() const override { return "TqpxPageHeader"; }
  int BandNumber() const override { return 2; }
  bool PrintOnFirstPage = true;
};
class TqpxPageFooter : public TqpxBand {
public:
  std::string_view ClassName() const override { return "TqpxPageFooter"; }
  int BandNumber() const override { return 3; }
  bool PrintOnFirstPage = true, PrintOnLastPage = true, PrintOnSinglePage = false;
};
class TqpxHeader : public TqpxBand {
public:
  std::string_view ClassName() const override { return "TqpxHeader"; }
  int BandNumber() const override { return 4; }
  bool ReprintOnNewPage = false;
};
QPX_BAND(TqpxFooter, 5)

class TqpxDataBand : public TqpxBand {
public:
  std::string_view ClassName() const override { return "TqpxDataBand"; }
  Color BandHeaderColor() const override { return GetVertical() ? RGBColor(0, 187, 238) : RGBColor(224, 167, 48); }

  long double ColumnGap = 0, ColumnWidth = 0;
  int Columns = 0;
  std::string Filter, OnMasterDetail;
  bool FooterAfterEach = false, KeepFooter = false, KeepHeader = false, KeepTogether = false;
  bool PrintIfDetailEmpty = false;
  long double MaxY = 0;

  TqpxDataSet* GetDataSet() const noexcept;
  void SetDataSet(TqpxDataSet* ds);
  const std::string& GetDataSetName() const noexcept { return dataSetName_; }
  void SetDataSetName(const std::string& name);
  int GetRowCount() const noexcept { return rowCount_; }
  void SetRowCount(int n) { rowCount_ = n; }
  int GetCurColumn() const noexcept { return curColumn_; }
  // Restarts at 1 above Columns and moves the band to its column.
  void SetCurColumn(int n);

protected:
  std::string CaptionRightText() const override;
  void DrawExtras(Canvas& canvas, long double scaleX, long double scaleY, long double offsetX,
                  long double offsetY) override;

private:
  ObjectRef dataSet_;
  std::string dataSetName_;
  int rowCount_ = 0;
  int curColumn_ = 1;
};

#define QPX_DATA_BAND(Name, Number)                                    \
  class Name : public TqpxDataBand {                                   \
  public:                                                              \
    std::string_view ClassName() const override { return #Name; }      \
    int BandNumber() const override { return Number; }                 \
  };
QPX_DATA_BAND(TqpxMasterData, 6)
QPX_DATA_BAND(TqpxDetailData, 7)
QPX_DATA_BAND(TqpxSubdetailData, 8)
QPX_DATA_BAND(TqpxDataBand4, 9)
QPX_DATA_BAND(TqpxDataBand5, 10)
QPX_DATA_BAND(TqpxDataBand6, 11)
#undef QPX_DATA_BAND

class TqpxGroupHeader : public TqpxBand {
public:
  std::string_view ClassName() const override { return "TqpxGroupHeader"; }
  int BandNumber() const override { return 12; }
  std::string Condition, DrillName;
  bool DrillDown = false, ExpandDrillDown = false, ShowFooterIfDrillDown = false, ShowChildIfDrillDown = false;
  bool KeepTogether = false, ReprintOnNewPage = false, ResetPageNumbers = false;
  Value LastValue;
  std::string Diff(const TqpxComponent& other) const override;

protected:
  std::string CaptionRightText() const override { return Condition; }
};
class TqpxGroupFooter : public TqpxBand {
public:
  std::string_view ClassName() const override { return "TqpxGroupFooter"; }
  int BandNumber() const override { return 13; }
  bool HideIfSingleDataRecord = false;
};
class TqpxChild : public TqpxBand {
public:
  std::string_view ClassName() const override { return "TqpxChild"; }
  int BandNumber() const override { return 14; }
  int ToNRows = 0;
  TqpxToNRowsMode ToNRowsMode = rmCount;
};
QPX_BAND(TqpxColumnHeader, 15)
QPX_BAND(TqpxColumnFooter, 16)
class TqpxOverlay : public TqpxBand {
public:
  std::string_view ClassName() const override { return "TqpxOverlay"; }
  int BandNumber() const override { return 17; }
  bool PrintOnTop = false;
};
// A band without a role: holds objects that belong to no band; never a hit in the designer.
class TqpxNullBand : public TqpxBand {
public:
  std::string_view ClassName() const override { return "TqpxNullBand"; }
  bool IsNullBand() const noexcept override { return true; }
  int BandNumber() const override { return -1; }
};
#undef QPX_BAND

// Shows a report page inside another page.
class TqpxSubreport : public TqpxView {
public:
  TqpxSubreport();
  ~TqpxSubreport() override;
  std::string_view ClassName() const override { return "TqpxSubreport"; }
  TqpxReportPage* GetPage() const noexcept { return page_.As<TqpxReportPage>(); }
  // Also points the page back at this object (and releases the previous page).
  void SetPage(TqpxReportPage* page);
  bool PrintOnParent = false;
  void Draw(Canvas& canvas, long double scaleX, long double scaleY, long double offsetX, long double offsetY) override;

private:
  ObjectRef page_;
};

// Registers the page and band classes (called by RegisterViewClasses).
void RegisterPageClasses();

// Draws one line of text in a family (Tahoma falls back to a sans face) at `points` (device
// pixels per point = scale * 96 / 72), its baseline `ascent` below y; returns its width in pixels.
double DrawCaptionText(Canvas& canvas, const std::string& text, double x, double y, double points, long double scale,
                       bool bold, Color color, bool measureOnly = false);

// Draws a page as the designer shows it: the page, its bands (caption strips and outlines) and the
// objects on them, at `scale` device pixels per report unit.
void DrawDesignPage(Canvas& canvas, TqpxReportPage& page, long double scale);

}  // namespace qpx
