#pragma once
// The mail transport: every file written through it is staged in a private folder and sent as an
// attachment of one mail when the transfer closes.
#include <functional>
#include <string>
#include <vector>

#include "delivery/CustomIOTransport.h"
#include "delivery/mail/MailSender.h"

namespace qpx {

class TqpxMailIOTransport;
// The mail dialog of the transport (fields, checks, settings); headless hosts register none.
using TqpxMailTransportDialog = std::function<bool(TqpxMailIOTransport&)>;
void RegisterMailTransportDialog(TqpxMailTransportDialog dialog);

class TqpxMailIOTransport : public TqpxTransportClass<TqpxMailIOTransport, TqpxCustomIOTransport> {
public:
  TqpxMailIOTransport();
  ~TqpxMailIOTransport() override;
  std::string_view ClassName() const override { return "TqpxMailIOTransport"; }

  TqpxMailSettings Settings;  // Address, Subject, ... SMTPStartCommand, MailCc, MailBcc
  TqpxSendMailEvent OnSendMail;

  std::string GetDescription() const override;
  bool AllInOneContainer() override { return true; }
  // Starts an empty attachment list; with ShowDialog and a dialog host, the user confirms.
  bool OpenFilter() override;
  // Staged in the private folder and listed as an attachment.
  Stream* GetStream(const std::string& fileName = {}) override;
  // Sends the mail (when marked) and then frees the staging folder with its files.
  void CloseFilter() override;
  void AssignSharedProperties(const TqpxCustomIOTransport& source) override;

  // The SMTP path, which a host may replace; it always shows progress where there is a window.
  virtual std::string MailBySMTP(const TqpxMailArgs& args);
  std::string Mail(const TqpxMailArgs& args);

  const std::vector<std::string>& Attachments() const noexcept { return attachments_; }
  // The result of the last sending (empty: sent).
  const std::string& LastResult() const noexcept { return lastResult_; }

private:
  std::vector<std::string> attachments_;
  bool sendOnClose_ = false;
  std::string lastResult_;
};

}  // namespace qpx
