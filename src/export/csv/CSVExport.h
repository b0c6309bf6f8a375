#pragma once
// Comma-separated values: every page goes through the export matrix and each grid row becomes one
// record (RFC 4180: CR LF line ends, quoted fields with doubled quotes).
#include <memory>
#include <string>

#include "export/base/ExportFilter.h"

namespace qpx {

class TqpxIEMatrix;

class TqpxCSVExport : public TqpxBaseDialogExportFilter {
public:
  TqpxCSVExport();
  ~TqpxCSVExport() override;
  std::string_view ClassName() const override { return "TqpxCSVExport"; }

  const std::string& GetSeparator() const noexcept { return separator_; }
  void SetSeparator(const std::string& v) { separator_ = v; }
  bool GetOEMCodepage() const noexcept { return oemCodepage_; }
  void SetOEMCodepage(bool v) { oemCodepage_ = v; }
  bool GetUTF8() const noexcept { return utf8_; }
  void SetUTF8(bool v) { utf8_ = v; }
  bool GetNoSysSymbols() const noexcept { return noSysSymbols_; }
  void SetNoSysSymbols(bool v) { noSysSymbols_ = v; }
  bool GetForcedQuotes() const noexcept { return forcedQuotes_; }
  void SetForcedQuotes(bool v) { forcedQuotes_ = v; }
  bool GetWriteBOM() const noexcept { return writeBOM_; }
  void SetWriteBOM(bool v) { writeBOM_ = v; }
  bool GetFormulaGuard() const noexcept { return formulaGuard_; }
  void SetFormulaGuard(bool v) { formulaGuard_ = v; }

  std::string GetDescription() const override;
  std::string ExportDialogClass() const override { return "TqpxCSVExportDialog"; }
  bool Start() override;
  void StartPage(TqpxReportPage* page, int index) override;
  void ExportObject(TqpxComponent* obj) override;
  void FinishPage(TqpxReportPage* page, int index) override;
  void Finish() override;

  // One field as it is written (before the conversion out of UTF-8).
  std::string FormatValue(const std::string& text) const;
  // UTF-8 text in the output's encoding ("?" for what the code page lacks).
  std::string Encode(const std::string& utf8) const;

private:
  void Write(const std::string& bytes);

  std::string separator_ = ",";
  bool oemCodepage_ = false;
  bool utf8_ = true;
  bool noSysSymbols_ = true;
  bool forcedQuotes_ = false;
  bool writeBOM_ = false;
  bool formulaGuard_ = false;
  std::unique_ptr<TqpxIEMatrix> matrix_;
  std::string buffer_;
};

// Registers the class description and keeps one listed CSV filter for `qpx build`.
void RegisterCSVExport();

}  // namespace qpx
