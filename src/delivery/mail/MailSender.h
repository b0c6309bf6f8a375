#pragma once
// What the mail export and the mail transport share: their mail settings, the arguments of one
// sending, and Mail itself (the user's handler first, then the chosen way of sending).
#include <functional>
#include <string>
#include <vector>

#include "delivery/mail/SMTPClient.h"

namespace qpx {

enum TMailTransport { SMTP, MAPI, MSOutlook };
enum TSMTPStartCommand { EHLO, HELO };

// The arguments of Mail, in its order.
struct TqpxMailArgs {
  std::string Server;
  int Port = 25;
  std::string UserField, PasswordField, FromField, ToField, SubjectField, CompanyField, TextField;
  std::vector<std::string> FileNames;  // "path" or "path=display name"
  int Timeout = 60;
  bool ConfurmReading = false;
  std::string MailCc, MailBcc;
};

// The mail properties of the export and the transport, with their defaults.
struct TqpxMailSettings {
  std::string Address, Subject, Lines, Signature;
  std::string FromName, FromMail, FromCompany;
  std::string SmtpHost;
  int SmtpPort = 25;
  std::string Login, Password;
  int TimeOut = 60;
  bool ConfurmReading = false;
  std::string MailCc, MailBcc;
  TMailTransport UseMAPI = SMTP;
  bool ShowExportDialog = true;
  bool UseIniFile = true;
  std::string LogFile;
  TSMTPStartCommand SMTPStartCommand = HELO;
  // How the connection is secured (None: implicit TLS on port 465, STARTTLS with a login), and
  // one more trusted authority (PEM).
  TqpxSmtpSecurity Security = TqpxSmtpSecurity::None;
  std::string CaFile;

  // "Name <address>", or the address alone.
  std::string FromText() const;
  // The arguments of a sending with these settings (text = Lines + Signature).
  TqpxMailArgs MakeArgs(const std::vector<std::string>& files) const;
};

// Sets `result` to stop the sending: an empty result after the handler means "sent".
using TqpxSendMailEvent = std::function<void(const TqpxMailArgs& args, std::string& result)>;

// "\n" written as backslash and n becomes CR LF.
std::string ExpandLineBreaks(const std::string& text);

// Mail as the export and the transport send it: the handler when set (its empty result ends the
// sending), then SMTP; the other transports are not available here. `client` adjusts the SMTP
// client before it opens (the transport leaves out one receipt header). Returns the error texts,
// one per line, empty on success.
std::string SendMail(const TqpxMailSettings& settings, const TqpxMailArgs& args, const TqpxSendMailEvent& onSendMail,
                     const std::function<void(TqpxSMTPClient&)>& client = {});

}  // namespace qpx
