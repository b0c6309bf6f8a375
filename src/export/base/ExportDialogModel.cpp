/*
 * Copies an export filter's settings into the dialog model and writes the user's choices back,
 * keeping the page range and the open-after-export box consistent with slave exports.
 */
#include "export/base/ExportDialogModel.h"

#include <filesystem>

#include "core/report/Report.h"
#include "export/base/ExportFilter.h"

namespace qpx {

void TqpxExportDialogModel::Load(TqpxCustomExportFilter& filter, int transportCount) {
  const bool slave = filter.GetSlaveExport();
  // The slave case turns the option off in the filter itself, not only in the dialog.
  if (slave) filter.SetOpenAfterExport(false);
  OpenAfterExport = filter.GetOpenAfterExport();
  OpenAfterExportVisible = !slave;
  OpenAfterExportEnabled = !slave;
  SaveToVisible = transportCount > 1;
  SaveToEnabled = !slave;
  // CurPage wins over a page list; an empty list means all pages.
  Range = filter.GetCurPage() ? prCurrent : filter.GetPageNumbers().empty() ? prAll : prPages;
  PageText = filter.GetPageNumbers();
  if (filter.GetFileName().empty() && !slave && filter.GetReport() && !filter.GetReport()->FileName.empty()) {
    std::filesystem::path name = std::filesystem::path(filter.GetReport()->FileName).filename();
    const std::string ext = filter.HasDefaultIOTransport() && !filter.DefaultIOTransport().DefaultExt.empty()
                                ? filter.DefaultIOTransport().DefaultExt
                                : filter.GetDefaultExt();
    // A report named "/r/sales.qpx" with default extension ".pdf" proposes "sales.pdf".
    filter.SetFileName(name.replace_extension(ext).string());
  }
}

bool TqpxExportDialogModel::AcceptsKey(char key) noexcept {
  return (key >= '0' && key <= '9') || key == ',' || key == '-' || key == 8;
}

void TqpxExportDialogModel::TypePages(const std::string& text) {
  PageText.clear();
  for (char c : text)
    if (c != 8 && AcceptsKey(c)) PageText += c;
  Range = prPages;
}

void TqpxExportDialogModel::Save(TqpxCustomExportFilter& filter) const {
  // Both are reset first, so at most one of "current page" and "page list" reaches the filter.
  filter.SetPageNumbers("");
  filter.SetCurPage(false);
  if (Range == prCurrent) filter.SetCurPage(true);
  if (Range == prPages) filter.SetPageNumbers(PageText);
  filter.SetOpenAfterExport(OpenAfterExportEnabled && OpenAfterExport);
}

}  // namespace qpx
