/*
 * Sends a prepared report by e-mail. A dialog host is registered once per process behind a mutex,
 * and ShowModal calls it. Start chooses an attachment name. It then has the slave filter write
 * that name into a temporary folder, or saves the prepared pages there when no slave is set. It
 * builds the arguments from Settings, sends through SendMail, deletes the attachment files, and
 * passes each line of a failure into the report's error list.
 */
#include "export/mail/MailExport.h"

#include <filesystem>
#include <mutex>

#include "core/report/PreviewPages.h"
#include "core/report/Report.h"
#include "delivery/ConfinedFiles.h"
#include "delivery/mail/MailMessage.h"
#include "delivery/mail/MimeEncoding.h"
#include "export/base/ExportRun.h"
#include "platform/Files.h"
#include "platform/Texts.h"

namespace qpx {

namespace {
// Both the mutex and the host are function-local statics, so they are created on first use, and
// every access to the host goes through this lock.
std::mutex& HostMutex() {
  static std::mutex m;
  return m;
}
TqpxMailExportDialogHost& Host() {
  static TqpxMailExportDialogHost h;
  return h;
}

}  // namespace

// Registering an empty function makes ShowModal fall back to mrOk.
void RegisterMailExportDialogHost(TqpxMailExportDialogHost host) {
  std::lock_guard lock(HostMutex());
  Host() = std::move(host);
}

TqpxMailExport::TqpxMailExport() { SetShowDialog(true); }

std::string TqpxMailExport::GetDescription() const { return Tr("8900", "Send by E-mail"); }

// The host is copied under the lock and the copy is called after the lock is released. The dialog
// therefore runs without holding the mutex, and a host may register another host without
// deadlocking.
TqpxModalResult TqpxMailExport::ShowModal() {
  TqpxMailExportDialogHost host;
  {
    std::lock_guard lock(HostMutex());
    host = Host();
  }
  return host ? host(*this) : mrOk;
}

std::unique_ptr<TqpxIOTransportBase> TqpxMailExport::CreateDefaultIOTransport() { return MakeIOTransport(tkFile); }

std::string TqpxMailExport::Mail(const TqpxMailArgs& args) { return SendMail(Settings, args, OnSendMail); }

bool TqpxMailExport::Start() {
  ClearStartError();
  lastResult_.clear();
  TqpxReport* report = GetReport();
  TqpxCustomPreviewPages* pages = GetPreviewPages();
  if (!report || !pages) return FailStart("The mail export needs a report with prepared pages");
  TqpxCustomExportFilter* slave = ExportFilter;

  // 1. The attachment's display name.
  std::string display;
  // Example: the slave's file "/out/sales.pdf" gives "sales.pdf". Otherwise the report's Name is
  // used, then the stem of its FileName, then "report", plus the slave's default extension. For
  // instance, "report" with ".pdf" gives "report.pdf".
  const bool slaveNamed = slave && !slave->GetFileName().empty();
  if (slaveNamed) {
    display = std::filesystem::path(slave->GetFileName()).filename().string();
  } else {
    display = report->ReportOptions().Name;
    if (display.empty()) display = std::filesystem::path(report->FileName).stem().string();
    if (display.empty()) display = "report";
    if (slave) display += slave->GetDefaultExt();
  }
  // The name becomes both a file name inside the folder and the name shown for the attachment, so
  // control characters and '/' are refused.
  if (mail::HasControlCharacters(display) || display.find('/') != std::string::npos)
    return FailStart("The attachment name \"" + display + "\" cannot be used");

  // 2 and 3. The file, always in a private folder (never the user's own).
  TempFolder folder;
  std::vector<std::string> files;
  TqpxMailArgs args;
  if (slave) {
    // The slave's own settings are saved here. Restore's destructor puts them back on every way
    // out of this block, including the failure return and exceptions.
    const bool oldSlave = slave->GetSlaveExport(), oldDialog = slave->GetShowDialog(),
               oldProgress = slave->GetShowProgress();
    const std::string oldName = slave->GetFileName();
    TqpxIOTransportBase* oldTransport = slave->GetIOTransport();
    struct Restore {
      TqpxCustomExportFilter* f;
      bool slave, dialog, progress;
      std::string name;
      TqpxIOTransportBase* transport;
      ~Restore() {
        f->SetSlaveExport(slave);
        f->SetShowDialog(dialog);
        f->SetShowProgress(progress);
        f->SetFileName(name);
        f->SetIOTransport(transport);
      }
    } restore{slave, oldSlave, oldDialog, oldProgress, oldName, oldTransport};
    const std::string path = folder.Path().string() + "/" + display;
    slave->SetFileName(path);
    slave->SetSlaveExport(true);
    // The slave's dialog appears only when this export shows dialogs and Settings.ShowExportDialog
    // is also set.
    slave->SetShowDialog(GetShowDialog() && Settings.ShowExportDialog);
    slave->SetShowProgress(GetShowProgress());
    slave->SetIOTransport(nullptr);
    // Files() is cleared so that afterwards it lists only what this run wrote.
    slave->Files().clear();
    if (!RunExport(*report, *slave, pages)) {
      // The slave's run has put its reason in the report's errors already.
      lastResult_ = "The export to \"" + display + "\" failed; no mail was sent";
      return FailStart(lastResult_);
    }
    // Each attachment is given as "path=shown name" (for example "/tmp/x/report.pdf=report.pdf"),
    // except under MAPI, where it is the bare path. A slave that lists no files is taken to have
    // written exactly `path`.
    if (slave->Files().empty()) {
      files.push_back(Settings.UseMAPI == MAPI ? path : path + "=" + display);
    } else {
      for (const auto& f : slave->Files()) {
        const std::string shown = std::filesystem::path(f).filename().string();
        files.push_back(Settings.UseMAPI == MAPI ? f : f + "=" + shown);
      }
    }
    args = Settings.MakeArgs(files);
  } else {
    // Without a slave, the prepared report itself goes out as a .qv3 file. This mail always has a
    // 60-second timeout, no Cc or Bcc and no read confirmation.
    const std::string path = folder.Path().string() + "/" + display + ".qv3";
    try {
      pages->SaveToFile(path);
    } catch (const std::exception& e) {
      return FailStart(e.what());
    }
    files.push_back(path + "=" + display + ".qv3");
    args = Settings.MakeArgs(files);
    args.Timeout = 60;
    args.MailCc.clear();
    args.MailBcc.clear();
    args.ConfurmReading = false;
  }
  lastResult_ = Mail(args);
  // OnAfterSendMail sees the result while the attachment files still exist.
  if (OnAfterSendMail) OnAfterSendMail(*this, lastResult_);
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing.
  for (const auto& f : files) std::filesystem::remove(mail::AttachmentPath(f), ec);

  // 4. Failures go through the report's silent mode.
  if (!lastResult_.empty()) {
    // Example: "Host not found\nTimeout" adds two report errors. A trailing newline adds a final
    // empty one.
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = lastResult_.find('\n', start);
      report->AddError(lastResult_.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    FailStart(lastResult_);
    report->ReportErrors();
  }
  // False even after a successful send: the filter does all its work in Start, so no page loop may
  // follow.
  return false;
}

}  // namespace qpx
