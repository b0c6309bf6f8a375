// The preview window driven with real key and mouse events off screen: keys, zoom box, page number,
// thumbnails, outline, find, tabs and links reach the expected page or the URL opener.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>

#include "../preview/StoreFixture.h"
#include "QtTestApp.h"
#include "preview/qt/PreviewForm.h"

// Qt's font database leaves fontconfig's configuration allocated at exit; that is not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace qpx {
namespace {

using test::StoreReport;

// Calls the shared test QApplication so it exists before any widget is created.
QApplication& App() { return test::QtTestApp(); }

// The store refers to `r.report`, so `r` is declared before it. TearDown destroys the form during
// teardown, before the store and report it displays are destroyed.
struct FormFixture : ::testing::Test {
  StoreReport r;
  TqpxPreviewPages store{&r.report};
  std::unique_ptr<TqpxPreviewForm> form;
  // Records each URL handed to the opener, so links are checked without launching anything.
  std::vector<std::string> opened;

  void SetUp() override { App(); }
  void TearDown() override { form.reset(); }

  // Pages of five rows; row texts "Row <n>"; `link` sets each row's hyperlink.
  void Fill(int pages, const std::function<void(int page, int row)>& link = nullptr) {
    // Each page gets one level-0 outline item, "Chapter <n>", and LevelRoot puts the next chapter
    // back at top level. An anchor "anchor<n>" sits at CurY 80. Rows are numbered p*5+row, so page
    // index 2, row 2 reads "Row 12".
    store.AddSourcePage(r.page);
    for (int p = 0; p < pages; ++p) {
      store.AddPage(r.page);
      store.Outline().AddItem("Chapter " + std::to_string(p + 1), 0);
      store.Outline().LevelRoot();
      store.Run.CurY = 80;
      store.AddAnchor("anchor" + std::to_string(p + 1));
      for (int row = 0; row < 5; ++row) {
        // Row tops are 0, 40, 80, 120 and 160, which is why the link test clicks at row*40+5.
        r.band->SetTop(row * 40.0L);
        r.name->SetText("Row " + std::to_string(p * 5 + row));
        // The hyperlink is reset for every row so a value set by `link` for one row does not carry
        // over to the next.
        r.name->Hyperlink().Kind = hkURL;
        r.name->Hyperlink().Value.clear();
        if (link) link(p, row);
        store.AddObject(r.band);
      }
    }
    store.Finish();
  }
  void Show() {
    // The outline option is set before the form is built, so the outline pane is available when
    // the pages are shown.
    r.report.PreviewOptions().OutlineVisible = true;
    form = std::make_unique<TqpxPreviewForm>();
    form->SetURLOpener([this](const std::string& u) { opened.push_back(u); });
    form->resize(900, 700);
    form->ShowPages(&store);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }
  TqpxPreview& P() { return form->Preview(); }
  // Mouse and wheel events go to the viewport, not to the scroll area that holds it.
  QWidget* Area() { return form->PageArea()->viewport(); }
  // Viewport point of a spot in report units from the printable corner of a page.
  QPoint At(int pageIndex, long double x, long double y) {
    // Maps a report-unit spot to a viewport pixel. It adds the 10*qp01cm margin to the offset,
    // scales by the zoom, adds the page's pixel corner and subtracts the scroll position. Example:
    // at zoom 1 with no scroll, x=20 gives b.Left + round(m+20).
    const TqpxPixelRect b = P().Workspace().GetPageBounds(pageIndex);
    const long double m = 10 * qp01cm;
    return {static_cast<int>(b.Left + std::llround((m + x) * P().GetZoom()) - P().Workspace().GetHorzPosition()),
            static_cast<int>(b.Top + std::llround((m + y) * P().GetZoom()) - P().Workspace().GetVertPosition())};
  }
};

TEST_F(FormFixture, KeysAndThePageNumberBoxNavigate) {
  Fill(6);
  Show();
  // End, Home and Ctrl+PageDown change pages and keep the page-number box in step.
  QTest::keyClick(form->PageArea(), Qt::Key_End);
  EXPECT_EQ(P().GetPageNo(), 6);
  EXPECT_EQ(form->PageEdit()->text(), "6");
  QTest::keyClick(form->PageArea(), Qt::Key_Home);
  EXPECT_EQ(P().GetPageNo(), 1);
  QTest::keyClick(form->PageArea(), Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(P().GetPageNo(), 2);
  const auto before = P().Workspace().GetVertPosition();
  QTest::keyClick(form->PageArea(), Qt::Key_Down);
  // One Down key scrolls the view by exactly 8 pixels.
  EXPECT_EQ(P().Workspace().GetVertPosition(), before + 8);
  form->PageEdit()->selectAll();
  QTest::keyClicks(form->PageEdit(), "4");
  QTest::keyClick(form->PageEdit(), Qt::Key_Return);
  EXPECT_EQ(P().GetPageNo(), 4);
  // The scroll bar follows the model.
  EXPECT_EQ(form->PageArea()->verticalScrollBar()->value(), P().Workspace().GetVertPosition());
  // Ctrl + wheel zooms by a tenth.
  P().SetZoom(1);
  // An angle delta of 120 is one wheel notch. With Ctrl held it zooms from 1 to 1.1 instead of
  // scrolling.
  QWheelEvent wheel(QPointF(100, 100), Area()->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(Area(), &wheel);
  EXPECT_NEAR(static_cast<double>(P().GetZoom()), 1.1, 1e-9);
}

TEST_F(FormFixture, ZoomBoxItemsAndTypedTexts) {
  Fill(2);
  Show();
  QComboBox* box = form->ZoomBox();
  // The box lists 8 fixed entries, and "Page width" is at index 6.
  ASSERT_EQ(box->count(), 8);
  EXPECT_EQ(box->itemText(6), "Page width");
  box->lineEdit()->selectAll();
  QTest::keyClicks(box->lineEdit(), "200%");
  QTest::keyClick(box->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(P().GetZoom(), 2);
  EXPECT_EQ(box->currentText(), "200%");
  box->lineEdit()->selectAll();
  // The spaces in " 6 0 " are ignored, giving 0.6, and the box then shows the tidied "60%".
  QTest::keyClicks(box->lineEdit(), " 6 0 ");
  QTest::keyClick(box->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(P().GetZoom(), 0.6L);
  EXPECT_EQ(box->currentText(), "60%");
  // Choosing "Whole page" from the list with the keyboard.
  box->setFocus();
  box->lineEdit()->selectAll();
  QTest::keyClicks(box->lineEdit(), "Whole page");
  QTest::keyClick(box->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(P().GetZoomMode(), zmWholePage);
  // In whole-page mode the first page's pixel height is the view's client height minus 26.
  EXPECT_EQ(P().Workspace().PageList()[0].Height, P().Workspace().View()->ClientHeight() - 26);
}

TEST_F(FormFixture, ThumbnailAndOutlineClicksGoToTheirPages) {
  Fill(4);
  Show();
  form->SetThumbnailVisible(true);
  // processEvents lets the thumbnail pane lay itself out before VisiblePages is read.
  QApplication::processEvents();
  auto thumbs = form->ThumbnailArea()->VisiblePages();
  ASSERT_GE(thumbs.size(), 3u);
  QTest::mouseClick(form->ThumbnailArea()->viewport(), Qt::LeftButton, {}, thumbs[2].rect.center());
  EXPECT_EQ(P().GetPageNo(), thumbs[2].index + 1);
  // The third thumbnail is page index 2, which the preview reports as page number 3.
  EXPECT_EQ(P().GetPageNo(), 3);

  form->SetOutlineVisible(true);
  QApplication::processEvents();
  QTreeWidget* tree = form->OutlineTree();
  // Fill(4) made one top-level chapter per page.
  ASSERT_EQ(tree->topLevelItemCount(), 4);
  QTreeWidgetItem* chapter = tree->topLevelItem(1);
  EXPECT_EQ(chapter->text(0), "Chapter 2");
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(chapter).center());
  EXPECT_EQ(P().GetPageNo(), 2);
}

TEST_F(FormFixture, FindPanelFindsStepsAndSaysWhenNothingMatches) {
  Fill(3);
  Show();
  QTest::keyClick(form->PageArea(), Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(form->FindPanel()->isVisible());
  QTest::keyClicks(form->FindEdit(), "Row 12");
  QTest::mouseClick(form->FindButton(), Qt::LeftButton);
  // "Row 12" is on page index 2 (12 / 5 = 2), shown as page 3, and a hit leaves no message.
  EXPECT_EQ(P().GetPageNo(), 3);
  EXPECT_TRUE(form->LastMessage().empty());
  form->FindEdit()->clear();
  QTest::keyClicks(form->FindEdit(), "Row 1");
  QTest::keyClick(form->FindEdit(), Qt::Key_Return);
  // "Row 1" first matches on page index 0. Page 1 holds Rows 5 to 9 and has no match, so F3 goes
  // on to "Row 10" on page index 2.
  EXPECT_EQ(P().LastFoundPage(), 0);
  QTest::keyClick(form->PageArea(), Qt::Key_F3);  // "Row 10"
  EXPECT_EQ(P().LastFoundPage(), 2);
  form->FindEdit()->clear();
  QTest::keyClicks(form->FindEdit(), "no such row");
  QTest::mouseClick(form->FindButton(), Qt::LeftButton);
  EXPECT_EQ(form->LastMessage(), "Text not found");
  // Show all: one node per page, one entry per run.
  form->FindEdit()->clear();
  QTest::keyClicks(form->FindEdit(), "Row 1");
  QTest::mouseClick(form->ShowAllBox(), Qt::LeftButton);
  ASSERT_TRUE(form->ShowAllBox()->isChecked());
  QTest::mouseClick(form->FindButton(), Qt::LeftButton);
  QTreeWidget* found = form->FoundTree();
  // Only pages 1 and 3 contain "Row 1": one on page 1 and Rows 10 to 14 on page 3, hence 5
  // children.
  ASSERT_EQ(found->topLevelItemCount(), 2);
  EXPECT_EQ(found->topLevelItem(0)->text(0), "Pages 1");
  EXPECT_EQ(found->topLevelItem(1)->text(0), "Pages 3");
  EXPECT_EQ(found->topLevelItem(1)->childCount(), 5);
  QTreeWidgetItem* item = found->topLevelItem(1)->child(4);
  EXPECT_EQ(item->text(0), "Row 14");
  // Moving away first shows that Return on the found item is what brings the view back to page 3.
  P().SetPageNo(1);
  found->setCurrentItem(item);
  QTest::keyClick(found, Qt::Key_Return);
  EXPECT_EQ(P().GetPageNo(), 3);
}

TEST_F(FormFixture, LinksReachTheOpenerOnlyWhenSafeAnchorsAndTabsNavigate) {
  // Entries are indexed by row, so each page's rows 0 to 4 get these five links in order.
  const std::vector<std::pair<TqpxHyperlinkKind, std::string>> links = {
      {hkURL, "https://example.org/report"}, {hkURL, "file:///etc/passwd"}, {hkURL, "sh -c 'touch /tmp/x'"},
      {hkAnchor, "ANCHOR3"}, {hkDetailPage, "Orders"}};
  Fill(3, [&](int, int row) {
    r.name->Hyperlink().Kind = links[static_cast<std::size_t>(row)].first;
    r.name->Hyperlink().Value = links[static_cast<std::size_t>(row)].second;
    if (row == 4) {
      r.name->Hyperlink().DetailPage = "OrdersPage";
      r.name->Hyperlink().TabCaption = "Orders";
    }
  });
  Show();
  P().SetZoom(1);
  test::StoreReport other;
  TqpxPreviewPages detail(&other.report);
  other.Fill(detail, 7, 1);
  P().OnPrepareDetailPage = [&](const std::string& page, const TqpxHyperlink&) -> std::shared_ptr<TqpxCustomPreviewPages> {
    if (page != "OrdersPage") return nullptr;
    // The aliasing constructor with an empty owner points at `detail` without owning it, so the
    // stack object is never deleted through this pointer.
    return std::shared_ptr<TqpxCustomPreviewPages>(std::shared_ptr<void>(), &detail);
  };
  for (int row = 0; row < 3; ++row) {
    P().SetPageNo(1);
    // Clicks 20 units in and 5 below each of the first three row tops, with a 500 ms delay before
    // each click; SetPageNo(1) resets the view after any jump.
    QTest::mouseClick(Area(), Qt::LeftButton, {}, At(0, 20, row * 40 + 5), 500);
  }
  // Of the three URL rows, only the https link reaches the opener; the others leave the message
  // "link not opened".
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/report"});
  EXPECT_EQ(form->LastMessage(), "link not opened");
  P().SetPageNo(1);
  QTest::mouseClick(Area(), Qt::LeftButton, {}, At(0, 20, 3 * 40 + 5), 500);
  // The link says "ANCHOR3" while Fill added "anchor3", and the test expects it to reach page 3
  // anyway.
  EXPECT_EQ(P().GetPageNo(), 3);
  P().SetPageNo(1);
  QTest::mouseClick(Area(), Qt::LeftButton, {}, At(0, 20, 4 * 40 + 5), 500);
  // The detail link opens a second tab showing the seven pages that other.Fill put in `detail`.
  ASSERT_EQ(P().TabCount(), 2);
  EXPECT_EQ(P().PageCount(), 7);
  ASSERT_TRUE(form->TabBar()->isVisible());
  EXPECT_EQ(form->TabBar()->tabText(1), "Orders");
  // Switching tabs switches the page set: back to 3 pages, then to 7 again.
  QTest::mouseClick(form->TabBar(), Qt::LeftButton, {}, form->TabBar()->tabRect(0).center());
  EXPECT_EQ(P().CurrentTab(), 0);
  EXPECT_EQ(P().PageCount(), 3);
  QTest::mouseClick(form->TabBar(), Qt::LeftButton, {}, form->TabBar()->tabRect(1).center());
  EXPECT_EQ(P().PageCount(), 7);
}

}  // namespace
}  // namespace qpx
