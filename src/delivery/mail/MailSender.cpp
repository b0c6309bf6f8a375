/*
 * Turns stored mail settings into the arguments of one sending and carries it out: MakeArgs copies
 * the settings into TqpxMailArgs, and SendMail gives them to the user's handler and, unless that
 * reports success, to a TqpxSMTPClient whose errors it joins.
 */
#include "delivery/mail/MailSender.h"

namespace qpx {

std::string TqpxMailSettings::FromText() const {
  if (FromName.empty()) return FromMail;
  return FromName + " <" + FromMail + ">";
}

TqpxMailArgs TqpxMailSettings::MakeArgs(const std::vector<std::string>& files) const {
  TqpxMailArgs a;
  a.Server = SmtpHost;
  a.Port = SmtpPort;
  a.UserField = Login;
  a.PasswordField = Password;
  a.FromField = FromText();
  a.ToField = Address;
  a.SubjectField = Subject;
  a.CompanyField = FromCompany;
  // Signature follows Lines with no separator added.
  a.TextField = Lines + Signature;
  a.FileNames = files;
  a.Timeout = TimeOut;
  a.ConfurmReading = ConfurmReading;
  a.MailCc = MailCc;
  a.MailBcc = MailBcc;
  return a;
}

std::string ExpandLineBreaks(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a backslash followed by n is replaced; "\t" or a trailing backslash stays as typed.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += "\r\n";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string SendMail(const TqpxMailSettings& settings, const TqpxMailArgs& args, const TqpxSendMailEvent& onSendMail,
                     const std::function<void(TqpxSMTPClient&)>& adjust) {
  if (onSendMail) {
    std::string result;
    onSendMail(args, result);
    // An empty result counts as sent; a non-empty one does not stop the sending, which goes on
    // below.
    if (result.empty()) return {};
  }
  if (settings.UseMAPI != SMTP)
    return std::string(settings.UseMAPI == MAPI ? "MAPI" : "MSOutlook") + " is not available on this platform";
  TqpxSMTPClient client;
  client.Host = args.Server;
  client.Port = args.Port;
  client.User = args.UserField;
  client.Password = args.PasswordField;
  client.MailFrom = args.FromField;
  client.MailTo = args.ToField;
  client.MailSubject = args.SubjectField;
  client.Organization = args.CompanyField;
  client.MailText = ExpandLineBreaks(args.TextField);
  client.MailFiles = args.FileNames;
  client.TimeOut = args.Timeout;
  client.ConfirmReading = args.ConfurmReading;
  client.MailCc = args.MailCc;
  client.MailBcc = args.MailBcc;
  client.StartCommand = settings.SMTPStartCommand == EHLO ? "EHLO" : "HELO";
  client.LogFile = settings.LogFile;
  client.Security = settings.Security;
  // The dialog has no TLS choice: port 465 means implicit TLS, and a login asks for STARTTLS,
  // since the client never logs in on a clear connection.
  if (client.Security == TqpxSmtpSecurity::None) {
    // Example: Security None with port 587 and a login gives StartTls, port 465 gives ImplicitTls,
    // and port 25 without a login stays None.
    if (args.Port == 465)
      client.Security = TqpxSmtpSecurity::ImplicitTls;
    else if (!args.UserField.empty())
      client.Security = TqpxSmtpSecurity::StartTls;
  }
  client.CaFile = settings.CaFile;
  // adjust runs last, so it can override any field, including the derived Security.
  if (adjust) adjust(client);
  client.Open();
  std::string result;
  // Each error becomes one line, so an empty result means Open reported none.
  for (const auto& e : client.Errors()) {
    if (!result.empty()) result += "\n";
    result += e;
  }
  return result;
}

}  // namespace qpx
