/*
 * Runs one SMTP delivery synchronously inside Open: it checks the content, connects, secures the
 * connection when asked, greets, logs in, composes the MIME message, and sends the envelope
 * (pipelined when offered) and the dot-stuffed data before ending with QUIT. Every failure is
 * thrown as an exception whose text names step_; Open catches it and keeps it in errors_. The
 * conversation collects in log_, which SaveLog appends to LogFile. buffer_ keeps bytes read past
 * one reply for the next ReadReply, capabilities_ holds the EHLO keywords, and Close sets breaked_
 * so the next CheckBreak ends the conversation.
 */
#include "delivery/mail/SMTPClient.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

#include "delivery/mail/MimeEncoding.h"
#include "platform/AsciiCase.h"
#include "platform/Socket.h"

namespace qpx {

namespace {

// A step of the conversation went wrong; the text names the step and the server's line.
class SmtpFailure : public Exception {
public:
  using Exception::Exception;
};

// kMaxReplyLine bounds the bytes buffered while looking for a line end; kMaxReplyLines bounds the
// lines of one multi-line reply.
constexpr std::size_t kMaxReplyLine = 2048;   // RFC 5321 allows 512
constexpr std::size_t kMaxReplyLines = 200;
// The message goes out in pieces of this size, each with a fresh deadline.
constexpr std::size_t kWritePiece = 256 * 1024;

std::string NowText() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &t);
  return buf;
}

std::string Upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

TqpxSMTPClient::TqpxSMTPClient() : socket_(std::make_unique<Socket>()) {}

TqpxSMTPClient::~TqpxSMTPClient() { Close(); }

// Opening runs the whole delivery before it returns; closing only requests a stop.
void TqpxSMTPClient::SetActive(bool value) {
  if (value && !active_) Open();
  if (!value && active_) Close();
}

void TqpxSMTPClient::Close() {
  // The flag is only checked between steps, so Interrupt is called on the socket as well.
  breaked_ = true;
  socket_->Interrupt();
}

void TqpxSMTPClient::AddLog(const std::string& line) { log_.push_back(line); }

