/*
 * Declares the PDF export filter. Every published property is a getter/setter pair over one
 * TqpxPDFProperties value. Start copies that value into a new TqpxPDFWriter, so later changes do
 * not reach a writer that is already running. The export run then calls StartPage, ExportObject
 * and FinishPage for each page, and Finish once. The writer exists only from a successful Start
 * until Finish.
 */
#pragma once
// The PDF export filter: the export run's pages and views handed to the document writer, which
// draws each view directly (no export matrix).
#include <memory>
#include <string>

#include "export/base/ExportFilter.h"
#include "export/pdf/PdfDocument.h"
#include "meta/SetOf.h"

namespace qpx {

// The values are the members of TqpxPDFProtectionFlagSet and match the order of the names
// registered for "TqpxPDFProtectionFlag".
enum TqpxPDFProtectionFlag { ePrint, eModify, eCopy, eAnnot };
using TqpxPDFProtectionFlagSet = SetOf<TqpxPDFProtectionFlag>;

// The run feeds each view to the writer at its absolute position. Without a writer (before Start,
// or after a failed Start or Finish), the page and object calls do nothing.
class TqpxPDFExport : public TqpxBaseDialogExportFilter {
public:
  TqpxPDFExport();
  ~TqpxPDFExport() override;
  std::string_view ClassName() const override { return "TqpxPDFExport"; }

  // Each accessor reads or writes p_ directly; nothing is checked here. The writer validates the
  // version and passwords when it starts.
  bool GetCompressed() const noexcept { return p_.Compressed; }
  void SetCompressed(bool v) { p_.Compressed = v; }
  bool GetEmbeddedFonts() const noexcept { return p_.EmbeddedFonts; }
  void SetEmbeddedFonts(bool v) { p_.EmbeddedFonts = v; }
  bool GetEmbedFontsIfProtected() const noexcept { return p_.EmbedFontsIfProtected; }
  void SetEmbedFontsIfProtected(bool v) { p_.EmbedFontsIfProtected = v; }
  bool GetOutline() const noexcept { return p_.Outline; }
  void SetOutline(bool v) { p_.Outline = v; }
  bool GetBackground() const noexcept { return p_.Background; }
  void SetBackground(bool v) { p_.Background = v; }
  bool GetTransparency() const noexcept { return p_.Transparency; }
  void SetTransparency(bool v) { p_.Transparency = v; }
  const std::string& GetTitle() const noexcept { return p_.Title; }
  void SetTitle(const std::string& v) { p_.Title = v; }
  const std::string& GetAuthor() const noexcept { return p_.Author; }
  void SetAuthor(const std::string& v) { p_.Author = v; }
  const std::string& GetSubject() const noexcept { return p_.Subject; }
  void SetSubject(const std::string& v) { p_.Subject = v; }
  const std::string& GetKeywords() const noexcept { return p_.Keywords; }
  void SetKeywords(const std::string& v) { p_.Keywords = v; }
  const std::string& GetCreator() const noexcept { return p_.Creator; }
  void SetCreator(const std::string& v) { p_.Creator = v; }
  const std::string& GetProducer() const noexcept { return p_.Producer; }
  void SetProducer(const std::string& v) { p_.Producer = v; }
  const std::string& GetUserPassword() const noexcept { return p_.UserPassword; }
  void SetUserPassword(const std::string& v) { p_.UserPassword = v; }
  const std::string& GetOwnerPassword() const noexcept { return p_.OwnerPassword; }
  void SetOwnerPassword(const std::string& v) { p_.OwnerPassword = v; }
  // Stored as four booleans in p_.ProtectionFlags, not as a set.
  TqpxPDFProtectionFlagSet GetProtectionFlags() const noexcept;
  void SetProtectionFlags(TqpxPDFProtectionFlagSet v);
  TqpxPDFEncryptionMethod GetEncryptionMethod() const noexcept { return p_.EncryptionMethod; }
  void SetEncryptionMethod(TqpxPDFEncryptionMethod v) { p_.EncryptionMethod = v; }
  bool GetHideToolbar() const noexcept { return p_.HideToolbar; }
  void SetHideToolbar(bool v) { p_.HideToolbar = v; }
  bool GetHideMenubar() const noexcept { return p_.HideMenubar; }
  void SetHideMenubar(bool v) { p_.HideMenubar = v; }
  bool GetHideWindowUI() const noexcept { return p_.HideWindowUI; }
  void SetHideWindowUI(bool v) { p_.HideWindowUI = v; }
  bool GetFitWindow() const noexcept { return p_.FitWindow; }
  void SetFitWindow(bool v) { p_.FitWindow = v; }
  bool GetCenterWindow() const noexcept { return p_.CenterWindow; }
  void SetCenterWindow(bool v) { p_.CenterWindow = v; }
  bool GetPrintScaling() const noexcept { return p_.PrintScaling; }
  void SetPrintScaling(bool v) { p_.PrintScaling = v; }
  bool GetPdfA() const noexcept { return p_.PdfA; }
  void SetPdfA(bool v) { p_.PdfA = v; }
  const std::string& GetPDFVersion() const noexcept { return p_.PDFVersion; }
  void SetPDFVersion(const std::string& v) { p_.PDFVersion = v; }

  // Everything the writer is given (the creation time is the export's).
  const TqpxPDFProperties& Properties() const noexcept { return p_; }

  std::string GetDescription() const override;
  std::string ExportDialogClass() const override { return "TqpxPDFExportDialog"; }
  // Returns false when there is neither a file name nor a stream, or when the output cannot be
  // opened. Exceptions from the writer's start propagate to the caller.
  bool Start() override;
  void StartPage(TqpxReportPage* page, int index) override;
  void ExportObject(TqpxComponent* obj) override;
  void FinishPage(TqpxReportPage* page, int index) override;
  void Finish() override;

private:
  // The published settings, which the property accessors change.
  TqpxPDFProperties p_;
  // Exists only between a successful Start and Finish, and is dropped on each failure path.
  std::unique_ptr<TqpxPDFWriter> writer_;
};

// Registers the class description, through which `qpx build` finds the filter by extension.
void RegisterPDFExport();

}  // namespace qpx
