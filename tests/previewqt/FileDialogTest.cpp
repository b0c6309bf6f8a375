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
#include "preview/qt/QtFileDialog.h"

namespace qpx {
namespace {

namespace fs = std::filesystem;

// One application per process, whichever test makes it first.
QApplication& App() {
  if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance())) return *running;
  static int argc = 1;
  static char name[] = "test_previewqt";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  return *new QApplication(argc, argv);
}

// Runs `act` on the dialog once it is shown (the dialog runs its own event loop).
void WhenDialogShows(std::function<void(QFileDialog&)> act) {
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [act, poll] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) {
        act(*d);
        return;
      }
    QTimer::singleShot(20, *poll);
  };
  QTimer::singleShot(0, *poll);
}

struct QtFileDialogTest : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    App();
    qt::RegisterQtFileDialog();
    std::string pattern = (fs::temp_directory_path() / "qpx-qtdialog-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    RegisterFileDialogFactory(nullptr);
    fs::remove_all(dir);
  }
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
  WhenDialogShows([&](QFileDialog& d) {
    shownFilter = d.selectedNameFilter();
    auto* edit = d.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, "chosen");
    QTest::keyClick(edit, Qt::Key_Return);
  });
  ASSERT_TRUE(t->OpenFilter());
  EXPECT_EQ(shownFilter, "Prepared report (*.qv3)");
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
  EXPECT_FALSE(fs::exists(dir / "start.qv3"));
}

TEST_F(QtFileDialogTest, EscapeCancelsAndNothingIsWritten) {
  auto t = SaveTransport();
  WhenDialogShows([](QFileDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); });
  EXPECT_FALSE(t->OpenFilter());
  t->CloseFilter();
  EXPECT_TRUE(fs::is_empty(dir));
}

}  // namespace
}  // namespace qpx
