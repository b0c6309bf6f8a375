/*
 * Runs a Qt file dialog for the file-dialog transport. Execute copies Save, Filter, FilterIndex,
 * DefaultExt, InitialDir and FileName into a QFileDialog and shows it modally. On acceptance it
 * writes the chosen file and the 1-based filter index back into the same fields.
 * RegisterQtFileDialog installs a factory so that the transport builds this dialog.
 */
#include "preview/qt/QtFileDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QStringList>

namespace qpx::qt {

bool TqpxQtFileDialog::Execute() {
  // With no parent given, the dialog is parented to the active window so that it sits over, and
  // blocks, the window that asked.
  QFileDialog dialog(parent_ ? parent_ : QApplication::activeWindow());
  // Qt's own dialog: the same on every desktop, and drivable in tests.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // Overwrite confirmation happens only when saving with OverwritePrompt set; opening never asks.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !(Save && OverwritePrompt));

  QStringList filters;
  for (const auto& e : ParseDialogFilter(Filter)) {
    QStringList masks;
    for (const auto& m : e.masks) masks << QString::fromStdString(m);
    // Descriptions often show their masks already ("Report (*.qt3)"); Qt reads the masks from
    // the last parentheses, so they are written once, from the masks.
    QString description = QString::fromStdString(e.description).trimmed();
    // For example, "Report (*.qt3)" with the mask *.qt3 is cut to "Report" and rebuilt as "Report
    // (*.qt3)". The "> 0" test keeps a description that starts with "(" whole.
    if (description.endsWith(')') && description.lastIndexOf('(') > 0)
      description = description.left(description.lastIndexOf('(')).trimmed();
    filters << description + " (" + masks.join(' ') + ")";
  }
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    // FilterIndex is 1-based; 0 or an index past the end (5 with 3 filters) falls back to the
    // first filter.
    int index = FilterIndex >= 1 && FilterIndex <= filters.size() ? FilterIndex - 1 : 0;
    dialog.selectNameFilter(filters[index]);
  }
  if (!DefaultExt.empty()) {
    QString suffix = QString::fromStdString(DefaultExt);
    // Qt wants the suffix without its dot: ".qt3" becomes "qt3".
    if (suffix.startsWith('.')) suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
  }
  if (!InitialDir.empty()) dialog.setDirectory(QString::fromStdString(InitialDir));
  if (!FileName.empty()) dialog.selectFile(QString::fromStdString(FileName));

  if (dialog.exec() != QDialog::Accepted) return false;
  QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return false;
  FileName = chosen.front().toStdString();
  // The selected filter is one of the strings set above, so indexOf finds it; -1 (no filters set)
  // is stored as 1.
  int picked = filters.indexOf(dialog.selectedNameFilter());
  FilterIndex = picked >= 0 ? picked + 1 : 1;
  return true;
}

void RegisterQtFileDialog() {
  RegisterFileDialogFactory([] { return std::make_unique<TqpxQtFileDialog>(); });
}

}  // namespace qpx::qt
