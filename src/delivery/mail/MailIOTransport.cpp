/*
 * Stages every file written in a transfer and sends them all as one mail when the transfer closes.
 * OpenFilter clears the attachment list and, after an optional dialog, marks the mail for sending.
 * GetStream stages each file and records an attachment entry. CloseFilter closes the streams,
 * sends the mail and turns each line of the result into a report error. The dialog callback is
 * process-wide and guarded by a mutex.
 */
#include "delivery/mail/MailIOTransport.h"

#include <algorithm>
#include <mutex>

#include "core/report/Report.h"

namespace qpx {

namespace {
std::mutex& DialogMutex() {
  static std::mutex m;
  return m;
}
TqpxMailTransportDialog& Dialog() {
  static TqpxMailTransportDialog d;
  return d;
}
// Backslashes become slashes so that paths compare and join the same whichever separator they
// used.
std::string Slashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}
}  // namespace

void RegisterMailTransportDialog(TqpxMailTransportDialog dialog) {
  std::lock_guard lock(DialogMutex());
  Dialog() = std::move(dialog);
}

TqpxMailIOTransport::TqpxMailIOTransport() {
  SupportedStreams = tsIOWrite;
  FilterAccess = faWrite;
}

TqpxMailIOTransport::~TqpxMailIOTransport() { Unregister(); }

std::string TqpxMailIOTransport::GetDescription() const { return "E-mail"; }

bool TqpxMailIOTransport::OpenFilter() {
  attachments_.clear();
  lastResult_.clear();
  sendOnClose_ = false;
  if (FilterAccess != faWrite) return false;
  TqpxMailTransportDialog dialog;
  {
    std::lock_guard lock(DialogMutex());
    // The callback is copied under the lock and called outside it, so the lock is not held while
    // the user answers.
    dialog = Dialog();
  }
  // With ShowDialog off or no dialog registered, the mail is marked for sending without asking.
  if (ShowDialog && dialog && !dialog(*this)) return false;
  sendOnClose_ = true;
  return true;
}

Stream* TqpxMailIOTransport::GetStream(const std::string& fileName) {
  if (FilterAccess != faWrite) return nullptr;
  std::string name = fileName.empty() ? FileName : fileName;
  // The name relative to the base path, or the transport's file name when nothing is left.
  std::string relative = name;
  // The prefix is compared with separators unified; for example, base "/out" and name
  // "/out\a\b.pdf" give "a/b.pdf" and shortName "b.pdf".
  if (!BasePath.empty() && relative.size() >= BasePath.size() &&
      Slashes(relative.substr(0, BasePath.size())) == Slashes(BasePath))
    relative = relative.substr(BasePath.size());
  while (!relative.empty() && (relative.front() == '\\' || relative.front() == '/')) relative.erase(0, 1);
  if (relative.empty()) relative = FileName;
  relative = Slashes(relative);
  const std::size_t slash = relative.rfind('/');
  const std::string shortName = slash == std::string::npos ? relative : relative.substr(slash + 1);
  std::string staged = relative;
  std::replace(staged.begin(), staged.end(), '/', '\\');
  Stream* s = GetStagedStream(staged);
  const std::string path = Slashes(InternalFilter().BasePath) + "/" + relative;
  // A non-MAPI entry carries the display name after "=", which AttachmentDisplayName reads back; a
  // MAPI entry is the bare path.
  const std::string entry = Settings.UseMAPI == MAPI ? path : path + "=" + shortName;
  // A file asked for twice is attached only once.
  if (std::find(attachments_.begin(), attachments_.end(), entry) == attachments_.end()) attachments_.push_back(entry);
  return s;
}

std::string TqpxMailIOTransport::MailBySMTP(const TqpxMailArgs& args) {
  // Two receipt headers only: no Disposition-Notification-To from this path.
  return SendMail(Settings, args, {}, [](TqpxSMTPClient& c) {
    c.DispositionNotification = false;
    c.ShowProgress = true;
  });
}

std::string TqpxMailIOTransport::Mail(const TqpxMailArgs& args) {
  if (OnSendMail) {
    std::string result;
    OnSendMail(args, result);
    // An empty result from the handler means it has taken care of the mail; any other result falls
    // through to normal sending.
    if (result.empty()) return {};
  }
  if (Settings.UseMAPI != SMTP) return SendMail(Settings, args, {});
  return MailBySMTP(args);
}

void TqpxMailIOTransport::CloseFilter() {
  // A failed transfer sends nothing, and the streams are closed only when the mail is sent.
  if (sendOnClose_ && !Failed()) {
    // Every staged file is complete on disk before it is read for the mail.
    CloseAllStreams();
    lastResult_ = Mail(Settings.MakeArgs(attachments_));
  }
  sendOnClose_ = false;
  TqpxCustomIOTransport::CloseFilter();
  if (!lastResult_.empty() && Report) {
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = lastResult_.find('\n', start);
      // Each line becomes its own report error; for example, "a\nb" adds "a" and then "b".
      Report->AddError(lastResult_.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    // Transports are closed from destructors: with simReThrow the lines stay in the report's list.
    try {
      Report->ReportErrors();
    } catch (const std::exception&) {
    }
  }
}

void TqpxMailIOTransport::AssignSharedProperties(const TqpxCustomIOTransport& source) {
  // Only the settings and the send handler are shared, and only from another mail transport.
  if (auto* mail = dynamic_cast<const TqpxMailIOTransport*>(&source)) {
    Settings = mail->Settings;
    OnSendMail = mail->OnSendMail;
  }
}

}  // namespace qpx
