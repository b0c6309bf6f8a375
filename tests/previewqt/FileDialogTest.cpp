// The file-dialog transport asking through Qt's own dialog, driven by real key events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "delivery/FileDialog.h"
#include "../preview/StoreFixture.h"
#include "QtTestApp.h"
#include "preview/qt/PreviewForm.h"
#include "preview/qt/QtFileDialog.h"

namespace qpx {
namespace {

namespace fs = std::filesystem;

// Returns the one process-wide QApplication; each fixture's SetUp calls it first, so the
// application exists before any dialog or transport is built.
QApplication& App() { return test::QtTestApp(); }

// Runs `act` on the dialog once it is shown (the dialog runs its own event loop).
void WhenDialogShows(std::function<void(QFileDialog&)> act) {
  // The timer is parented to the application so it outlives this function, which returns at once;
  // the caller then blocks in the dialog's own modal loop, and the timer checks every 20 ms from
  // inside that loop.
  auto* timer = new QTimer(QCoreApplication::instance());
  timer->setInterval(20);
  // `act` is captured by value because the caller's std::function is gone by the time the dialog
  // appears.
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) {
        // Stopping before `act` runs means a later tick cannot run `act` a second time while its
        // key clicks process events; deleteLater frees the timer once this handler has returned.
        timer->stop();
        timer->deleteLater();
        act(*d);
        return;
      }
  });
  timer->start();
}

// Each test gets a fresh temporary directory. TearDown passes nullptr to
// RegisterFileDialogFactory, so the Qt dialog that SetUp registered does not carry over into later
// tests.
struct QtFileDialogTest : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    App();
    qt::RegisterQtFileDialog();
    // mkdtemp rewrites the trailing XXXXXX of `pattern` in place, so afterwards `pattern` holds
    // the created directory's path; a null result means no directory was made.
    std::string pattern = (fs::temp_directory_path() / "qpx-qtdialog-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    RegisterFileDialogFactory(nullptr);
    fs::remove_all(dir);
  }
  // Builds a save-mode transport whose filter string alternates captions and patterns, split by
  // "|". Its proposed name is start.qv3 inside the test directory.
  std::unique_ptr<TqpxIOTransportFileDialog> SaveTransport() {
    auto t = TqpxCustomIOTransport::CreateNoRegister<TqpxIOTransportFileDialog>();
    t->FilterAccess = faWrite;
    t->DefaultExt = ".qv3";
    t->FilterString = "Prepared report (*.qv3)|*.qv3|Any file|*.*";
    t->FileName = (dir / "start.qv3").string();
    return t;
  }
};

TEST_F(QtFileDialogTest, ATypedNameGetsTheDefaultExtensionAndTheTransferWritesThere) {
  auto t = SaveTransport();
  QString shownFilter;
  // Schedule this before OpenFilter, because OpenFilter only returns once the dialog has closed.
  WhenDialogShows([&](QFileDialog& d) {
    shownFilter = d.selectedNameFilter();
    // "fileNameEdit" is the object name of the name field in QFileDialog's widget-based dialog; a
    // null result fails the test instead of waiting forever.
    auto* edit = d.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, "chosen");
    QTest::keyClick(edit, Qt::Key_Return);
  });
  ASSERT_TRUE(t->OpenFilter());
  EXPECT_EQ(shownFilter.toStdString(), "Prepared report (*.qv3)");
  // The user typed only "chosen", and DefaultExt turns that into chosen.qv3.
  EXPECT_EQ(fs::path(t->FileName), dir / "chosen.qv3");
  Stream* s = t->GetStream();
  ASSERT_NE(s, nullptr);
  s->Write("pages");
  t->FreeStream(s);
  t->CloseFilter();
  std::ifstream in(dir / "chosen.qv3");
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), "pages");
  // start.qv3 was only the proposed name, so nothing may have been written to it.
  EXPECT_FALSE(fs::exists(dir / "start.qv3"));
}

TEST_F(QtFileDialogTest, EscapeCancelsAndNothingIsWritten) {
  auto t = SaveTransport();
  WhenDialogShows([](QFileDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); });
  // Escape makes OpenFilter return false. CloseFilter is still called, and the directory must stay
  // empty.
  EXPECT_FALSE(t->OpenFilter());
  t->CloseFilter();
  EXPECT_TRUE(fs::is_empty(dir));
}

// Ctrl+S in the preview saves through the file-dialog transport: the typed name gets ".qv3" and
// the file holds the pages.
TEST_F(QtFileDialogTest, ThePreviewSavesThroughTheDialogTransport) {
  // Builds a store of three pages, each holding one band whose text names its page number.
  test::StoreReport r;
  TqpxPreviewPages store{&r.report};
  store.AddSourcePage(r.page);
  for (int p = 0; p < 3; ++p) {
    store.AddPage(r.page);
    r.name->SetText("Saved page " + std::to_string(p + 1));
    store.AddObject(r.band);
  }
  store.Finish();
  TqpxPreviewForm form;
  form.resize(800, 600);
  form.ShowPages(&store);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  WhenDialogShows([&](QFileDialog& d) {
    // Points the dialog at the temporary directory so the saved file lands where the test can find
    // it.
    d.setDirectory(QString::fromStdString(dir.string()));
    auto* edit = d.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, "from-preview");
    QTest::keyClick(edit, Qt::Key_Return);
  });
  // Ctrl+S runs the dialog modally, so by the time keyClick returns the save is done and the file
  // can be checked straight away.
  QTest::keyClick(form.PageArea(), Qt::Key_S, Qt::ControlModifier);
  const fs::path saved = dir / "from-preview.qv3";
  ASSERT_TRUE(fs::exists(saved));
  TqpxPreviewPages back{&r.report};
  ASSERT_TRUE(back.LoadFromFile(saved.string()));
  // The count matches the three AddPage calls; the page added with AddSourcePage is not counted.
  EXPECT_EQ(back.GetCount(), 3);
}

}  // namespace
}  // namespace qpx
