#pragma once
// The mail export: another filter (the slave) writes its format into a private folder, and the
// result (or the prepared report itself) goes out as the attachment of one mail.
#include <functional>
#include <string>
#include <vector>

#include "delivery/mail/MailSender.h"
#include "export/base/ExportFilter.h"

namespace qpx {

class TqpxMailExport : public TqpxCustomExportFilter {
public:
  TqpxMailExport();
  std::string_view ClassName() const override { return "TqpxMailExport"; }

  TqpxMailSettings Settings;  // Address, Subject, Lines, Signature, From..., Smtp..., UseMAPI, ...
  int MAPISendFlag = 0;
  // The slave filter; none sends the prepared report.
  TqpxCustomExportFilter* ExportFilter = nullptr;

  // Receives Mail's arguments; an empty result after it means the mail is handled.
  TqpxSendMailEvent OnSendMail;
  std::function<void(TqpxMailExport&, const std::string& result)> OnAfterSendMail;

  std::string GetDescription() const override;
  // The "Send by E-mail" dialog through the registered host; without one, "OK".
  TqpxModalResult ShowModal() override;
  // Exports with the slave, sends and cleans up; always false, so no page loop follows.
  bool Start() override;
  bool StartDoesAllWork() const override { return true; }
  void ExportObject(TqpxComponent*) override {}
  // Nothing is written through it, so never a file dialog.
  std::unique_ptr<TqpxIOTransportBase> CreateDefaultIOTransport() override;

  // Empty on success, else the error texts one per line.
  std::string Mail(const TqpxMailArgs& args);
  // The result of the last Start (empty: sent).
  const std::string& LastResult() const noexcept { return lastResult_; }

private:
  std::string lastResult_;
};

using TqpxMailExportDialogHost = std::function<TqpxModalResult(TqpxMailExport&)>;
void RegisterMailExportDialogHost(TqpxMailExportDialogHost host);

}  // namespace qpx
