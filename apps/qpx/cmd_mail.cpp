// qpx mail INPUT --to ADDR... [--cc ADDR]... [--bcc ADDR]... [--from ADDR] [--subject S] [--text T]
//   [--format pdf|xlsx|csv|png|qv3] --smtp smtp://HOST:PORT|smtps://HOST:PORT [--starttls] [--user U]
//   [--password-file FILE] [--ca-file PEM] [--timeout S] [--log FILE] [--db URI]... [--var NAME=VALUE]...
// INPUT is built as `qpx build` builds it, into a private folder; the files made are sent as the
// attachments of one mail and removed afterwards. The password comes from QPX_SMTP_PASSWORD or a
// file that only its owner can read, never from the command line.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

#include "Command.h"
#include "delivery/ConfinedFiles.h"
#include "delivery/mail/MailMessage.h"
#include "delivery/mail/SMTPClient.h"
#include "platform/Files.h"

namespace qpx::cli {

// Declared here so the input is built with the same argument handling as the build command, from
// words assembled below.
int RunBuild(Args& args, std::ostream& out, std::ostream& err);

namespace {

// Where to connect. implicitTls means TLS from the start (smtps), and port defaults to 25, or to
// 465 for smtps.
struct SmtpUrl {
  std::string host;
  int port = 25;
  bool implicitTls = false;
};

SmtpUrl ParseSmtpUrl(const std::string& url) {
  SmtpUrl u;
  std::string rest;
  if (url.rfind("smtp://", 0) == 0) {
    rest = url.substr(7);
  } else if (url.rfind("smtps://", 0) == 0) {
    rest = url.substr(8);
    u.implicitTls = true;
    u.port = 465;
  } else {
    throw UsageError{"--smtp needs smtp://HOST:PORT or smtps://HOST:PORT, not '" + url + "'"};
  }
  // One trailing slash is dropped. A host in square brackets may hold colons. Otherwise the last
  // colon splits host from port, and without a colon rfind gives npos, so substr keeps the whole
  // rest as the host.
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  std::string portText;
  if (!rest.empty() && rest.front() == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string::npos) throw UsageError{"--smtp: unclosed '[' in '" + url + "'"};
    u.host = rest.substr(1, close - 1);
    if (close + 1 < rest.size()) {
      if (rest[close + 1] != ':') throw UsageError{"--smtp: bad address in '" + url + "'"};
      portText = rest.substr(close + 2);
    }
  } else {
    const std::size_t colon = rest.rfind(':');
    u.host = rest.substr(0, colon);
    if (colon != std::string::npos) portText = rest.substr(colon + 1);
  }
  // Characters that would make the URL carry a path, a user, a query or a fragment leave no usable
  // host.
  if (u.host.empty() || u.host.find_first_of("/@?# ") != std::string::npos)
    throw UsageError{"--smtp: no usable host name in '" + url + "'"};
  if (!portText.empty() || rest.find(':') != std::string::npos) {
    auto [p, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), u.port);
    if (ec != std::errc() || p != portText.data() + portText.size() || u.port < 1 || u.port > 65535)
      throw UsageError{"--smtp: the port must be a number from 1 to 65535 in '" + url + "'"};
  }
  return u;
}

// The password file must be a regular file of ours that nobody else can read or change.
std::string ReadPasswordFile(const std::string& path) {
  struct stat st{};
  // lstat does not follow a symbolic link, so a link is not a regular file here and is refused.
  if (::lstat(path.c_str(), &st) != 0) throw Exception("cannot read the password file \"" + path + "\"");
  if (!S_ISREG(st.st_mode)) throw Exception("the password file \"" + path + "\" is not a regular file");
  if (st.st_uid != ::geteuid()) throw Exception("the password file \"" + path + "\" belongs to another user");
  // Any group or other permission bit fails the check; a file of mode 0640 is refused with "mode
  // 0640" in the message.
  if (st.st_mode & 077) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    throw Exception("the password file \"" + path + "\" can be read or changed by others (mode " + mode +
                    "); make it 0600");
  }
  std::ifstream in(path, std::ios::binary);
  std::string password;
  // Only the first line is the password, with a trailing carriage return dropped for files with
  // CRLF line ends.
  std::getline(in, password);
  if (!password.empty() && password.back() == '\r') password.pop_back();
  // An empty file sets end-of-file along with failure, so it yields an empty password rather than
  // an error.
  if (!in && !in.eof()) throw Exception("cannot read the password file \"" + path + "\"");
  return password;
}

// Addresses are joined with commas and no spaces.
std::string Join(const std::vector<std::string>& items) {
  std::string s;
  for (const auto& i : items) {
    if (!s.empty()) s += ",";
    s += i;
  }
  return s;
}

// The --from default is the USER variable, or "qpx" when that is unset or empty, followed by "@"
// and the host name. ".localdomain" is added to a host name without a dot.
std::string DefaultSender() {
  const char* user = std::getenv("USER");
  char host[256] = "localhost";
  ::gethostname(host, sizeof host - 1);
  std::string h = host;
  if (h.find('.') == std::string::npos) h += ".localdomain";
  return std::string(user && *user ? user : "qpx") + "@" + h;
}

// Files the build made, pictures in page order.
std::vector<std::string> ProducedFiles(const std::string& dir) {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file()) files.push_back(e.path().string());
  // Shorter names sort first, so "p2.png" comes before "p10.png", which plain string order would
  // put after it.
  std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  return files;
}

}  // namespace

