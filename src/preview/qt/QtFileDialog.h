#pragma once
// The open and save dialogs of the windows, behind the file-dialog transport.
#include "delivery/FileDialog.h"

class QWidget;

namespace qpx::qt {

class TqpxQtFileDialog : public TqpxFileDialog {
public:
  explicit TqpxQtFileDialog(QWidget* parent = nullptr) : parent_(parent) {}
  bool Execute() override;

private:
  QWidget* parent_;
};

// Makes the file-dialog transport ask through Qt; called once a QApplication exists.
void RegisterQtFileDialog();

}  // namespace qpx::qt