void TqpxSMTPClient::SaveLog() {
  if (LogFile.empty()) return;
  // The log holds addresses and the conversation: only its owner may read it.
  const int fd = ::open(LogFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  // A failure here is added to errors_ after Open has logged its errors, and it still makes Open
  // return false.
  if (fd < 0) {
    errors_.push_back("cannot write the log file \"" + LogFile + "\": " + std::strerror(errno));
    return;
  }
  ::fchmod(fd, 0600);
  std::string text;
  for (const auto& l : log_) text += l + "\n";
  std::string_view rest(text);
  // write may take less than asked: the loop goes on from where it stopped, retries on EINTR and
  // gives up quietly on any other error or a zero result.
  while (!rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);
}

bool TqpxSMTPClient::Open() {
  // Everything from an earlier Open is cleared, so the same client can send again; sent_ stays
  // empty unless this run ends with 250 for the data.
  errors_.clear();
  log_.clear();
  sent_.clear();
  buffer_.clear();
  capabilities_.clear();
  breaked_ = false;
  socket_->ClearInterrupt();
  AddLog("--- " + NowText());
  mail::MailContent content;
  content.from = MailFrom;
  content.to = MailTo;
  content.cc = MailCc;
  content.bcc = MailBcc;
  content.subject = MailSubject;
  content.organization = Organization;
  content.files = MailFiles;
  // The text plays no part in this check and is left out; Converse builds the same content again
  // with the text.
  const std::string problem = mail::CheckMailContent(content);
  if (!problem.empty()) {
    errors_.push_back("The mail was not sent: " + problem);
  } else if (!User.empty() && Security == TqpxSmtpSecurity::None) {
    errors_.push_back("The mail was not sent: a login is refused on a connection without TLS (use STARTTLS or smtps)");
  } else if (mail::HasControlCharacters(Host)) {
    errors_.push_back("The mail was not sent: the host name contains a control character");
  } else {
    active_ = true;
    try {
      Converse();
    } catch (const SocketTimeout& e) {
      // A timeout text gains TimeOut and the step; SmtpFailure texts already name their step, and
      // other exceptions get step_ prefixed.
      errors_.push_back("Timeout expired (" + std::to_string(TimeOut) + "): " + step_ + ": " + e.what());
    } catch (const SmtpFailure& e) {
      errors_.push_back(e.what());
    } catch (const std::exception& e) {
      errors_.push_back(step_ + ": " + e.what());
    }
    // The socket is closed on every way out of Converse, and active_ falls back to false.
    socket_->Close();
    active_ = false;
  }
  AddLog("--- " + NowText());
  for (const auto& e : errors_) AddLog(e);
  SaveLog();
  return errors_.empty();
}

Deadline TqpxSMTPClient::NextDeadline() const {
  // A TimeOut of 0 or less means 60 seconds; each call starts a fresh period, so the limit applies
  // to each operation, not to the whole delivery.
  const int seconds = TimeOut > 0 ? TimeOut : 60;
  return DeadlineIn(std::chrono::seconds(seconds));
}

void TqpxSMTPClient::CheckBreak() {
  if (breaked_) throw SmtpFailure(step_ + ": the conversation was stopped");
}

void TqpxSMTPClient::Send(const std::string& line, const std::string& shown) {
  CheckBreak();
  // shown replaces the line only in the log, so credentials appear as "****" while the real line
  // goes to the server.
  AddLog("> " + (shown.empty() ? line : shown));
  socket_->Write(line + "\r\n", NextDeadline());
}

TqpxSMTPClient::Reply TqpxSMTPClient::ReadReply() {
  // The deadline bounds the whole reply, so a server that trickles bytes still ends.
  const Deadline deadline = NextDeadline();
  Reply r;
  char chunk[16384];
  for (;;) {
    CheckBreak();
    // buffer_ outlives the call: bytes after one reply, such as the next pipelined replies, stay
    // there for the next ReadReply.
    const std::size_t eol = buffer_.find('\n');
    if (eol == std::string::npos) {
      // Without a line end the buffer may not grow past kMaxReplyLine; one more read can add up to
      // a chunk before this check runs again.
      if (buffer_.size() > kMaxReplyLine)
        throw SmtpFailure(step_ + ": the server sent a reply line longer than " + std::to_string(kMaxReplyLine) + " bytes");
      const std::size_t n = socket_->Read(chunk, sizeof chunk, deadline);
      if (n == 0) {
        std::string text = step_ + ": the server closed the connection";
        if (!r.lines.empty()) text += " after \"" + r.Last() + "\"";
        throw SmtpFailure(text);
      }
      buffer_.append(chunk, n);
      continue;
    }
    std::string line = buffer_.substr(0, eol);
    buffer_.erase(0, eol + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxReplyLine)
      throw SmtpFailure(step_ + ": the server sent a reply line longer than " + std::to_string(kMaxReplyLine) + " bytes");
    AddLog("< " + line);
    const bool digits = line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
                        std::isdigit(static_cast<unsigned char>(line[1])) && std::isdigit(static_cast<unsigned char>(line[2]));
    // A reply line needs three digits, a first digit from 2 to 5, and then a space, a hyphen or
    // nothing. Example: "250-mx" continues, while "250 OK" and "250" end the reply; "hello" is
    // refused.
    if (!digits || line[0] < '2' || line[0] > '5' || (line.size() > 3 && line[3] != ' ' && line[3] != '-'))
      throw SmtpFailure(step_ + ": the server's reply is not SMTP: \"" + line.substr(0, 200) + "\"");
    const int code = std::stoi(line.substr(0, 3));
    // Every line of one reply must carry the same code, so "250-a" followed by "354 b" is refused.
    if (!r.lines.empty() && code != r.code)
      throw SmtpFailure(step_ + ": the server's reply changes its code within one reply: \"" + line.substr(0, 200) + "\"");
    r.code = code;
    r.lines.push_back(line);
    if (line.size() == 3 || line[3] == ' ') return r;
    if (r.lines.size() >= kMaxReplyLines)
      throw SmtpFailure(step_ + ": the server's reply goes on for more than " + std::to_string(kMaxReplyLines) + " lines");
  }
}

void TqpxSMTPClient::Unexpected(const Reply& reply) {
  // A polite goodbye without waiting for it: the error is already known.
  try {
    // 421 means the server is closing the channel itself, so no QUIT is written then; a failing
    // write is ignored because the exception below reports the error.
    if (reply.code != 421 && socket_->IsOpen()) {
      AddLog("> QUIT");
      socket_->Write("QUIT\r\n", DeadlineIn(std::chrono::milliseconds(500)));
    }
  } catch (const std::exception&) {
  }
  // Unexpected always throws, so callers can treat it as leaving the function.
  throw SmtpFailure(step_ + ": the server answered \"" + reply.Last().substr(0, 400) + "\"");
}

TqpxSMTPClient::Reply TqpxSMTPClient::Command(const std::string& line, const std::string& step,
                                             std::initializer_list<int> expected, const std::string& shown) {
  step_ = step;
  Send(line, shown);
  Reply r = ReadReply();
  // Only codes in expected pass; any other code goes to Unexpected, which throws.
  if (std::find(expected.begin(), expected.end(), r.code) == expected.end()) Unexpected(r);
  return r;
}

bool TqpxSMTPClient::HasCapability(const std::string& keyword) const {
  for (const auto& c : capabilities_) {
    // The keyword ends at the first space or "=", so "AUTH=LOGIN" counts as AUTH and "SIZE 1000"
    // counts as SIZE; case is ignored.
    const std::string word = c.substr(0, c.find_first_of(" ="));
    if (SameText(word, keyword)) return true;
  }
  return false;
}

std::vector<std::string> TqpxSMTPClient::AuthMechanisms() const {
  std::vector<std::string> out;
  for (const auto& c : capabilities_) {
    const std::size_t sep = c.find_first_of(" =");
    if (sep == std::string::npos || !SameText(c.substr(0, sep), "AUTH")) continue;
    std::size_t pos = sep + 1;
    while (pos < c.size()) {
      // Mechanisms are split at single spaces, and empty pieces from doubled spaces are skipped.
      // Example: "AUTH plain LOGIN" gives PLAIN and LOGIN, and "AUTH=LOGIN" gives LOGIN.
      const std::size_t end = std::min(c.find(' ', pos), c.size());
      if (end > pos) out.push_back(Upper(c.substr(pos, end - pos)));
      pos = end + 1;
    }
  }
  return out;
}

void TqpxSMTPClient::Greet(bool allowHelo) {
  // capabilities_ is emptied so that the second greeting after STARTTLS replaces whatever the
  // first one found.
  const std::string literal = socket_->LocalAddressLiteral();
  capabilities_.clear();
  if (allowHelo) {
    Command("HELO " + literal, "HELO", {250});
    return;
  }
  Reply r = Command("EHLO " + literal, "EHLO", {250, 500, 502});
  if (r.code != 250) {
    // An old server: plain HELO, unless TLS or a login needs the extensions.
    if (Security != TqpxSmtpSecurity::None || !User.empty()) Unexpected(r);
    Command("HELO " + literal, "HELO", {250});
    return;
  }
  // The first line names the server; each later line loses its four-character prefix such as
  // "250-", leaving e.g. "PIPELINING" or "AUTH PLAIN LOGIN".
  for (std::size_t i = 1; i < r.lines.size(); ++i) capabilities_.push_back(r.lines[i].size() > 4 ? r.lines[i].substr(4) : "");
}

void TqpxSMTPClient::Login() {
  step_ = "AUTH";
  // Checked here again, apart from Security, so no credentials go out unless the socket reports
  // TLS.
  if (!socket_->IsTls()) throw SmtpFailure("AUTH: a login is refused on a connection without TLS");
  const auto mechs = AuthMechanisms();
  auto offered = [&](const char* m) { return std::find(mechs.begin(), mechs.end(), m) != mechs.end(); };
  if (offered("PLAIN")) {
    std::string token;
    // PLAIN sends an empty authorisation identity, then the user and the password, each after a
    // NUL byte, as one Base64 run without line breaks.
    token += '\0';
    token += User;
    token += '\0';
    token += Password;
    // PLAIN is chosen over LOGIN when the server offers both.
    Command("AUTH PLAIN " + mail::Base64(token), "AUTH", {235}, "AUTH PLAIN ****");
  } else if (offered("LOGIN")) {
    Command("AUTH LOGIN", "AUTH", {334});
    Command(mail::Base64(User), "AUTH", {334}, "****");
    Command(mail::Base64(Password), "AUTH", {235}, "****");
  } else {
    throw SmtpFailure("AUTH: the server offers neither PLAIN nor LOGIN authentication");
  }
}

void TqpxSMTPClient::RefuseRecipient(const std::string& address, const Reply& reply, bool dataOpen) {
  const std::string text = "RCPT TO: the server refused the recipient <" + address + ">: \"" + reply.Last().substr(0, 400) + "\"";
  if (!dataOpen) {
    // The transaction is dropped and the session ended, each with a short wait.
    try {
      step_ = "RSET";
      AddLog("> RSET");
      // RSET and QUIT go out in one write, their replies are not read, and a failing write is
      // ignored, since the refusal below is the error reported.
      socket_->Write("RSET\r\nQUIT\r\n", DeadlineIn(std::chrono::seconds(1)));
      AddLog("> QUIT");
    } catch (const std::exception&) {
    }
  }
  // With DATA already open the connection is dropped without ending the data, so the server
  // delivers nothing.
  throw SmtpFailure(text);
}

void TqpxSMTPClient::Converse() {
  step_ = "connect";
  // Each phase sets step_ first, so a timeout or failure names the phase where it happened.
  socket_->Connect(Host, Port, NextDeadline());
  AddLog("connected to " + Host + ":" + std::to_string(Port));
  const TlsOptions tls{Host, CaFile};
  if (Security == TqpxSmtpSecurity::ImplicitTls) {
    step_ = "TLS handshake";
    // With implicit TLS the handshake comes before the greeting, which is then read over TLS.
    socket_->StartTls(tls, NextDeadline());
  }
  step_ = "greeting";
  Reply greeting = ReadReply();
  if (greeting.code != 220) Unexpected(greeting);

  const bool needsExtensions = Security != TqpxSmtpSecurity::None || !User.empty();
  // HELO is used only when asked for and when neither TLS nor a login needs the EHLO extensions.
  Greet(SameText(StartCommand, "HELO") && !needsExtensions);
  if (Security == TqpxSmtpSecurity::StartTls) {
    step_ = "STARTTLS";
    if (!HasCapability("STARTTLS")) throw SmtpFailure("STARTTLS: the server does not offer STARTTLS");
    Command("STARTTLS", "STARTTLS", {220});
    // Anything the server sent after its reply would be taken as if it came through TLS.
    if (!buffer_.empty() || socket_->Pending())
      throw SmtpFailure("STARTTLS: the server sent data before the TLS handshake");
    step_ = "TLS handshake";
    socket_->StartTls(tls, NextDeadline());
    // What the server said before TLS counts for nothing now.
    Greet(false);
  }
  // Login runs after STARTTLS and its second EHLO, so the AUTH mechanisms come from the greeting
  // made over TLS.
  if (!User.empty()) Login();

  step_ = "compose";
  mail::MailContent content;
  content.from = MailFrom;
  content.to = MailTo;
  content.cc = MailCc;
  content.bcc = MailBcc;
  content.subject = MailSubject;
  content.organization = Organization;
  content.text = MailText;
  content.files = MailFiles;
  content.confirmReading = ConfirmReading;
  content.dispositionNotification = DispositionNotification;
  mail::ComposeOptions opts;
  // 8bit text is allowed only when the last EHLO offered 8BITMIME; ComposeMessage reports in
  // eightBit whether it used it, and MAIL FROM then adds BODY=8BITMIME.
  opts.allow8bit = HasCapability("8BITMIME");
  mail::ComposedMessage message = mail::ComposeMessage(content, opts);
  for (const auto& s : message.skipped) AddLog("attachment not found, skipped: " + s);

  // The envelope sender is the bare address from ParseAddress, without the display name.
  const std::string mailFrom = "MAIL FROM:<" + mail::ParseAddress(MailFrom).address + ">" + (message.eightBit ? " BODY=8BITMIME" : "");
  const std::vector<std::string> recipients = mail::EnvelopeRecipients(content);
  if (HasCapability("PIPELINING")) {
    step_ = "MAIL FROM";
    std::string batch = mailFrom + "\r\n";
    AddLog("> " + mailFrom);
    for (const auto& r : recipients) {
      batch += "RCPT TO:<" + r + ">\r\n";
      AddLog("> RCPT TO:<" + r + ">");
    }
    batch += "DATA\r\n";
    AddLog("> DATA");
    CheckBreak();
    // MAIL FROM, every RCPT TO and DATA go out in one write, and no reply is read until all have
    // been sent.
    socket_->Write(batch, NextDeadline());
    // The replies come in the order of the commands.
    Reply from = ReadReply();
    std::string refused;
    Reply refusedReply;
    for (const auto& r : recipients) {
      step_ = "RCPT TO <" + r + ">";
      Reply rr = ReadReply();
      // All recipient replies are read even after a refusal, so the replies stay matched to their
      // commands; only the first refused recipient is reported.
      if (rr.code != 250 && rr.code != 251 && refused.empty()) {
        refused = r;
        refusedReply = rr;
      }
    }
    step_ = "DATA";
    // Example: MAIL FROM gets 250, one RCPT gets 550, and DATA gets 354; the data phase is open,
    // so RefuseRecipient throws without writing RSET or QUIT.
    Reply data = ReadReply();
    if (from.code != 250) {
      step_ = "MAIL FROM";
      // With the data phase open the error is thrown directly, because Unexpected would write
      // QUIT, which the server would read as message text.
      if (data.code == 354) throw SmtpFailure("MAIL FROM: the server answered \"" + from.Last().substr(0, 400) + "\"");
      Unexpected(from);
    }
    if (!refused.empty()) RefuseRecipient(refused, refusedReply, data.code == 354);
    // The order decides the report: a failed MAIL FROM comes first, then a refused recipient, then
    // a failed DATA.
    if (data.code != 354) Unexpected(data);
  } else {
    Command(mailFrom, "MAIL FROM", {250});
    for (const auto& r : recipients) {
      step_ = "RCPT TO <" + r + ">";
      Send("RCPT TO:<" + r + ">");
      Reply rr = ReadReply();
      if (rr.code != 250 && rr.code != 251) RefuseRecipient(r, rr, false);
    }
    Command("DATA", "DATA", {354});
  }

  step_ = "message";
  // Dot-stuffing runs on the finished message, and only then is the final "." line added, so that
  // line is never doubled.
  std::string wire = mail::DotStuff(message.data);
  wire += ".\r\n";
  AddLog("> (message, " + std::to_string(wire.size()) + " bytes)");
  // Each piece has its own deadline: a slow but moving transfer goes on, a stalled one ends.
  for (std::size_t pos = 0; pos < wire.size(); pos += kWritePiece) {
    CheckBreak();
    socket_->Write(std::string_view(wire).substr(pos, kWritePiece), NextDeadline());
  }
  Reply accepted = ReadReply();
  if (accepted.code != 250) Unexpected(accepted);
  // sent_ keeps the message as composed, before dot-stuffing, and only once the server has
  // accepted it with 250; a failing QUIT after that still throws and is reported.
  sent_ = std::move(message.data);
  Command("QUIT", "QUIT", {221});
}

}  // namespace qpx