int RunMail(Args& args, std::ostream& out, std::ostream& err) {
  const auto to = args.Options("to");
  const auto cc = args.Options("cc");
  const auto bcc = args.Options("bcc");
  const auto from = args.Option("from");
  const auto subject = args.Option("subject");
  const auto text = args.Option("text");
  const std::string format = args.Option("format").value_or("pdf");
  const auto smtp = args.Option("smtp");
  const bool starttls = args.Flag("starttls");
  const auto user = args.Option("user");
  const auto passwordFile = args.Option("password-file");
  const auto caFile = args.Option("ca-file");
  const auto timeoutText = args.Option("timeout");
  const auto logFile = args.Option("log");
  const auto dbs = args.Options("db");
  const auto vars = args.Options("var");
  const auto files = args.Positional();
  if (files.size() != 1) throw UsageError{"expected one template or prepared report (.qv3)"};
  if (to.empty()) throw UsageError{"--to ADDR is required"};
  if (!smtp) throw UsageError{"--smtp smtp://HOST:PORT or smtps://HOST:PORT is required"};
  static const char* kFormats[] = {"pdf", "xlsx", "csv", "png", "qv3"};
  if (std::find(std::begin(kFormats), std::end(kFormats), format) == std::end(kFormats))
    throw UsageError{"--format must be pdf, xlsx, csv, png or qv3, not '" + format + "'"};
  const SmtpUrl url = ParseSmtpUrl(*smtp);
  if (url.implicitTls && starttls) throw UsageError{"--starttls does not go with smtps://, which is TLS already"};
  // Sixty seconds by default; --timeout accepts only a whole number from 1 to 3600.
  int timeout = 60;
  if (timeoutText) {
    auto [p, ec] = std::from_chars(timeoutText->data(), timeoutText->data() + timeoutText->size(), timeout);
    if (ec != std::errc() || p != timeoutText->data() + timeoutText->size() || timeout < 1 || timeout > 3600)
      throw UsageError{"--timeout needs seconds from 1 to 3600"};
  }
  // The password is read only when --user is given, so a password file without a user is a usage
  // error.
  if (passwordFile && !user) throw UsageError{"--password-file needs --user"};

  TqpxSMTPClient client;
  client.Host = url.host;
  client.Port = url.port;
  client.TimeOut = timeout;
  client.Security = url.implicitTls ? TqpxSmtpSecurity::ImplicitTls
                                    : starttls ? TqpxSmtpSecurity::StartTls : TqpxSmtpSecurity::None;
  client.StartCommand = "EHLO";
  client.MailFrom = from.value_or(DefaultSender());
  client.MailTo = Join(to);
  client.MailCc = Join(cc);
  client.MailBcc = Join(bcc);
  client.MailSubject = subject.value_or("");
  client.MailText = text.value_or("");
  if (caFile) client.CaFile = *caFile;
  if (logFile) client.LogFile = *logFile;
  if (user) {
    client.User = *user;
    // The file is preferred over QPX_SMTP_PASSWORD. Having neither is a usage status, while an
    // unreadable or unsafe file is a failure.
    try {
      if (passwordFile) {
        client.Password = ReadPasswordFile(*passwordFile);
      } else if (const char* env = std::getenv("QPX_SMTP_PASSWORD")) {
        client.Password = env;
      } else {
        err << "qpx mail: --user needs the password in QPX_SMTP_PASSWORD or a --password-file\n";
        return kUsage;
      }
    } catch (const std::exception& e) {
      err << "qpx mail: " << e.what() << "\n";
      return kFailed;
    }
  }

  // What would be refused later is refused before the report is even built.
  mail::MailContent check;
  // check also supplies the recipient count printed after sending.
  check.from = client.MailFrom;
  check.to = client.MailTo;
  check.cc = client.MailCc;
  check.bcc = client.MailBcc;
  check.subject = client.MailSubject;
  if (const std::string problem = mail::CheckMailContent(check); !problem.empty()) {
    err << "qpx mail: the mail was not sent: " << problem << "\n";
    return kFailed;
  }
  // Also refused before the build: a login over a connection without TLS.
  if (!client.User.empty() && client.Security == TqpxSmtpSecurity::None) {
    err << "qpx mail: a login is refused on a connection without TLS; use --starttls or smtps://\n";
    return kFailed;
  }

  TempFolder folder;
  const std::filesystem::path input(files[0]);
  // The output is named after the input's stem with the chosen format's extension, inside the
  // temporary folder.
  const std::string output = folder.Path().string() + "/" + input.stem().string() + "." + format;
  std::vector<std::string> buildWords = {files[0], "-o", output, "--quiet"};
  for (const auto& d : dbs) buildWords.insert(buildWords.end(), {"--db", d});
  for (const auto& v : vars) buildWords.insert(buildWords.end(), {"--var", v});
  Args buildArgs(buildWords);
  std::ostringstream buildOut;
  // The build's standard output is kept in buildOut and not shown, while its errors go straight to
  // err. A status other than kOk is returned unchanged.
  const int built = RunBuild(buildArgs, buildOut, err);
  if (built != kOk) {
    err << "qpx mail: " << files[0] << ": the report could not be built; no mail sent\n";
    return built;
  }
  // Every regular file in the folder is attached, so a build that writes several files sends them
  // all.
  for (const auto& f : ProducedFiles(folder.Path().string())) client.MailFiles.push_back(f);
  if (client.MailFiles.empty()) {
    err << "qpx mail: " << files[0] << ": the build made no file; no mail sent\n";
    return kFailed;
  }
  // When Open returns false nothing is reported as sent, and each of the client's errors is
  // printed.
  if (!client.Open()) {
    for (const auto& e : client.Errors()) err << "qpx mail: " << e << "\n";
    return kFailed;
  }
  // The recipient count comes from the envelope recipients of check, which include cc and bcc as
  // well as --to.
  out << "qpx mail: sent " << client.MailFiles.size() << " attachment(s) to "
      << mail::EnvelopeRecipients(check).size() << " recipient(s)\n";
  return kOk;
}

}  // namespace qpx::cli
