// The export matrix: boundaries, placement, fragments, styles and the page-by-page grid.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <tuple>

#include "ExportFixture.h"
#include "export/base/ExportMatrix.h"
#include "export/base/ExportRun.h"

namespace qpx {
namespace {

// Views on one band of one page at the origin, so that absolute positions are the given ones.
struct Views {
  TqpxReport report;
  TqpxReportPage* page = nullptr;
  TqpxMasterData* band = nullptr;

  // The 2000 by 2000 band at the origin holds every view the helpers create.
  Views() {
    test::RegisterExportAll();
    page = TqpxComponent::Create<TqpxReportPage>(&report);
    band = TqpxComponent::Create<TqpxMasterData>(page);
    band->SetBounds(0, 0, 2000, 2000);
  }
  TqpxMemoView* Memo(const std::string& text, long double l, long double t, long double w, long double h) {
    auto* m = TqpxComponent::Create<TqpxMemoView>(band);
    m->SetBounds(l, t, w, h);
    m->SetText(text);
    return m;
  }
  TqpxLineView* Line(long double l, long double t, long double w, long double h) {
    auto* v = TqpxComponent::Create<TqpxLineView>(band);
    v->SetBounds(l, t, w, h);
    return v;
  }
  TqpxShapeView* Rect(long double l, long double t, long double w, long double h, Color fill) {
    auto* v = TqpxComponent::Create<TqpxShapeView>(band);
    v->SetBounds(l, t, w, h);
    v->SetColor(fill);
    return v;
  }
};

// The text at the top-left cell of every confirmed object, by text.
std::map<std::string, std::tuple<int, int, int, int>> Placements(TqpxIEMatrix& m) {
  std::map<std::string, std::tuple<int, int, int, int>> r;
  for (int id = 0; id < m.GetObjectsCount(); ++id) {
    int x, y, dx, dy;
    TqpxIEMObject* o = m.GetObjectById(id);
    // Only objects still present after Prepare that have a grid position and non-empty text are
    // kept. A repeated text overwrites the earlier entry.
    if (m.IsExist(id) && m.GetObjectPos(id, x, y, dx, dy) && !o->Text().empty()) r[o->Text()] = {x, y, dx, dy};
  }
  return r;
}

// B starts 0.3 past A's end. With inaccuracy 0.5, 100.3 merges into 100, leaving the x boundaries
// 0, 100 and 200: Width is 3 and B starts at column 1. With 0, 100.3 adds a fourth boundary and B
// starts at column 2.
TEST(Matrix, InaccuracyMergesCloseBoundaries) {
  struct Case {
    long double inaccuracy;
    int width;
  };
  for (Case c : {Case{0.5L, 3}, Case{0, 4}}) {
    Views v;
    TqpxIEMatrix m;
    m.Inaccuracy = c.inaccuracy;
    m.AddObject(v.Memo("A", 0, 0, 100, 20));
    m.AddObject(v.Memo("B", 100.3L, 0, 99.7L, 20));
    m.Prepare();
    EXPECT_EQ(m.Width(), c.width) << "inaccuracy " << static_cast<double>(c.inaccuracy);
    const auto p = Placements(m);
    ASSERT_EQ(p.size(), 2u);
    // With no merging the gap between the two is a column of its own.
    EXPECT_EQ(std::get<0>(p.at("B")), c.width == 3 ? 1 : 2);
  }
}

// A 35-high memo with MaxCellHeight 10 gets boundaries every 10 from its top plus its bottom: 0,
// 10, 20, 30, 35. So it spans 4 rows.
TEST(Matrix, MaxCellHeightSplitsLongRows) {
  Views v;
  TqpxIEMatrix m;
  m.MaxCellHeight = 10;
  m.AddObject(v.Memo("A", 0, 0, 50, 35));
  m.Prepare();
  const std::vector<long double> expected{0, 10, 20, 30, 35};
  EXPECT_EQ(m.YPositions(), expected);
  EXPECT_EQ(std::get<3>(Placements(m).at("A")), 4);
}

// B covers the top-left 100x20 of A's 200x40, so A's text must move to a visible fragment.
TEST(Matrix, CoveredTextGoesToTheFirstQualifyingFragment) {
  Views v;
  TqpxIEMatrix m;
  m.AddObject(v.Memo("A", 0, 0, 200, 40));
  m.AddObject(v.Memo("B", 0, 0, 100, 20));
  m.Prepare();
  const auto p = Placements(m);
  ASSERT_TRUE(p.count("A"));
  // Reading order: the fragment right of B (column 1, rows 0-1) comes first and qualifies.
  EXPECT_EQ(p.at("A"), std::make_tuple(1, 0, 1, 2));
  EXPECT_EQ(p.at("B"), std::make_tuple(0, 0, 1, 1));
}

TEST(Matrix, CoveredTextIsNeverLost) {
  Views v;
  TqpxIEMatrix m;
  m.AddObject(v.Memo("A", 0, 0, 90, 90));
  // Only a strip at A's bottom stays visible: no fragment qualifies, the largest one takes the text.
  m.AddObject(v.Memo("B", 0, 0, 90, 70));
  m.Prepare();
  const auto p = Placements(m);
  ASSERT_TRUE(p.count("A")) << "the covered text vanished from the grid";
  // A keeps the row from 70 to 90 below B, one column wide.
  EXPECT_EQ(p.at("A"), std::make_tuple(0, 1, 1, 1));
  EXPECT_EQ(m.GetObject(0, 1)->Text(), "A");
}

// A memo over a red rectangle. With black text the cell takes red. With red text, the same colour
// as the fill, the cell's colour is transparent.
TEST(Matrix, TransparentTextTakesTheColourBeneath) {
  struct Case {
    Color font;
    Color expected;
  };
  const Color red = RGBColor(255, 0, 0);
  for (Case c : {Case{clBlack, red}, Case{red, clTransparent}}) {
    Views v;
    TqpxIEMatrix m;
    m.AddObject(v.Rect(0, 0, 100, 20, red));
    auto* memo = v.Memo("T", 0, 0, 100, 20);
    memo->Font().SetColor(c.font);
    m.AddObject(memo);
    m.Prepare();
    TqpxIEMStyle* s = m.GetStyle(0, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(m.GetObject(0, 0)->Text(), "T");
    EXPECT_EQ(s->Color, c.expected);
  }
}

// B lies 30 below A. With EmptyLines the gap from 20 to 50 stays a row and B is in row 2. Without
// it, B moves up to row 1 and the last boundary is 40.
TEST(Matrix, EmptyLinesOffRemovesGaps) {
  for (bool emptyLines : {true, false}) {
    Views v;
    TqpxIEMatrix m;
    m.EmptyLines = emptyLines;
    m.AddObject(v.Memo("A", 0, 0, 100, 20));
    m.AddObject(v.Memo("B", 0, 50, 100, 20));
    m.Prepare();
    const std::vector<long double> expected =
        emptyLines ? std::vector<long double>{0, 20, 50, 70} : std::vector<long double>{0, 20, 40};
    EXPECT_EQ(m.YPositions(), expected) << "EmptyLines " << emptyLines;
    EXPECT_EQ(std::get<1>(Placements(m).at("B")), emptyLines ? 2 : 1);
  }
}

TEST(Matrix, LinesBecomeOneUnitCellsWithOneFrameSide) {
  struct Case {
    long double w, h;
    int side;
    long double cellW, cellH;
  };
  // A zero-width line becomes a 1-wide text cell framed on the left; a zero-height line becomes a
  // 1-high cell framed on top.
  for (Case c : {Case{0, 40, fsLeftSide, 1, 40}, Case{60, 0, fsTopSide, 60, 1}}) {
    Views v;
    TqpxIEMatrix m;
    m.AddObject(v.Line(50, 10, c.w, c.h));
    m.Prepare();
    ASSERT_EQ(m.GetObjectsCount(), 1);
    TqpxIEMObject* o = m.GetObjectById(0);
    EXPECT_TRUE(o->IsText);
    EXPECT_EQ(o->Width, c.cellW);
    EXPECT_EQ(o->Height, c.cellH);
    ASSERT_NE(o->Style, nullptr);
    EXPECT_EQ(o->Style->FrameTyp, c.side);
  }
}

// A transparent rectangle is split into four Line objects already at AddObject, with no Prepare. A
// filled one is one Rect cell framed on all sides in its fill colour.
TEST(Matrix, RectanglesBecomeFourLinesOrOneFramedCell) {
  {
    Views v;
    TqpxIEMatrix m;
    m.AddObject(v.Rect(10, 10, 100, 50, clTransparent));
    EXPECT_EQ(m.GetObjectsCount(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m.GetObjectById(i)->Name, "Line");
  }
  {
    Views v;
    TqpxIEMatrix m;
    const Color green = RGBColor(0, 160, 0);
    m.AddObject(v.Rect(10, 10, 100, 50, green));
    ASSERT_EQ(m.GetObjectsCount(), 1);
    TqpxIEMObject* o = m.GetObjectById(0);
    EXPECT_EQ(o->Name, "Rect");
    EXPECT_EQ(o->Style->FrameTyp, fsLeftSide | fsRightSide | fsTopSide | fsBottomSide);
    EXPECT_EQ(o->Style->Color, green);
  }
}

// A and B differ only in text and position, so they share one style; C's font size of 14 adds the
// second.
TEST(Matrix, EqualStylesAreStoredOnce) {
  Views v;
  TqpxIEMatrix m;
  m.AddObject(v.Memo("A", 0, 0, 100, 20));
  m.AddObject(v.Memo("B", 100, 0, 100, 20));
  auto* bold = v.Memo("C", 200, 0, 100, 20);
  bold->Font().SetSize(14);
  m.AddObject(bold);
  m.Prepare();
  EXPECT_EQ(m.GetStylesCount(), 2);
  EXPECT_EQ(m.GetObjectById(0)->StyleIndex, m.GetObjectById(1)->StyleIndex);
  EXPECT_NE(m.GetObjectById(0)->StyleIndex, m.GetObjectById(2)->StyleIndex);
}

// Shadow width 4 on a 100x40 memo shrinks the body to 96x36. It adds one Shadow strip at left 96
// and another at top 36.
TEST(Matrix, DropShadowAddsTwoStrips) {
  Views v;
  TqpxIEMatrix m;
  auto* memo = v.Memo("S", 0, 0, 100, 40);
  memo->Frame().SetDropShadow(true);
  memo->Frame().SetShadowWidth(4);
  m.AddObject(memo);
  ASSERT_EQ(m.GetObjectsCount(), 3);
  EXPECT_EQ(m.GetObjectById(0)->Width, 96);
  EXPECT_EQ(m.GetObjectById(0)->Height, 36);
  EXPECT_EQ(m.GetObjectById(1)->Name, "Shadow");
  EXPECT_EQ(m.GetObjectById(1)->Left, 96);
  EXPECT_EQ(m.GetObjectById(2)->Top, 36);
  // The view itself is left as it was.
  EXPECT_EQ(memo->GetWidth(), 100);
  EXPECT_TRUE(memo->Frame().GetDropShadow());
}

TEST(Matrix, GettersAnswerOutsideTheRanges) {
  TqpxIEMatrix m;
  // Page 1 has mirrored margins and reports left 20 and right 10, swapped from page 0's left 10.
  m.AddPage(0, 794, 1123, 10, 10, 20, 10, true, 0);
  m.AddPage(1, 794, 1123, 10, 10, 20, 10, true, 1);
  // Before Prepare, and for any index out of range, cell queries give -1, object and page queries
  // give null, numbers give 0 and flags give false.
  EXPECT_EQ(m.GetCell(-1, 0), -1);
  EXPECT_EQ(m.GetCell(0, 0), -1);
  EXPECT_EQ(m.GetObjectById(5), nullptr);
  EXPECT_EQ(m.GetObjectById(-1), nullptr);
  EXPECT_EQ(m.GetStyleById(0), nullptr);
  EXPECT_EQ(m.GetIEPages(2), nullptr);
  EXPECT_EQ(m.GetPageWidth(2), 0);
  EXPECT_EQ(m.GetPageLMargin(-1), 0);
  EXPECT_FALSE(m.GetPageMirrorMargin(-1));
  // The second page of mirrored margins swaps left and right.
  EXPECT_FALSE(m.GetPageMirrorMargin(0));
  EXPECT_EQ(m.GetPageLMargin(0), 10);
  EXPECT_TRUE(m.GetPageMirrorMargin(1));
  EXPECT_EQ(m.GetPageLMargin(1), 20);
  EXPECT_EQ(m.GetPageRMargin(1), 10);
  EXPECT_EQ(m.GetPageOrientation(1), 1);
}

TEST(Matrix, DuplicateFilterLooksBackOneHundredEntries) {
  Views v;
  TqpxIEMatrix m;
  m.AddObject(v.Memo("first", 0, 0, 1, 1));
  // Each memo adds left and left plus 1, so the sixty memos add 120 distinct boundaries. That
  // pushes 0 more than 100 entries back, and "again" adds it a second time.
  for (int i = 0; i < 60; ++i) m.AddObject(v.Memo("x" + std::to_string(i), 10 + 2 * i, 0, 1, 1));
  m.AddObject(v.Memo("again", 0, 0, 1, 1));
  const auto count0 = std::count(m.XPositions().begin(), m.XPositions().end(), 0.0L);
  EXPECT_EQ(count0, 2) << "0 lies more than 100 entries back and is added again";
  m.Prepare();
  // Without Inaccuracy the duplicate stays, as a column of no width.
  EXPECT_EQ(std::count(m.XPositions().begin(), m.XPositions().end(), 0.0L), 2);
}

// The nested bands put far at 1.8e8, so it is skipped with a warning. ok alone gives the
// boundaries 0 and 10, so Width is 2.
TEST(Matrix, HostileGeometryIsSkippedOrRefused) {
  Views v;
  TqpxIEMatrix m;
  // Each position is in range on its own; nested, they add up to one beyond any paper.
  auto* farBand = TqpxComponent::Create<TqpxMasterData>(v.page);
  farBand->SetBounds(9e7L, 9e7L, 100, 100);
  auto* far = TqpxComponent::Create<TqpxMemoView>(farBand);
  far->SetBounds(9e7L, 9e7L, 10, 10);
  m.AddObject(far);
  m.AddObject(v.Memo("ok", 0, 0, 10, 10));
  EXPECT_EQ(m.GetObjectsCount(), 1);
  ASSERT_EQ(m.Warnings().size(), 1u);
  EXPECT_NE(m.Warnings()[0].find("skipped"), std::string::npos);
  m.Prepare();
  EXPECT_EQ(m.Width(), 2);

  TqpxIEMatrix split;
  // A 1000-wide memo split into cells of 1e-6 would need about 1e9 columns, and Prepare refuses
  // it.
  split.MaxCellWidth = 1e-6L;
  split.AddObject(v.Memo("wide", 0, 0, 1000, 10));
  EXPECT_THROW(split.Prepare(), EMatrixTooLarge);

  TqpxIEMatrix grid;
  // Ten thousand staggered 2x2 memos give 20000 boundaries each way, and Prepare refuses that grid
  // too.
  for (int i = 0; i < 10000; ++i) grid.AddObject(v.Memo("d", i * 3, i * 3, 2, 2));
  EXPECT_THROW(grid.Prepare(), EMatrixTooLarge);
}

TEST(Matrix, ClearResetsExtentsAndKeepsTheMinima) {
  Views v;
  TqpxIEMatrix m;
  m.AddObject(v.Memo("A", 30, 40, 100, 20));
  m.AddPage(0, 100, 100, 0, 0, 0, 0, false, 0);
  // DeltaY is 60, the memo's bottom at 40 plus 20.
  EXPECT_EQ(m.DeltaY(), 60);
  m.Prepare();
  m.Clear();
  EXPECT_EQ(m.GetObjectsCount(), 0);
  EXPECT_EQ(m.Width(), 0);
  EXPECT_EQ(m.MaxHeight(), 0);
  EXPECT_EQ(m.DeltaY(), 0);
  // Clear empties objects and extents, but MinLeft and MinTop keep 30 and 40.
  EXPECT_EQ(m.MinLeft(), 30);
  EXPECT_EQ(m.MinTop(), 40);
}

TEST(Matrix, HeaderFooterFlagsAndDotMatrixFonts) {
  Views v;
  auto* header = TqpxComponent::Create<TqpxPageHeader>(v.page);
  auto* inHeader = TqpxComponent::Create<TqpxMemoView>(header);
  inHeader->SetBounds(0, 0, 50, 10);
  inHeader->SetText("h");
  TqpxIEMatrix m;
  m.DotMatrix = true;
  // Objects of the band passed to SetPageHeader get the Header flag. DotMatrix makes the body
  // style's font size 9.
  m.SetPageHeader(header);
  m.AddObject(inHeader);
  m.AddObject(v.Memo("body", 0, 20, 50, 10));
  EXPECT_TRUE(m.GetObjectById(0)->Header);
  EXPECT_FALSE(m.GetObjectById(1)->Header);
  EXPECT_FALSE(m.GetObjectById(0)->Footer);
  EXPECT_EQ(m.GetObjectById(1)->Style->Font.size, 9);
}

// A 4x4 picture in a 40x30 view is rendered at the view's size. A 40000-wide picture becomes a
// plain text cell with one warning. Only one object's image is held at a time: fetching object 1
// unloads object 0's, and fetching 0 again reloads it.
TEST(Matrix, PicturesAreRenderedIntoTheCache) {
  Views v;
  TqpxIEMatrix m;
  auto* pic = TqpxComponent::Create<TqpxPictureView>(v.band);
  pic->SetBounds(10, 10, 40, 30);
  pic->SetPicture(std::make_shared<Picture>(4, 4, 0xFF0000FFu));
  m.AddObject(pic);
  auto* huge = TqpxComponent::Create<TqpxPictureView>(v.band);
  huge->SetBounds(0, 100, 40000, 10);
  m.AddObject(huge);
  m.AddObject(v.Memo("after", 0, 200, 10, 10));
  ASSERT_EQ(m.GetObjectsCount(), 3);
  ASSERT_EQ(m.Warnings().size(), 1u) << "the picture too large to render is a plain cell";
  m.Prepare();
  TqpxIEMObject* o = m.GetObjectById(0);
  EXPECT_FALSE(o->IsText);
  ASSERT_GT(o->ImageIndex, 0);
  ASSERT_NE(o->Image, nullptr);
  EXPECT_EQ(o->Image->Width(), 40);
  EXPECT_EQ(o->Image->Height(), 30);
  // The picture fills the view: a pixel in the middle is the picture's red.
  EXPECT_EQ(o->Image->PixelColor(20, 15), RGBColor(255, 0, 0));
  TqpxIEMObject* plain = m.GetObjectById(1);
  EXPECT_TRUE(plain->IsText);
  EXPECT_EQ(plain->ImageIndex, -1);
  EXPECT_EQ(o->Image, nullptr) << "handing out the next object unloads the previous image";
  EXPECT_NE(m.GetObjectById(0)->Image, nullptr) << "and it is loaded again on demand";

  TqpxIEMatrix noImages;
  // With Images off, even a renderable picture becomes a text cell with no image index.
  noImages.Images = false;
  noImages.AddObject(pic);
  EXPECT_TRUE(noImages.GetObjectById(0)->IsText);
  EXPECT_EQ(noImages.GetObjectById(0)->ImageIndex, -1);
}

TEST(Matrix, PageBackgroundOnlyWhenAsked) {
  test::PreparedReport r({{{"x", 0, 0, 100, 20}}});
  r.page->SetColor(RGBColor(200, 200, 255));
  auto bg = MakePageBackground(*r.page);
  // The page background is added only when Background is set.
  for (bool background : {false, true}) {
    TqpxIEMatrix m;
    m.Background = background;
    m.AddObject(bg.get());
    EXPECT_EQ(m.GetObjectsCount(), background ? 1 : 0);
  }
}

// ---- page by page --------------------------------------------------------------------------------

// Texts of the confirmed objects of every page: (text, column, span, row from the page's first
// object, rows).
using PageGrid = std::vector<std::tuple<std::string, int, int, int, int>>;

// Adds every view of every band on prepared page i, then records the page's size with zero margins
// and its index.
void AddPageObjects(TqpxIEMatrix& m, TqpxCustomPreviewPages& store, int i) {
  auto* page = dynamic_cast<TqpxReportPage*>(store.GetPage(i));
  for (std::size_t b = 0; b < page->Objects().Count(); ++b) {
    TqpxComponent* band = page->Objects()[b];
    for (std::size_t k = 0; k < band->Objects().Count(); ++k) m.AddObject(band->Objects()[k]);
  }
  m.AddPage(0, page->GetWidth(), page->GetHeight(), 0, 0, 0, 0, false, i);
}

// Collects the texts whose top lies in [from, to). Rows are counted from the row of the lowest
// such top, so slices of different matrices compare equal despite their offsets. The result is
// sorted so that order does not matter.
PageGrid GridOf(TqpxIEMatrix& m, long double from, long double to) {
  PageGrid g;
  long double firstTop = std::numeric_limits<long double>::max();
  for (int id = 0; id < m.GetObjectsCount(); ++id) {
    TqpxIEMObject* o = m.GetObjectById(id);
    if (o->Top >= from && o->Top < to) firstTop = std::min(firstTop, o->Top);
  }
  const auto& ys = m.YPositions();
  const int firstRow = static_cast<int>(std::lower_bound(ys.begin(), ys.end(), firstTop) - ys.begin());
  for (int id = 0; id < m.GetObjectsCount(); ++id) {
    int x, y, dx, dy;
    TqpxIEMObject* o = m.GetObjectById(id);
    if (!m.IsExist(id) || o->Text().empty() || o->Top < from || o->Top >= to) continue;
    m.GetObjectPos(id, x, y, dx, dy);
    g.emplace_back(o->Text(), x, dx, y - firstRow, dy);
  }
  std::sort(g.begin(), g.end());
  return g;
}

// whole prepares all pages at once. each first runs a column pass over all pages, which gathers x
// boundaries and keeps no objects. After Clear, each page prepared alone must then match whole's x
// positions and its slice of whole's grid. This is tried with and without inaccuracy and a maximum
// cell width.
TEST(Matrix, PageByPagePrepareGivesTheGridOfOnePrepare) {
  // Pages whose columns differ: a column boundary of one page splits the cells of another.
  std::vector<test::PageTexts> pages{
      {{"a1", 0, 0, 120, 20}, {"a2", 120, 0, 80, 20}, {"a3", 0, 20, 200, 30}},
      {{"b1", 0, 5, 60, 20}, {"b2", 60, 5, 140, 20}, {"b3", 60.2L, 40, 50, 20}},
      {{"c1", 30, 0, 300, 25}},
  };
  for (long double inaccuracy : {0.0L, 0.5L}) {
    for (long double maxW : {0.0L, 50.0L}) {
      test::PreparedReport r(pages);
      auto setup = [&](TqpxIEMatrix& m) {
        m.Inaccuracy = inaccuracy;
        m.MaxCellWidth = maxW;
      };
      TqpxIEMatrix whole;
      setup(whole);
      for (int i = 0; i < r.store->GetCount(); ++i) AddPageObjects(whole, *r.store, i);
      whole.Prepare();

      TqpxIEMatrix each;
      setup(each);
      each.BeginColumnPass();
      for (int i = 0; i < r.store->GetCount(); ++i) AddPageObjects(each, *r.store, i);
      each.EndColumnPass();
      EXPECT_EQ(each.GetObjectsCount(), 0) << "the column pass keeps no objects";
      for (int i = 0; i < r.store->GetCount(); ++i) {
        each.Clear();
        AddPageObjects(each, *r.store, i);
        each.Prepare();
        EXPECT_EQ(each.XPositions(), whole.XPositions());
        // Page i of whole runs from the previous page break, or 0 for the first page, to its own
        // break.
        const long double from = i == 0 ? 0 : whole.GetPageBreak(i - 1);
        EXPECT_EQ(GridOf(each, 0, 1e9L), GridOf(whole, from, whole.GetPageBreak(i)))
            << "page " << i << " inaccuracy " << static_cast<double>(inaccuracy) << " max width "
            << static_cast<double>(maxW);
      }
    }
  }
}

}  // namespace
}  // namespace qpx
