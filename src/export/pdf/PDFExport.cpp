/*
 * The PDF export filter's run. Start copies the published properties, stamps them with the
 * export's creation time, creates the writer, and connects anchors and the outline when the pages
 * are prepared pages. StartPage, ExportObject and FinishPage then forward to that writer. Finish
 * either writes the trailer or, for a failed transport, discards it, and it always collects the
 * writer's warnings. RegisterPDFExport describes every property to the class registry once per
 * process.
 */
#include "export/pdf/PDFExport.h"

#include <cmath>
#include <mutex>

#include "core/pages/Page.h"
#include "core/report/Report.h"
#include "core/views/View.h"
#include "export/pdf/ExportPreparedPages.h"
#include "meta/ClassInfo.h"
#include "platform/Texts.h"
#include "preview/PreviewPages.h"

namespace qpx {

namespace {

// Days since 1899-12-30 to seconds since 1970-01-01.
std::time_t UnixTime(DateTime t) {
  // 25569 is the day count between the two epochs, and fractions of a day are rounded to the
  // nearest second. Example: 25569.5 gives 43200.
  return static_cast<std::time_t>(std::llround((t.days - 25569.0) * 86400.0));
}

}  // namespace

TqpxPDFExport::TqpxPDFExport() {
  SetDefaultExt(Tr("8708", ".pdf"));
  SetFilterDesc(Tr("8707", "PDF file (*.pdf)|*.pdf"));
}

TqpxPDFExport::~TqpxPDFExport() = default;

std::string TqpxPDFExport::GetDescription() const { return Tr("PDFexport", "PDF file"); }

// The published set and the four booleans in p_ are two views of the same flags.
// GetProtectionFlags and SetProtectionFlags convert between them one flag at a time.
TqpxPDFProtectionFlagSet TqpxPDFExport::GetProtectionFlags() const noexcept {
  TqpxPDFProtectionFlagSet s;
  if (p_.ProtectionFlags.Print) s.Include(ePrint);
  if (p_.ProtectionFlags.Modify) s.Include(eModify);
  if (p_.ProtectionFlags.Copy) s.Include(eCopy);
  if (p_.ProtectionFlags.Annotations) s.Include(eAnnot);
  return s;
}

void TqpxPDFExport::SetProtectionFlags(TqpxPDFProtectionFlagSet v) {
  p_.ProtectionFlags.Print = v.Contains(ePrint);
  p_.ProtectionFlags.Modify = v.Contains(eModify);
  p_.ProtectionFlags.Copy = v.Contains(eCopy);
  p_.ProtectionFlags.Annotations = v.Contains(eAnnot);
}

bool TqpxPDFExport::Start() {
  // The export needs either a file name or a stream to write to.
  if (GetFileName().empty() && !GetStream()) return FailStart("PDF export: no file name was given");
  // The writer works on a copy, so the creation time and UTC offset set here do not change the
  // filter's own properties.
  TqpxPDFProperties props = p_;
  // The export's moment, which SOURCE_DATE_EPOCH fixes for reproducible files.
  props.CreationTime = UnixTime(GetCreationTime());
  props.UtcOffsetMinutes = 0;
  writer_ = std::make_unique<TqpxPDFWriter>(std::move(props));
  // Only prepared pages offer anchors and an outline. With other pages the writer has neither a
  // FindAnchor function nor bookmarks.
  if (auto* prepared = dynamic_cast<TqpxPreviewPages*>(GetPreviewPages())) {
    writer_->FindAnchor = [prepared](const std::string& name) {
      return prepared->FindAnchor(name) < 0 ? -1 : prepared->GetAnchorPage(name) - 1;
    };
    if (p_.Outline) writer_->SetOutline(PdfOutlineOf(*prepared));
  }
  // Dropping the writer on failure turns StartPage, ExportObject, FinishPage and Finish into
  // no-ops.
  if (!OpenOutput()) {
    writer_.reset();
    return FailStart("PDF export: cannot open \"" + GetFileName() + "\"");
  }
  // If the writer throws, the writer is dropped and the output is closed as failed before the
  // exception goes on to the caller.
  try {
    // Refuses a version or passwords it cannot take before any page is drawn.
    writer_->Start(*Output());
  } catch (...) {
    writer_.reset();
    CloseOutput(true);
    throw;
  }
  return true;
}

void TqpxPDFExport::StartPage(TqpxReportPage* page, int index) {
  if (!writer_ || !page) return;
  // The paper size times qp01cm is rounded half to even, so equal sizes always produce the same
  // page box.
  const long double width = RoundHalfEven(page->GetPaperWidth() * qp01cm);
  const long double height = RoundHalfEven(page->GetPaperHeight() * qp01cm);
  writer_->StartPage(width, height, index);
}

void TqpxPDFExport::ExportObject(TqpxComponent* obj) {
  auto* view = dynamic_cast<TqpxView*>(obj);
  if (!view || !writer_) return;
  // The run's stand-in for the page colour and picture has no parent.
  if (!view->GetParent() && view->GetName() == "_pagebackground" && !p_.Background) return;
  if (!view->GetVisible()) return;
  // The run has put the page's margins into its position, so absolute positions are final.
  writer_->ExportObject(*view, 0, 0);
}

void TqpxPDFExport::FinishPage(TqpxReportPage*, int) {
  if (writer_) writer_->FinishPage();
}

void TqpxPDFExport::Finish() {
  if (!writer_) return;
  // Moving the writer out leaves writer_ empty, so a second Finish returns at once.
  std::unique_ptr<TqpxPDFWriter> writer = std::move(writer_);
  // A run that failed half way has its output discarded; the trailer would only cost time.
  const bool failed = !OwnsOutput() && Transport().Failed();
  try {
    if (!failed) {
      writer->Finish();
      Output()->Flush();
    }
  } catch (...) {
    // The warnings are kept even when the trailer or the flush throws.
    for (const auto& w : writer->Warnings()) AddWarning(w);
    CloseOutput(true);
    throw;
  }
  for (const auto& w : writer->Warnings()) AddWarning(w);
  CloseOutput(failed);
}

void RegisterPDFExport() {
  static std::once_flag once;
  // call_once together with the Find check makes repeated calls harmless. RegisterExportFilters
  // runs first, because the base class "TqpxBaseDialogExportFilter" is named below.
  std::call_once(once, [] {
    RegisterExportFilters();
    ClassRegistry& r = Registry();
    if (r.Find("TqpxPDFExport")) return;
    // The names are listed in the declaration order of each enum.
    const EnumInfo* flag = r.AddEnum("TqpxPDFProtectionFlag", {"ePrint", "eModify", "eCopy", "eAnnot"});
    const EnumInfo* method = r.AddEnum("TqpxPDFEncryptionMethod", {"emAES256", "emRC4_128"});
    using F = TqpxPDFExport;
    // Most defaults come from a default-constructed TqpxPDFProperties, so they follow its
    // initialisers. The passwords default to empty, and ProtectionFlags defaults to all four
    // flags.
    const TqpxPDFProperties d;
    auto c = r.Add<F>("TqpxPDFExport", "TqpxBaseDialogExportFilter");
    c.Prop("Compressed", PropKind::Enum, &F::GetCompressed, &F::SetCompressed).Default(d.Compressed);
    c.Prop("EmbeddedFonts", PropKind::Enum, &F::GetEmbeddedFonts, &F::SetEmbeddedFonts).Default(d.EmbeddedFonts);
    c.Prop("EmbedFontsIfProtected", PropKind::Enum, &F::GetEmbedFontsIfProtected, &F::SetEmbedFontsIfProtected)
        .Default(d.EmbedFontsIfProtected);
    c.Prop("Outline", PropKind::Enum, &F::GetOutline, &F::SetOutline).Default(d.Outline);
    c.Prop("Background", PropKind::Enum, &F::GetBackground, &F::SetBackground).Default(d.Background);
    c.Prop("Transparency", PropKind::Enum, &F::GetTransparency, &F::SetTransparency).Default(d.Transparency);
    c.Prop("Title", PropKind::String, &F::GetTitle, &F::SetTitle).Default(d.Title);
    c.Prop("Author", PropKind::String, &F::GetAuthor, &F::SetAuthor).Default(d.Author);
    c.Prop("Subject", PropKind::String, &F::GetSubject, &F::SetSubject).Default(d.Subject);
    c.Prop("Keywords", PropKind::String, &F::GetKeywords, &F::SetKeywords).Default(d.Keywords);
    c.Prop("Creator", PropKind::String, &F::GetCreator, &F::SetCreator).Default(d.Creator);
    c.Prop("Producer", PropKind::String, &F::GetProducer, &F::SetProducer).Default(d.Producer);
    c.Prop("UserPassword", PropKind::String, &F::GetUserPassword, &F::SetUserPassword).Default(std::string());
    c.Prop("OwnerPassword", PropKind::String, &F::GetOwnerPassword, &F::SetOwnerPassword).Default(std::string());
    c.Prop("ProtectionFlags", PropKind::Set, &F::GetProtectionFlags, &F::SetProtectionFlags)
        .EnumType(flag)
        .Default(static_cast<std::int32_t>(TqpxPDFProtectionFlagSet{ePrint, eModify, eCopy, eAnnot}.Mask()));
    c.Prop("EncryptionMethod", PropKind::Enum, &F::GetEncryptionMethod, &F::SetEncryptionMethod)
        .EnumType(method)
        .Default(static_cast<std::int32_t>(emAES256));
    c.Prop("HideToolbar", PropKind::Enum, &F::GetHideToolbar, &F::SetHideToolbar).Default(false);
    c.Prop("HideMenubar", PropKind::Enum, &F::GetHideMenubar, &F::SetHideMenubar).Default(false);
    c.Prop("HideWindowUI", PropKind::Enum, &F::GetHideWindowUI, &F::SetHideWindowUI).Default(false);
    c.Prop("FitWindow", PropKind::Enum, &F::GetFitWindow, &F::SetFitWindow).Default(false);
    c.Prop("CenterWindow", PropKind::Enum, &F::GetCenterWindow, &F::SetCenterWindow).Default(false);
    c.Prop("PrintScaling", PropKind::Enum, &F::GetPrintScaling, &F::SetPrintScaling).Default(false);
    c.Prop("PdfA", PropKind::Enum, &F::GetPdfA, &F::SetPdfA).Default(false);
    c.Prop("PDFVersion", PropKind::String, &F::GetPDFVersion, &F::SetPDFVersion).Default(d.PDFVersion);
  });
}

}  // namespace qpx
