// Page layout, zoom, scrolling, the current page and the keys of the preview model.
#include <gtest/gtest.h>

#include "ModelSupport.h"
#include "preview/PageList.h"

namespace qpx {
namespace {

using test::A4Pages;
using test::FakeView;
using test::SizedPages;

// One CalcBounds scenario: the area width, the page sizes in order, the expected unmirrored bounds
// at zoom 1, each page's expected left edge when mirrored, and the scroll sizes.
struct RowCase {
  const char* name;
  std::int64_t area;
  std::vector<std::pair<std::int64_t, std::int64_t>> sizes;
  std::vector<TqpxPixelRect> expected;  // left to right
  std::vector<std::int64_t> mirroredLeft;
  std::int64_t scrollWidth, scrollHeight;
};

TEST(PageList, CalcBoundsRowsCentringAndMirroring) {
  // Mirrored, the same shift is taken from the right edge. In "one row", page 0 starts at 1000 -
  // 40 - 200 + 10 = 770, and the other pages follow leftwards 10 apart. In "odd shift", 101 - 25 -
  // 50 + 10 = 36, one more than unmirrored because the halving truncated. The scroll sizes add a
  // trailing 10 to the widest row and to the last bottom (930 + 10, 310 + 10).
  const std::vector<RowCase> cases = {
      // 930 of 1000 taken: (1000 - 930 + 10) / 2 + 10 = 50; the row is as tall as its tallest page.
      {"one row", 1000, {{200, 300}, {300, 100}, {400, 200}},
       {{50, 10, 250, 310}, {260, 10, 560, 110}, {570, 10, 970, 210}}, {770, 460, 50}, 940, 320},
      // Wrapping: each row centred on its own and placed 10 below the tallest page above.
      {"three rows", 500, {{200, 300}, {300, 100}, {400, 200}},
       {{160, 10, 360, 310}, {110, 320, 410, 420}, {60, 430, 460, 630}}, {160, 110, 60}, 420, 640},
      // Wider than the area: the first page of a row always enters, at 10.
      {"too wide", 100, {{300, 50}}, {{10, 10, 310, 60}}, {10}, 320, 70},
      // The centring shift is truncated: (101 - 60 + 10) / 2 = 25.
      {"odd shift", 101, {{50, 50}}, {{35, 10, 85, 60}}, {36}, 70, 70},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.name);
    TqpxPageList list;
    for (auto [w, h] : c.sizes) list.Add(w, h);
    // GetPageBounds below is given the same area, zoom 1 and the mirror flag.
    list.CalcBounds(c.area);
    ASSERT_EQ(list.Count(), static_cast<int>(c.expected.size()));
    for (int i = 0; i < list.Count(); ++i) {
      EXPECT_EQ(list.GetPageBounds(i, c.area, 1, false), c.expected[static_cast<std::size_t>(i)]) << "page " << i;
      const TqpxPixelRect m = list.GetPageBounds(i, c.area, 1, true);
      EXPECT_EQ(m.Left, c.mirroredLeft[static_cast<std::size_t>(i)]) << "mirrored page " << i;
      EXPECT_EQ(m.Width(), c.expected[static_cast<std::size_t>(i)].Width());
    }
    EXPECT_EQ(list.ScrollWidth(), c.scrollWidth);
    EXPECT_EQ(list.ScrollHeight(), c.scrollHeight);
  }
}

TEST(PageList, MirroredRowKeepsItsOrderReversedAndOutsideIndexGetsTheDefaultPage) {
  TqpxPageList list;
  // Widths 100, 150 and 200, all 80 tall, take 480 of 1000, so they fit in one row.
  for (int i = 0; i < 3; ++i) list.Add(100 + 50 * i, 80);
  list.CalcBounds(1000);
  // Right to left: the first page is the rightmost one and the gaps stay 10.
  const auto a = list.GetPageBounds(0, 1000, 1, true), b = list.GetPageBounds(1, 1000, 1, true),
             c = list.GetPageBounds(2, 1000, 1, true);
  EXPECT_GT(a.Left, b.Left);
  EXPECT_EQ(b.Left - c.Right, 10);
  EXPECT_EQ(a.Left - b.Right, 10);
  // 794 x 1123 units at zoom 2, centred in 2000: (2000 - 1588) / 2 + 10, and 20 from the top.
  EXPECT_EQ(list.GetPageBounds(7, 2000, 2, false), (TqpxPixelRect{216, 20, 1804, 2266}));
  // Index -1 also falls back to the default page. That page is wider than 100, so it sits at the
  // left margin of 10, as in the "too wide" case.
  EXPECT_EQ(list.GetPageBounds(-1, 100, 1, false).Left, 10);
}

TEST(PageList, MixedSizesFindPageAtAndOneFifthRule) {
  TqpxPageList list;
  list.Add(300, 400);
  list.Add(500, 200);  // landscape in the same row
  list.Add(300, 400);
  // Row one takes 10 + 300 + 10 + 500 = 820 of 850. The third page needs 310 more, so it wraps to
  // a row at 10 + 400 + 10 = 420.
  list.CalcBounds(850);
  const auto b0 = list.GetPageBounds(0, 850, 1, false), b1 = list.GetPageBounds(1, 850, 1, false);
  EXPECT_EQ(b0.Top, b1.Top);
  EXPECT_EQ(list.GetPageBounds(2, 850, 1, false).Top, 420);  // below the taller page of the row
  EXPECT_EQ(list.FindPageAt(b1.Left + 5, b1.Top + 5, 850, false), 1);
  EXPECT_EQ(list.FindPageAt(b1.Left + 5, b1.Top + 300, 850, false), -1);  // under the short page
  // Three pixels left of page 0 lies in the margin, which belongs to no page.
  EXPECT_EQ(list.FindPageAt(b0.Left - 3, b0.Top + 5, 850, false), -1);
  // Page 3 (top 420, height 400) becomes current once 420 <= top + 80.
  EXPECT_EQ(list.FindCurrent(339), 1);
  // 339 + 80 = 419 falls short of 420, while 340 + 80 reaches it.
  EXPECT_EQ(list.FindCurrent(340), 2);
}

// Five A4 pages in an 800 x 600 view. SetUp clears changes after attaching the pages, so only the
// notifications each test causes are recorded.
struct PreviewFixture : ::testing::Test {
  FakeView view;
  SizedPages pages{A4Pages(5)};
  TqpxPreview preview;
  std::vector<int> changes;
  void SetUp() override {
    preview.SetView(&view);
    preview.OnPageChanged = [this](int n) { changes.push_back(n); };
    preview.SetPreviewPages(&pages);
    changes.clear();
  }
};

// One zoom-mode scenario: the view size and scroll-bar width, the page sizes, the mode and the
// expected zoom.
struct ZoomCase {
  const char* name;
  int width, height, scrollBar;
  std::vector<std::pair<long double, long double>> sizes;
  TqpxZoomMode mode;
  long double expected;
};

TEST(PreviewZoom, WholePageAndPageWidth) {
  // The usable area is the view less 26 each way (774 x 574 here), and less the scroll bar when
  // there are several pages (774 - 17 = 757). Whole page takes the smaller ratio: min(774 / 1123,
  // 574 / 794) = 774 / 1123 for the landscape page. A usable width of 0 or less counts as 1. Page
  // width falls back to whole page for a 0-wide page or a 20-pixel view.
  const std::vector<ZoomCase> cases = {
      {"landscape in a tall window: by width", 800, 600, 0, {{1123, 794}}, zmWholePage, 774.0L / 1123},
      {"portrait in a wide window: by height", 1600, 600, 0, {{794, 1123}}, zmWholePage, 574.0L / 1123},
      {"scroll bar counts with several pages", 800, 2000, 17, A4Pages(2), zmWholePage, 757.0L / 794},
      {"scroll bar ignored for one page", 800, 2000, 17, A4Pages(1), zmWholePage, 774.0L / 794},
      {"26 pixels wide: width 1", 26, 600, 0, A4Pages(1), zmWholePage, 1.0L / 794},
      {"page width", 800, 600, 0, A4Pages(1), zmPageWidth, 774.0L / 794},
      {"page width in a narrow window: whole page", 20, 600, 0, A4Pages(1), zmPageWidth, 1.0L / 794},
      {"page width of a page 0 wide: whole page", 800, 600, 0, {{0, 500}}, zmPageWidth, 574.0L / 500},
      {"page width has an upper bound", 800, 600, 0, {{10, 10}}, zmPageWidth, TqpxPreview::kMaxZoom},
  };
  for (const ZoomCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeView view;
    view.width = c.width;
    view.height = c.height;
    view.scrollBar = c.scrollBar;
    SizedPages pages(c.sizes);
    TqpxPreview preview;
    preview.SetView(&view);
    preview.SetPreviewPages(&pages);
    preview.SetZoomMode(c.mode);
    EXPECT_NEAR(static_cast<double>(preview.GetZoom()), static_cast<double>(c.expected), 1e-9);
    // The page list holds the page width at the new zoom, rounded to whole pixels.
    EXPECT_EQ(preview.Workspace().PageList()[0].Width, std::llrint(static_cast<double>(c.sizes[0].first * c.expected)));
  }
}

TEST(PreviewZoom, PageOfHeightZeroLeavesTheZoom) {
  FakeView view;
  SizedPages pages({{500, 0}});
  TqpxPreview preview;
  preview.SetView(&view);
  preview.SetPreviewPages(&pages);
  preview.SetZoomMode(zmWholePage);
  // With a page 0 tall, whole page has no height ratio to work with, and the zoom stays at its
  // starting value of 1.
  EXPECT_EQ(preview.GetZoom(), 1);
}

TEST_F(PreviewFixture, SetZoomBoundsZoomInOutWheelAndBoxTexts) {
  preview.SetZoom(0.1L);
  // Values below the bound are raised to 0.25, and values above it are lowered to kMaxZoom.
  EXPECT_EQ(preview.GetZoom(), 0.25L);
  EXPECT_EQ(preview.ZoomText(), "25%");
  preview.SetZoom(1000);
  EXPECT_EQ(preview.GetZoom(), TqpxPreview::kMaxZoom);
  preview.SetZoom(1);
  // ZoomIn and ZoomOut step by 0.25: 1 to 1.25, then back to 1, then 0.75.
  preview.ZoomIn();
  EXPECT_EQ(preview.GetZoom(), 1.25L);
  preview.ZoomOut();
  preview.ZoomOut();
  EXPECT_EQ(preview.GetZoom(), 0.75L);
  EXPECT_EQ(preview.Workspace().PageList()[0].Width, std::llrint(794 * 0.75));

  // Ctrl + wheel: 0.1 per notch, never below 0.3.
  preview.SetZoom(0.35L);
  // 0.35 - 0.1 = 0.25 is below 0.3, so the zoom stops at 0.3. Two notches up from there give 0.5.
  preview.Workspace().MouseWheel(-1, {.Ctrl = true});
  EXPECT_NEAR(static_cast<double>(preview.GetZoom()), 0.3, 1e-12);
  preview.Workspace().MouseWheel(-1, {.Ctrl = true});
  EXPECT_NEAR(static_cast<double>(preview.GetZoom()), 0.3, 1e-12);
  preview.Workspace().MouseWheel(2, {.Ctrl = true});
  EXPECT_NEAR(static_cast<double>(preview.GetZoom()), 0.5, 1e-12);
  EXPECT_EQ(preview.GetZoomMode(), zmDefault);

  const std::vector<std::string> items = {"25%", "50%", "75%", "100%", "150%", "200%", "Page width", "Whole page"};
  EXPECT_EQ(TqpxPreview::ZoomBoxItems(), items);
  EXPECT_TRUE(preview.SetZoomText("150%"));
  EXPECT_EQ(preview.GetZoom(), 1.5L);
  // Spaces inside the text are ignored, and "33.3" is shown back as a whole percentage.
  EXPECT_TRUE(preview.SetZoomText(" 7 5 % "));
  EXPECT_EQ(preview.ZoomText(), "75%");
  EXPECT_TRUE(preview.SetZoomText("33.3"));
  EXPECT_EQ(preview.ZoomText(), "33%");
  // Empty, non-numeric, negative, zero, NaN and overflowing texts are refused, and the zoom stays
  // as it was.
  for (const char* bad : {"", "%", "abc", "-50%", "0", "nan", "1e999"}) {
    EXPECT_FALSE(preview.SetZoomText(bad)) << bad;
    EXPECT_EQ(preview.ZoomText(), "33%") << bad;
  }
  EXPECT_TRUE(preview.SetZoomText("Whole page"));
  EXPECT_EQ(preview.GetZoomMode(), zmWholePage);
  // For A4 in 800 x 600, the height ratio 574 / 1123 is below the width ratio 774 / 794.
  EXPECT_NEAR(static_cast<double>(preview.GetZoom()), 574.0 / 1123, 1e-9);
  EXPECT_TRUE(preview.SetZoomText("Page width"));
  EXPECT_EQ(preview.GetZoomMode(), zmPageWidth);
}

TEST_F(PreviewFixture, SetPageNoClampsScrollsAndNotifiesOnChange) {
  // Each A4 page is its own row: tops 10, 1143, 2276, ...
  preview.SetPageNo(3);
  EXPECT_EQ(preview.GetPageNo(), 3);
  // The view scrolls to 10 above the page's top, so the gap above the page stays visible.
  EXPECT_EQ(preview.Workspace().GetVertPosition(), 2276 - 10);
  // Setting the page that is already current sends no notification, hence only 3, 5 and 1 in
  // changes.
  preview.SetPageNo(3);
  preview.SetPageNo(99);
  EXPECT_EQ(preview.GetPageNo(), 5);
  EXPECT_EQ(preview.Workspace().GetVertPosition(), 4542 - 10);
  preview.SetPageNo(-4);
  EXPECT_EQ(preview.GetPageNo(), 1);
  EXPECT_EQ((std::vector<int>{3, 5, 1}), changes);
}

TEST_F(PreviewFixture, OneFifthRulePicksTheCurrentPageWhileScrolling) {
  // Page 2: top 1143, a fifth of 1123 is 224.
  preview.Workspace().SetVertPosition(918);
  // 918 + 224 = 1142 is still above page 2's top of 1143, while at 919 the sum reaches it.
  EXPECT_EQ(preview.GetPageNo(), 1);
  preview.Workspace().SetVertPosition(919);
  EXPECT_EQ(preview.GetPageNo(), 2);
  preview.Workspace().SetVertPosition(0);
  EXPECT_EQ(preview.GetPageNo(), 1);
  EXPECT_EQ((std::vector<int>{2, 1}), changes);
  // A pending saved page number holds the page.
  preview.SavedPageNo = 1;
  preview.Workspace().SetVertPosition(2000);
  EXPECT_EQ(preview.GetPageNo(), 1);
}

TEST_F(PreviewFixture, SetPositionAndGetTopPositionAreInverse) {
  preview.SetZoom(2);
  preview.SetPosition(2, 100);
  EXPECT_EQ(preview.GetPageNo(), 2);
  // Page 2 at zoom 2: top 10 + 2246 + 10.
  EXPECT_EQ(preview.Workspace().GetVertPosition(), 2266 + 200 - 10);
  EXPECT_EQ(preview.GetTopPosition(), 100);
  // A zoom change keeps the place at the top of the view.
  preview.SetZoom(1);
  EXPECT_EQ(preview.GetPageNo(), 2);
  EXPECT_EQ(preview.GetTopPosition(), 100);
}

TEST_F(PreviewFixture, KeysScrollAndNavigate) {
  auto& ws = preview.Workspace();
  // Each arrow key scrolls by 8 pixels, and Page Down scrolls by 300 in this 600-tall view.
  preview.KeyDown(pkDown);
  preview.KeyDown(pkDown);
  EXPECT_EQ(ws.GetVertPosition(), 16);
  preview.KeyDown(pkUp);
  EXPECT_EQ(ws.GetVertPosition(), 8);
  preview.KeyDown(pkPageDown);
  EXPECT_EQ(ws.GetVertPosition(), 308);
  preview.KeyDown(pkPageUp);
  preview.KeyDown(pkPageUp);
  // The second Page Up stops at 0 instead of going negative.
  EXPECT_EQ(ws.GetVertPosition(), 0);
  // With Ctrl, Page Down and Page Up move by whole pages, and Home and End go to the first and
  // last page. Ctrl+Page Down on the last page leaves it current.
  preview.KeyDown(pkPageDown, {.Ctrl = true});
  EXPECT_EQ(preview.GetPageNo(), 2);
  preview.KeyDown(pkEnd);
  EXPECT_EQ(preview.GetPageNo(), 5);
  preview.KeyDown(pkPageDown, {.Ctrl = true});
  EXPECT_EQ(preview.GetPageNo(), 5);
  preview.KeyDown(pkPageUp, {.Ctrl = true});
  EXPECT_EQ(preview.GetPageNo(), 4);
  preview.KeyDown(pkHome);
  EXPECT_EQ(preview.GetPageNo(), 1);
  // The page (794) is wider than the view (774): left and right move by 8 within the range.
  EXPECT_EQ(ws.MaxHorz(), 804 + 10 - 800);
  preview.KeyDown(pkRight);
  EXPECT_EQ(ws.GetHorzPosition(), 8);
  // 8 + 8 = 16 would pass the maximum of 14, so the position stops at MaxHorz.
  preview.KeyDown(pkRight);
  EXPECT_EQ(ws.GetHorzPosition(), ws.MaxHorz());
  preview.KeyDown(pkLeft);
  EXPECT_EQ(ws.GetHorzPosition(), ws.MaxHorz() - 8);
  // F3 without a search does nothing.
  EXPECT_FALSE(preview.KeyDown(pkF3));
}

TEST_F(PreviewFixture, CommandKeysFollowThePreviewButtons) {
  // With the default buttons, Ctrl+P and Ctrl+S raise commands. Once Buttons holds only pbFind,
  // Ctrl+P and Ctrl+O return false and only Ctrl+F reaches the view.
  EXPECT_TRUE(preview.KeyDown(pkP, {.Ctrl = true}));
  EXPECT_TRUE(preview.KeyDown(pkS, {.Ctrl = true}));
  EXPECT_FALSE(preview.KeyDown(pkP));  // without Ctrl
  preview.Buttons = TqpxPreviewButtons{pbFind};
  EXPECT_FALSE(preview.KeyDown(pkP, {.Ctrl = true}));
  EXPECT_FALSE(preview.KeyDown(pkO, {.Ctrl = true}));
  EXPECT_TRUE(preview.KeyDown(pkF, {.Ctrl = true}));
  EXPECT_EQ(view.commands, (std::vector<TqpxPreviewCommand>{TqpxPreviewCommand::Print, TqpxPreviewCommand::Save,
                                                            TqpxPreviewCommand::Find}));
}

TEST_F(PreviewFixture, DragMovesTheViewShiftDragDrawsARectangleWheelScrolls) {
  auto& ws = preview.Workspace();
  ws.SetVertPosition(500);
  ws.MouseDown(100, 300, mbLeft, {});
  ws.MouseMove(100, 250, {});
  ws.MouseMove(100, 200, {});
  // Dragging the mouse up by 100 pixels scrolls the content down by 100, from 500 to 600.
  EXPECT_EQ(ws.GetVertPosition(), 600);
  ws.MouseUp(100, 200, mbLeft, {}, 1000);
  ws.MouseMove(100, 100, {});  // released: no more dragging
  EXPECT_EQ(ws.GetVertPosition(), 600);

  ws.MouseDown(50, 60, mbLeft, {.Shift = true});
  ws.MouseMove(150, 260, {.Shift = true});
  ASSERT_TRUE(ws.SelectRect().has_value());
  // With Shift the drag draws a rectangle instead of scrolling. Its corners are in content
  // coordinates, so client y 60 and 260 become 660 and 860 at scroll 600.
  EXPECT_EQ(*ws.SelectRect(), (TqpxPixelRect{50, 660, 150, 860}));
  EXPECT_EQ(ws.GetVertPosition(), 600);
  ws.MouseUp(150, 260, mbLeft, {.Shift = true}, 2000);
  EXPECT_FALSE(ws.SelectRect().has_value());

  // Without Ctrl, each wheel notch scrolls 20 pixels, and a negative delta scrolls down.
  ws.MouseWheel(-2, {});
  EXPECT_EQ(ws.GetVertPosition(), 640);
  ws.MouseWheel(1, {});
  EXPECT_EQ(ws.GetVertPosition(), 620);
}

TEST_F(PreviewFixture, ReleasingTheMouseMakesThePageCurrentAlsoInThumbnails) {
  FakeView thumbs;
  thumbs.width = 100;
  preview.SetThumbnailView(&thumbs);
  preview.UpdatePages();
  // Main area: the bottom of page 1 and the top of page 2 are both in view at 900.
  preview.Workspace().SetVertPosition(700);
  EXPECT_EQ(preview.GetPageNo(), 1);
  // Client y 500 at scroll 700 is content y 1200. That lies in page 2 (top 1143), so releasing
  // there makes page 2 current without scrolling.
  preview.Workspace().MouseDown(300, 500, mbLeft, {});
  preview.Workspace().MouseUp(300, 500, mbLeft, {}, 10);
  EXPECT_EQ(preview.GetPageNo(), 2);
  EXPECT_EQ(preview.Workspace().GetVertPosition(), 700);  // no jump
  // Thumbnails at zoom 0.1: 79 x 112 each, one per row (74 wide area): tops 10, 132, 254.
  ASSERT_EQ(preview.Thumbnail().PageList()[2].Height, 112);
  // Client y 260 falls in the third thumbnail (254 to 366). Page 3 becomes current, and the main
  // area scrolls to its top less 10: 2276 - 10.
  preview.Thumbnail().MouseDown(20, 260, mbLeft, {});
  preview.Thumbnail().MouseUp(20, 260, mbLeft, {}, 20);
  EXPECT_EQ(preview.GetPageNo(), 3);
  EXPECT_EQ(preview.Workspace().GetVertPosition(), 2266);
}

TEST_F(PreviewFixture, PagesChangingKeepTheNumberWithinTheNewCount) {
  preview.SetPageNo(5);
  SizedPages fewer(A4Pages(2));
  // A store with only two pages brings page 5 back within 1..2.
  preview.SetPreviewPages(&fewer);
  EXPECT_EQ(preview.PageCount(), 2);
  EXPECT_GE(preview.GetPageNo(), 1);
  EXPECT_LE(preview.GetPageNo(), 2);
  SizedPages none({});
  preview.SetPreviewPages(&none);
  EXPECT_EQ(preview.PageCount(), 0);
  preview.Next();
  preview.KeyDown(pkEnd);
  EXPECT_EQ(preview.GetPageNo(), 1);
}

TEST_F(PreviewFixture, LockSuspendsLayoutUntilUnlock) {
  preview.Lock();
  // While the preview is locked, the page list keeps the zoom-1 width of 794. Unlock lays the
  // pages out again at 794 x 2 = 1588.
  preview.SetZoom(2);
  EXPECT_EQ(preview.Workspace().PageList()[0].Width, 794);
  preview.Unlock();
  EXPECT_EQ(preview.Workspace().PageList()[0].Width, 1588);
}

}  // namespace
}  // namespace qpx
