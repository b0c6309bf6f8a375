// Report pages and bands: paper sizes, orientation, columns, alignment, child chains, hit tests.
#include <gtest/gtest.h>

#include <cmath>

#include "core/pages/Page.h"
#include "core/report/Report.h"
#include "core/views/View.h"
#include "platform/RecordingCanvas.h"

namespace qpx {
namespace {

class Pages : public ::testing::Test {
protected:
  // Class registration runs once for the whole suite, before any test creates pages or bands or
  // loads a template.
  static void SetUpTestSuite() {
    RegisterReportClasses();
    RegisterViewClasses();
  }
};

TEST_F(Pages, PaperTable) {
  // The table holds 66 sizes and stores dimensions at ten times the page's millimetre values:
  // number 9 gives 2100 by 2970, and a page of size 9 reports 210 by 297.
  EXPECT_EQ(PaperSizes().size(), 66u);
  struct Case {
    int number, width, height;
  };
  for (Case k : {Case{9, 2100, 2970}, Case{1, 2159, 2794}, Case{8, 2970, 4200}, Case{11, 1480, 2100}}) {
    auto p = FindPaperSize(k.number);
    ASSERT_TRUE(p) << k.number;
    EXPECT_EQ(p->width, k.width);
    EXPECT_EQ(p->height, k.height);
  }
  EXPECT_FALSE(FindPaperSize(kCustomPaperSize));
  // Both the custom size and the unused number 48 give no entry.
  EXPECT_FALSE(FindPaperSize(48));
}

TEST_F(Pages, NewPageIsA4Portrait) {
  TqpxReportPage p;
  EXPECT_EQ(p.GetPaperSize(), 9);
  EXPECT_EQ(p.GetPaperWidth(), 210);
  EXPECT_EQ(p.GetPaperHeight(), 297);
  // Pixel size comes from paper millimetres by the factor noted below: 210 times 3.77953 is 793.7,
  // which rounds to 794, and 297 gives 1123.
  EXPECT_EQ(p.GetWidth(), 794);
  EXPECT_EQ(p.GetHeight(), 1123);
  EXPECT_EQ(p.Bin, 7);
  EXPECT_EQ(p.BinOtherPages, 7);
  EXPECT_EQ(p.GetPageCount(), 1);
  EXPECT_EQ(p.GetLeftMargin(), 10);
  EXPECT_EQ(p.GetBaseName(), "Page");
  // A count of 0 is not taken and the page keeps 1.
  p.SetPageCount(0);
  EXPECT_EQ(p.GetPageCount(), 1);
  p.SetPageCount(3);
  EXPECT_EQ(p.GetPageCount(), 3);
}

TEST_F(Pages, PaperSizesAndLandscape) {
  TqpxReportPage p;
  p.SetPaperSize(8);  // A3
  EXPECT_EQ(p.GetPaperWidth(), 297);
  EXPECT_EQ(p.GetWidth(), 1123);
  p.SetPaperWidth(100);
  // Setting a width by hand switches the page to the custom size 256.
  EXPECT_EQ(p.GetPaperSize(), 256);
  EXPECT_EQ(p.GetWidth(), 378);  // round(100 * 3.77953)
  p.SetLeftMargin(10);
  p.SetTopMargin(20);
  p.SetRightMargin(30);
  p.SetBottomMargin(40);
  // Turning to landscape swaps width and height, so 100 by 420 becomes 420 by 100, and rotates the
  // margins: left takes top's 20, top takes right's 30, right takes bottom's 40, and bottom takes
  // left's 10.
  p.SetOrientation(poLandscape);
  EXPECT_EQ(p.GetPaperWidth(), 420);
  EXPECT_EQ(p.GetPaperHeight(), 100);
  EXPECT_EQ(p.GetLeftMargin(), 20);
  EXPECT_EQ(p.GetTopMargin(), 30);
  EXPECT_EQ(p.GetRightMargin(), 40);
  EXPECT_EQ(p.GetBottomMargin(), 10);
  p.SetOrientation(poLandscape);  // no change: no second rotation
  EXPECT_EQ(p.GetLeftMargin(), 20);
  p.SetOrientation(poPortrait);
  EXPECT_EQ(p.GetLeftMargin(), 10);
  EXPECT_EQ(p.GetTopMargin(), 20);
  EXPECT_EQ(p.GetPaperWidth(), 100);
  // A table size in landscape comes swapped.
  p.SetOrientation(poLandscape);
  // A size chosen from the table while in landscape arrives already swapped: A4 gives 297 wide and
  // 794 pixels high, from 210 mm.
  p.SetPaperSize(9);
  EXPECT_EQ(p.GetPaperWidth(), 297);
  EXPECT_EQ(p.GetHeight(), 794);
  p.SetPaperHeight(123.123456789);
  // Paper dimensions are rounded to eight decimal places.
  EXPECT_EQ(p.GetPaperHeight(), std::round(123.123456789L * 1e8L) / 1e8L);
}

TEST_F(Pages, ColumnsSplitThePrintableWidth) {
  TqpxReportPage p;
  p.SetColumns(3);
  // Columns split the printable width, 210 minus 20 mm of margins: 190 / 3 = 63.333, and the third
  // column starts at 2 × 63.333 = 126.667.
  EXPECT_NEAR(static_cast<double>(p.GetColumnWidth()), 63.3333333, 1e-6);
  ASSERT_EQ(p.ColumnPositions().Count(), 3);
  EXPECT_EQ(p.ColumnPositions()[0], "0");
  EXPECT_NEAR(std::stod(p.ColumnPositions()[2]), 126.6666667, 1e-6);
  // Zero columns leaves no positions at all.
  p.SetColumns(0);
  EXPECT_EQ(p.ColumnPositions().Count(), 0);
}

TEST_F(Pages, AlignChildrenSizesBandsToThePrintableArea) {
  TqpxReport report;
  auto* page = TqpxComponent::Create<TqpxReportPage>(&report);
  auto* title = TqpxComponent::Create<TqpxReportTitle>(page);
  auto* data = TqpxComponent::Create<TqpxMasterData>(page);
  auto* vband = TqpxComponent::Create<TqpxMasterData>(page);
  title->SetBounds(0, 0, 10, 20);
  data->SetBounds(5, 40, 10, 20);
  vband->SetVertical(true);
  vband->SetBounds(100, 30, 50, 10);
  page->SetColumns(2);
  page->AlignChildren();
  // With ten-millimetre margins the printable area is 190 by 277 mm; the vertical band, whose top
  // is 30, is stretched to reach the bottom of that area.
  const long double printableW = (210 - 20) * qp01cm, printableH = (297 - 20) * qp01cm;
  // A title band stays page-wide even with two columns, while the data band is cut to the column
  // width.
  EXPECT_NEAR(double(title->GetWidth()), double(printableW), 1e-9);  // page-wide in columns too
  EXPECT_NEAR(double(data->GetWidth()), double(page->GetColumnWidth() * qp01cm), 1e-9);
  EXPECT_NEAR(double(vband->GetHeight()), double(printableH - 30), 1e-9);
  EXPECT_EQ(page->GetWidth(), 794);  // the page gets its paper size back
  // Looking up TqpxDataBand returns the master data band, and a class that has no band on the page
  // returns null.
  EXPECT_EQ(page->FindBand("TqpxDataBand"), data);
  EXPECT_EQ(page->FindBand("TqpxReportTitle"), title);
  EXPECT_EQ(page->FindBand("TqpxOverlay"), nullptr);
}

TEST_F(Pages, ChildChainRefusesCircles) {
  TqpxChild a, b, c;
  a.SetChild(&b);
  b.SetChild(&c);
  try {
    // Linking c to a would close the loop a, b, c, a, so the call throws and c's link stays null.
    c.SetChild(&a);
    FAIL() << "a circular chain was accepted";
  } catch (const ECircularChildReference& e) {
    EXPECT_STREQ(e.what(), "Circular child reference is not allowed");
    EXPECT_EQ(e.Name(), "clCirRefNotAllow");
  }
  EXPECT_EQ(c.GetChild(), nullptr);
  // Pointing a band at itself is a circle as well, and the refused call leaves a's earlier link to
  // b unchanged.
  EXPECT_THROW(a.SetChild(&a), ECircularChildReference);
  EXPECT_EQ(a.GetChild(), &b);
  TqpxMasterData m;
  m.SetChild(&a);
  EXPECT_EQ(m.GetChild(), &a);
  m.SetChild(nullptr);
  EXPECT_EQ(m.GetChild(), nullptr);
}

TEST_F(Pages, ChildReferenceClearsWhenTheChildIsFreed) {
  TqpxReport report;
  auto* page = TqpxComponent::Create<TqpxReportPage>(&report);
  auto* data = TqpxComponent::Create<TqpxMasterData>(page);
  auto* child = TqpxComponent::Create<TqpxChild>(page);
  data->SetChild(child);
  // Deleting the child through its page also clears the data band's reference, so no dangling
  // pointer is left.
  page->DeleteChild(child);
  EXPECT_EQ(data->GetChild(), nullptr);
}

TEST_F(Pages, BandHitTests) {
  TqpxMasterData b;
  b.SetBounds(0, 100, 200, 50);
  b.SetBandDesignHeader(20);
  struct Case {
    long double x, y;
    bool inside;
  };
  // With top 100, height 50 and a 20-unit header, y from 80 to 152 counts as inside: the caption
  // strip adds area above the band, and 2 units of slack lie past the bottom and right edges but
  // none past the left.
  for (Case k : {Case{100, 80, true}, Case{100, 79.5, false}, Case{202, 120, true}, Case{202.5, 120, false},
                 Case{0, 152, true}, Case{0, 152.5, false}, Case{-0.5, 120, false}}) {
    EXPECT_EQ(b.IsContain(k.x, k.y), k.inside) << k.x << "," << k.y;
  }
  TqpxMasterData flat;
  flat.SetBounds(0, 100, 200, 0);
  EXPECT_TRUE(flat.IsContain(10, 106));
  EXPECT_FALSE(flat.IsContain(10, 96));  // no caption strip: the top gets nothing for height 0
  TqpxMasterData v;
  v.SetVertical(true);
  // For a vertical band the 15-unit header lies to the left, so x = 85 is inside and 84.5 is not.
  v.SetBounds(100, 0, 30, 0);
  v.SetBandDesignHeader(15);
  EXPECT_TRUE(v.IsContain(85, 0));
  EXPECT_FALSE(v.IsContain(84.5, 0));
  EXPECT_TRUE(v.IsContain(100, -4));
}

TEST_F(Pages, BandNamesAndNumbers) {
  EXPECT_EQ(TqpxMasterData().BandName(), "MasterData");
  EXPECT_EQ(TqpxDataBand4().BandName(), "Data4");
  EXPECT_EQ(TqpxOverlay().BandNumber(), 17);
  EXPECT_EQ(TqpxGroupHeader().BandNumber(), 12);
  EXPECT_EQ(TqpxMasterData().BandHeaderColor(), RGBColor(224, 167, 48));
}

TEST_F(Pages, DataBandColumns) {
  TqpxMasterData d;
  d.Columns = 3;
  d.ColumnWidth = 100;
  d.ColumnGap = 10;
  // The left of column 3 is 2 × (100 + 10) = 220.
  d.SetCurColumn(3);
  EXPECT_EQ(d.GetLeft(), 220);
  d.MaxY = 55;
  // Asking for column 4 of 3 wraps to column 1, which resets the left edge to 0 and MaxY to 0.
  d.SetCurColumn(4);
  EXPECT_EQ(d.GetCurColumn(), 1);
  EXPECT_EQ(d.GetLeft(), 0);
  EXPECT_EQ(d.MaxY, 0);
}

TEST_F(Pages, DesignDrawingOutlinesBandsAndDrawsObjects) {
  TqpxReport report;
  auto* page = TqpxComponent::Create<TqpxReportPage>(&report);
  auto* band = TqpxComponent::Create<TqpxMasterData>(page);
  band->SetName("MasterData1");
  band->SetBounds(0, 40, 700, 60);
  band->SetBandDesignHeader(20);
  auto* shape = TqpxComponent::Create<TqpxShapeView>(band);
  shape->SetBounds(10, 5, 100, 30);
  RecordingCanvas c;
  DrawDesignPage(c, *page, 1);
  // The page is drawn at scale 1 with the 10 mm margins as origin, so the band's top lies at oy +
  // 40 and its 20-unit header strip spans from 20 above that down to it.
  const long double ox = 10 * qp01cm, oy = 10 * qp01cm;
  const double bx = std::lrint(double(ox)), by = std::lrint(double(oy + 40));
  bool outline = false, strip = false, shapeRect = false;
  for (const Record& r : c.Records()) {
    if (auto* f = std::get_if<rec::FillRect>(&r); f && f->color == RGBColor(224, 167, 48)) {
      strip = true;
      EXPECT_EQ(f->rect.top, by - 20);
      EXPECT_EQ(f->rect.bottom, by);
    }
    if (auto* q = std::get_if<rec::Rectangle>(&r)) {
      if (q->rect.left == bx && q->rect.top == by - 20) outline = true;
      // The shape's position is relative to its band: left 10 and top 5 become ox + 10 and oy + 45
      // on the page.
      if (q->rect.left == std::lrint(double(ox + 10)) && q->rect.top == std::lrint(double(oy + 45))) shapeRect = true;
    }
  }
  EXPECT_TRUE(strip);
  EXPECT_TRUE(outline);
  EXPECT_TRUE(shapeRect);
  EXPECT_FALSE(band->IsDesigning());  // the designing flag does not outlive the drawing
}

TEST_F(Pages, FillMemoOnlyForVisibleFills) {
  TqpxMasterData b;
  b.SetBounds(0, 0, 100, 40);
  // A band with no fill set gets no fill memo, and a null band gets none even with a glass fill.
  EXPECT_EQ(b.CreateFillMemo(), nullptr);
  TqpxNullBand n;
  n.SetFillType(ftGlass);
  EXPECT_EQ(n.CreateFillMemo(), nullptr);
}

}  // namespace
}  // namespace qpx
