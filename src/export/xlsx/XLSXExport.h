#pragma once
// Office Open XML spreadsheets: pages go through the export matrix; grid columns and rows become
// sheet columns and rows, objects cells (merged over their span), styles cell formats, pictures
// drawings. Rows, merged ranges and shared strings are spooled to a private package folder, so
// memory stays flat however many rows the report has.
#include <memory>
#include <string>
#include <vector>

#include "export/base/ExportFilter.h"

namespace qpx {

class TqpxIEMatrix;

enum TqpxXLSXPictureType { gpPNG, gpBMP, gpJPG, gpGIF, gpEMF, gpWMF };

class TqpxXLSXExport : public TqpxBaseDialogExportFilter {
public:
  TqpxXLSXExport();
  ~TqpxXLSXExport() override;
  std::string_view ClassName() const override { return "TqpxXLSXExport"; }

  bool GetSingleSheet() const noexcept { return singleSheet_; }
  void SetSingleSheet(bool v) { singleSheet_ = v; }
  int GetChunkSize() const noexcept { return chunkSize_; }
  void SetChunkSize(int v) { chunkSize_ = v < 0 ? 0 : v; }
  bool GetExportPageBreaks() const noexcept { return exportPageBreaks_; }
  void SetExportPageBreaks(bool v) { exportPageBreaks_ = v; }
  bool GetEmptyLines() const noexcept { return emptyLines_; }
  void SetEmptyLines(bool v) { emptyLines_ = v; }
  bool GetWysiwyg() const noexcept { return wysiwyg_; }
  void SetWysiwyg(bool v) { wysiwyg_ = v; }
  TqpxXLSXPictureType GetPictureType() const noexcept { return pictureType_; }
  void SetPictureType(TqpxXLSXPictureType v) { pictureType_ = v; }
  // Zip64 records even for small workbooks (for readers that must be shown to cope with them).
  bool GetForceZip64() const noexcept { return forceZip64_; }
  void SetForceZip64(bool v) { forceZip64_ = v; }
  // Distinct shared strings kept in the index; later new strings are stored again.
  int GetSharedStringLimit() const noexcept { return sharedStringLimit_; }
  void SetSharedStringLimit(int v) { sharedStringLimit_ = v < 0 ? 0 : v; }

  std::string GetDescription() const override;
  std::string ExportDialogClass() const override { return "TqpxXLSXExportDialog"; }
  bool Start() override;
  void ExportObject(TqpxComponent* obj) override;
  void FinishPage(TqpxReportPage* page, int index) override;
  void Finish() override;

  // The package folder of the run in progress (empty between runs).
  const std::string& PackageFolder() const;

  struct State;

private:
  void ColumnPass();
  void WritePage();
  void Cleanup() noexcept;

  bool singleSheet_ = true;
  int chunkSize_ = 0;
  bool exportPageBreaks_ = true;
  bool emptyLines_ = true;
  bool wysiwyg_ = true;
  TqpxXLSXPictureType pictureType_ = gpPNG;
  bool forceZip64_ = false;
  int sharedStringLimit_ = 1 << 20;
  std::unique_ptr<State> state_;
};

// Registers the class description and keeps one listed XLSX filter for `qpx build`.
void RegisterXLSXExport();

}  // namespace qpx
