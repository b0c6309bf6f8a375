#pragma once
// One QApplication per test process, off screen unless the runner chose a platform.
#include <QApplication>

namespace qpx::test {

inline QApplication& QtTestApp() {
  if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance())) return *running;
  static int argc = 1;
  static char name[] = "test_previewqt";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  return *new QApplication(argc, argv);
}

}  // namespace qpx::test
