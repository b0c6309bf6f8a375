// Pages: the paper table, report page dimensions, orientation, columns, alignment and drawing.
#include "core/pages/Page.h"

#include <cmath>

#include "core/data/DataSet.h"
#include "core/report/Report.h"
#include "core/views/GeometryLimits.h"
#include "meta/Value.h"

namespace qpx {

// Built once on first use. Numbers 48 and 49 are not in the table.
const std::vector<PaperSizeInfo>& PaperSizes() {
  // Printer paper numbers with portrait dimensions in tenths of a millimetre.
  static const std::vector<PaperSizeInfo> table = {
      {1, 2159, 2794, "Letter"},
      {2, 2159, 2794, "Letter Small"},
      {3, 2794, 4318, "Tabloid"},
      {4, 4318, 2794, "Ledger"},
      {5, 2159, 3556, "Legal"},
      {6, 1397, 2159, "Statement"},
      {7, 1842, 2667, "Executive"},
      {8, 2970, 4200, "A3"},
      {9, 2100, 2970, "A4"},
      {10, 2100, 2970, "A4 Small"},
      {11, 1480, 2100, "A5"},
      {12, 2500, 3540, "B4 (JIS)"},
      {13, 1820, 2570, "B5 (JIS)"},
      {14, 2159, 3302, "Folio"},
      {15, 2150, 2750, "Quarto"},
      {16, 2540, 3556, "10x14"},
      {17, 2794, 4318, "11x17"},
      {18, 2159, 2794, "Note"},
      {19, 984, 2254, "Envelope #9"},
      {20, 1048, 2413, "Envelope #10"},
      {21, 1143, 2635, "Envelope #11"},
      {22, 1207, 2794, "Envelope #12"},
      {23, 1270, 2921, "Envelope #14"},
      {24, 4318, 5588, "C size sheet"},
      {25, 5588, 8636, "D size sheet"},
      {26, 8636, 11176, "E size sheet"},
      {27, 1100, 2200, "Envelope DL"},
      {28, 1620, 2290, "Envelope C5"},
      {29, 3240, 4580, "Envelope C3"},
      {30, 2290, 3240, "Envelope C4"},
      {31, 1140, 1620, "Envelope C6"},
      {32, 1140, 2290, "Envelope C65"},
      {33, 2500, 3530, "Envelope B4"},
      {34, 1760, 2500, "Envelope B5"},
      {35, 1760, 1250, "Envelope B6"},
      {36, 1100, 2300, "Envelope Italy"},
      {37, 984, 1905, "Envelope Monarch"},
      {38, 921, 1651, "6 3/4 Envelope"},
      {39, 3778, 2794, "US Std Fanfold"},
      {40, 2159, 3048, "German Std Fanfold"},
      {41, 2159, 3302, "German Legal Fanfold"},
      {42, 2500, 3530, "B4 (ISO)"},
      {43, 1000, 1480, "Japanese Postcard"},
      {44, 2286, 2794, "9x11"},
      {45, 2540, 2794, "10x11"},
      {46, 3810, 2794, "15x11"},
      {47, 2200, 2200, "Envelope Invite"},
      {50, 2413, 3048, "Letter Extra"},
      {51, 2413, 3810, "Legal Extra"},
      {52, 2969, 4572, "Tabloid Extra"},
      {53, 2355, 3223, "A4 Extra"},
      {54, 2159, 2794, "Letter Transverse"},
      {55, 2100, 2970, "A4 Transverse"},
      {56, 2413, 3048, "Letter Extra Transverse"},
      {57, 2270, 3560, "Super A"},
      {58, 3050, 4870, "Super B"},
      {59, 2159, 3223, "Letter Plus"},
      {60, 2100, 3300, "A4 Plus"},
      {61, 1480, 2100, "A5 Transverse"},
      {62, 1820, 2570, "B5 (JIS) Transverse"},
      {63, 3220, 4450, "A3 Extra"},
      {64, 1740, 2350, "A5 Extra"},
      {65, 2010, 2760, "B5 (ISO) Extra"},
      {66, 4200, 5940, "A2"},
      {67, 2970, 4200, "A3 Transverse"},
      {68, 3220, 4450, "A3 Extra Transverse"},
  };
  return table;
}

std::optional<PaperSizeInfo> FindPaperSize(int number) {
  // Linear scan; any number not in the table, including kCustomPaperSize, gives nullopt.
  for (const PaperSizeInfo& p : PaperSizes())
    if (p.number == number) return p;
  return std::nullopt;
}

// ---- TqpxPage ---------------------------------------------------------------------------------------

TqpxPage::TqpxPage() { componentStyle_.Include(csAcceptsQpxComponents); }

// The same unit check as the bands, stored through the base component setters.
void TqpxPage::SetLeft(long double v) { TqpxComponent::SetLeft(CheckedComponentUnits(*this, v)); }
void TqpxPage::SetTop(long double v) { TqpxComponent::SetTop(CheckedComponentUnits(*this, v)); }
void TqpxPage::SetWidth(long double v) { TqpxComponent::SetWidth(CheckedComponentUnits(*this, v)); }
void TqpxPage::SetHeight(long double v) { TqpxComponent::SetHeight(CheckedComponentUnits(*this, v)); }

// The page's own drawing is its in-place editor frame, which the designer's editors manager paints.
void TqpxPage::Draw(Canvas&, long double, long double, long double, long double) {}

TqpxDataPage::TqpxDataPage() {
  SetBaseName("Data");
  // A data page has a fixed 1000 × 1000 area.
  TqpxComponent::SetWidth(1000);
  TqpxComponent::SetHeight(1000);
}

TqpxDialogPage::TqpxDialogPage() {
  SetBaseName("DialogPage");
  FontData f = Font().Data();
  f.name = "Tahoma";
  f.size = 8;
  SetFont(f);
}

// ---- TqpxReportPage ---------------------------------------------------------------------------------

namespace {
// Rounds to eight decimal places, so for example 210.000000004 is stored as 210.
long double Round8(long double v) { return std::round(v * 1e8L) / 1e8L; }
}  // namespace

TqpxReportPage::TqpxReportPage() : backPicture_(std::make_unique<TqpxPictureView>()) {
  SetBaseName("Page");
  // The picture view holds the page colour, which starts transparent. The picture is stretched to
  // its box without keeping its shape.
  backPicture_->SetColor(clTransparent);
  backPicture_->SetKeepAspectRatio(false);
  SetDefaults();
}

TqpxReportPage::~TqpxReportPage() {
  // Unlinks the subreport so it no longer refers to this page.
  if (TqpxSubreport* s = GetSubReport()) s->SetPage(nullptr);
}

void TqpxReportPage::UpdateDimensions() {
  // Millimetres are scaled by qp01cm and rounded to whole report units.
  TqpxComponent::SetWidth(RoundHalfEven(paperWidth_ * qp01cm));
  TqpxComponent::SetHeight(RoundHalfEven(paperHeight_ * qp01cm));
}

void TqpxReportPage::SetDefaults() {
  leftMargin_ = rightMargin_ = topMargin_ = bottomMargin_ = 10;
  // No printer layer yet: the default printer's paper is A4 portrait.
  paperWidth_ = 210;
  paperHeight_ = 297;
  orientation_ = poPortrait;
  paperSize_ = kDefaultPaperSize;
  UpdateDimensions();
}

void TqpxReportPage::SetPaperSize(int n) {
  paperSize_ = n;
  // Standard sizes take the table's dimensions. While a template is loading after width or height
  // was read, the stored dimensions win instead. Unknown numbers and 256 leave the dimensions
  // unchanged.
  if (n < kCustomPaperSize && !(IsLoading() && dimensionsRead_)) {
    if (auto p = FindPaperSize(n)) {
      long double w = p->width / 10.0L, h = p->height / 10.0L;
      // For example, size 9 in landscape gives 2100 and 2970, which become 297 × 210 mm.
      if (orientation_ == poLandscape) std::swap(w, h);
      paperWidth_ = w;
      paperHeight_ = h;
    }
  }
  UpdateDimensions();
}

// While a template is read the stored values are taken as they are: the paper number, orientation
// and margins were written consistently and must not rewrite one another.
void TqpxReportPage::SetPaperWidth(long double mm) {
  paperWidth_ = Round8(mm);
  // During loading the read dimensions are flagged so a later SetPaperSize keeps them. Otherwise
  // any explicit width makes the paper custom.
  if (IsLoading()) dimensionsRead_ = true;
  else paperSize_ = kCustomPaperSize;
  UpdateDimensions();
}

void TqpxReportPage::SetPaperHeight(long double mm) {
  paperHeight_ = Round8(mm);
  if (IsLoading()) dimensionsRead_ = true;
  else paperSize_ = kCustomPaperSize;
  UpdateDimensions();
}

// The dimensions are set first, and then SetPaperSize replaces them with the table's values for
// any standard size, unless that loading case applies.
void TqpxReportPage::SetSizeAndDimensions(int size, long double width, long double height) {
  paperWidth_ = Round8(width);
  paperHeight_ = Round8(height);
  SetPaperSize(size);
  UpdateDimensions();
}

void TqpxReportPage::SetOrientation(TqpxPrinterOrientation o) {
  // While loading, only the orientation is stored; the stored dimensions and margins already match
  // it.
  if (o != orientation_ && !IsLoading()) {
    std::swap(paperWidth_, paperHeight_);
    const long double l = leftMargin_, r = rightMargin_, t = topMargin_, b = bottomMargin_;
    if (o == poLandscape) {
      // The margins turn with the paper. For example, going to landscape with left 10, right 20,
      // top 30 and bottom 40 gives left 30, right 40, top 20 and bottom 10.
      leftMargin_ = t;
      rightMargin_ = b;
      topMargin_ = r;
      bottomMargin_ = l;
    } else {
      leftMargin_ = b;
      rightMargin_ = t;
      topMargin_ = l;
      bottomMargin_ = r;
    }
    UpdateDimensions();
  }
  orientation_ = o;
}

void TqpxReportPage::SetColumns(int n) {
  columns_ = n;
  // While loading, the stored column width and positions are kept as read.
  if (IsLoading()) return;
  columnPositions_.Clear();
  if (n > 0) {
    // For example, 210 mm paper with 10 mm margins and 2 columns gives a width of 95 and positions
    // "0" and "95". When n is 0 or less, the positions are emptied and the width is left as it
    // was.
    columnWidth_ = (paperWidth_ - leftMargin_ - rightMargin_) / n;
    for (int i = 0; i < n; ++i) columnPositions_.Add(FormatGeneralFloat(static_cast<double>(i * columnWidth_)));
  }
}

void TqpxReportPage::Loaded() {
  // After loading, later SetPaperSize calls use the table again.
  dimensionsRead_ = false;
  UpdateDimensions();
}

TqpxDataSet* TqpxReportPage::GetDataSet() const noexcept { return dataSet_.As<TqpxDataSet>(); }

void TqpxReportPage::SetDataSet(TqpxDataSet* ds) {
  dataSet_ = ObjectRef(ds);
  dataSetName_ = ds ? ds->GetUserName() : std::string();
}

void TqpxReportPage::SetDataSetName(const std::string& name) {
  dataSetName_ = name;
  TqpxReport* r = Report();
  // The current data set is passed before the reference is replaced. Without a report the
  // reference is cleared.
  dataSet_ = ObjectRef(r ? r->FindDataSet(GetDataSet(), name) : nullptr);
}

TqpxSubreport* TqpxReportPage::GetSubReport() const noexcept { return subReport_.As<TqpxSubreport>(); }
void TqpxReportPage::SetSubReport(TqpxSubreport* s) { subReport_ = ObjectRef(s); }

TqpxBand* TqpxReportPage::FindBand(std::string_view className) const {
  for (TqpxComponent* c : Objects()) {
    auto* b = dynamic_cast<TqpxBand*>(c);
    if (!b) continue;
    // Returns the first match in child order, matching the exact class or a subclass of it.
    if (b->ClassName() == className || b->InheritsFrom(className)) return b;
  }
  return nullptr;
}

void TqpxReportPage::AlignChildren(bool ignoreInvisible, TqpxMirrorControlModes mirrorModes) {
  // Bands are laid out over the printable area, then the page gets its paper size back.
  TqpxComponent::SetWidth((paperWidth_ - leftMargin_ - rightMargin_) * qp01cm);
  TqpxComponent::SetHeight((paperHeight_ - topMargin_ - bottomMargin_) * qp01cm);
  TqpxComponent::AlignChildren(ignoreInvisible, mirrorModes);
  for (TqpxComponent* c : Objects().ToVector()) {
    auto* b = dynamic_cast<TqpxBand*>(c);
    if (!b) continue;
    // Vertical bands reach down to the printable bottom. In multi-column pages, bands that are not
    // page-wide get the column width, and every other band reaches to the printable right edge.
    if (b->GetVertical()) b->SetHeight(GetHeight() - b->GetTop());
    else if (columns_ > 1 && !b->IsPageWideBand()) b->SetWidth(columnWidth_ * qp01cm);
    else b->SetWidth(GetWidth() - b->GetLeft());
    b->MirrorPosition(mirrorModes);
    b->AlignChildren(ignoreInvisible, mirrorModes);
  }
  // Gives the page back its paper size after the bands have been laid out over the printable area.
  UpdateDimensions();
}

void TqpxReportPage::Draw(Canvas& canvas, long double scaleX, long double scaleY, long double offsetX,
                          long double offsetY) {
  TqpxPage::Draw(canvas, scaleX, scaleY, offsetX, offsetY);
  TqpxPictureView& bp = *backPicture_;
  // The picture is sized even when it is not drawn: to the printable area when stretched,
  // otherwise to the picture's own size.
  if (BackPictureStretched) {
    bp.SetWidth((paperWidth_ - leftMargin_ - rightMargin_) * qp01cm);
    bp.SetHeight((paperHeight_ - topMargin_ - bottomMargin_) * qp01cm);
  } else if (bp.HasPicture()) {
    bp.SetWidth(bp.PictureWidth());
    bp.SetHeight(bp.PictureHeight());
  }
  // A hidden picture is never drawn, and a non-printable one is skipped while printing.
  if (!BackPictureVisible || (IsPrinting() && !BackPicturePrintable)) return;
  bp.SetLeft(leftMargin_ * qp01cm);
  bp.SetTop(topMargin_ * qp01cm);
  bp.SetIsPrinting(IsPrinting());
  bp.Draw(canvas, scaleX, scaleY, offsetX, offsetY);
}

}  // namespace qpx
