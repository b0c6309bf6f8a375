// The SMTP client against a real server (aiosmtpd) and against a hostile one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "MailServers.h"
#include "delivery/mail/MimeEncoding.h"
#include "delivery/mail/SMTPClient.h"

namespace qpx::mailtest {
namespace {

// Joins every collected error, one per line, so a test can search them all with one find() and
// print them when an assertion fails.
std::string AllErrors(const TqpxSMTPClient& c) {
  std::string s;
  for (const auto& e : c.Errors()) s += e + "\n";
  return s;
}

// Gives each test the same working setup: a local server on the given port, a 10 second time-out,
// one sender and one recipient, and the test certificate as the CA file. Tests then override only
// what they exercise.
void Fill(TqpxSMTPClient& c, int port) {
  c.Host = "localhost";
  c.Port = port;
  c.TimeOut = 10;
  c.MailFrom = "Sender Name <sender@example.org>";
  c.MailTo = "to@example.org";
  c.MailSubject = "Hello";
  c.MailText = "Hi";
  // Without this, the certificates of the TLS test servers would not chain to a known authority.
  // One case below clears it on purpose to make the handshake fail.
  c.CaFile = Certificate().cert;
  c.StartCommand = "EHLO";
}

TEST(SmtpClient, PlainMessageArrivesIntactWithEnvelopeForEveryRecipient) {
  SmtpServer server(SmtpServer::Plain);
  TempDir files;
  const std::string pdf = files / "report.pdf";
  std::string bytes;
  // 7919 is odd, so multiplying by it is a bijection modulo 256. The 100000 bytes therefore cover
  // every byte value, and the attachment encoding must carry all of them unchanged.
  for (int i = 0; i < 100000; ++i) bytes += static_cast<char>((i * 7919) & 0xFF);
  WriteFile(pdf, bytes);
  // Lines that start with a dot, a lone LF and a bare CR exercise dot-stuffing and line-end
  // handling. The 1200 two-byte Cyrillic letters form one 2400-byte line, longer than the 998
  // octets SMTP allows. That is why this mail expects eightbit false, while the short text of
  // ShortTextGoesAsEightBitWhenOffered goes as 8BITMIME.
  const std::string text = std::string(".\n.x\n..\nlone LF follows\nnext\r\nbare CR\rend\n") + [] {
    std::string s;
    for (int i = 0; i < 1200; ++i) s += "ж";
    return s;
  }();
  TqpxSMTPClient c;
  Fill(c, server.Port());
  c.MailTo = "Ann Example <ann@example.org>, bob@example.org";
  c.MailCc = "Cécile <cc@example.org>";
  c.MailBcc = "hidden@example.org";
  // A non-ASCII subject of well over 70 characters must be encoded and folded; CheckMessage
  // compares it decoded, against MailSubject itself.
  c.MailSubject = "Отчёт за месяц — " + std::string(60, 'x') + " ✓";
  c.MailText = text;
  // The part after "=" is the name the attachment is shown under. missing.pdf does not exist; it
  // is left out without failing Open, as the single attachment in the expectation shows.
  c.MailFiles = {pdf + "=Счёт №5.pdf", files / "missing.pdf"};
  ASSERT_TRUE(c.Open()) << AllErrors(c);
  ASSERT_EQ(server.StoredCount(), 1);
  // The Bcc address is in the envelope's RCPT list, but "absent" requires that the stored message
  // has no Bcc header. "to_names" pairs each To address with its display name, empty for the bare
  // address.
  const std::string expect = "{\"subject\":" + JsonString(c.MailSubject) +
                             ",\"from\":\"sender@example.org\",\"to\":[\"ann@example.org\",\"bob@example.org\"]"
                             ",\"to_names\":[\"Ann Example\",\"\"],\"cc\":[\"cc@example.org\"],\"absent\":[\"Bcc\"]"
                             ",\"rcpt\":[\"ann@example.org\",\"bob@example.org\",\"cc@example.org\",\"hidden@example.org\"]"
                             ",\"mail_from\":\"sender@example.org\",\"text\":" + JsonString(text) +
                             ",\"eightbit\":false,\"attachments\":[{\"name\":\"Счёт №5.pdf\",\"file\":" + JsonString(pdf) +
                             ",\"type\":\"application/pdf\"}]}";
  EXPECT_EQ(CheckMessage(server.Message(1), server.Envelope(1), expect), "");
  // Besides the missing header, the hidden address must appear nowhere in the stored text.
  EXPECT_EQ(ReadFile(server.Message(1)).find("hidden@"), std::string::npos);
  // EHLO first, with the address literal of the local end.
  EXPECT_NE(server.Commands().find("EHLO [127.0.0.1]"), std::string::npos) << server.Commands();
}

TEST(SmtpClient, HeloOnlyWhenAskedAndNothingNeedsExtensions) {
  SmtpServer server(SmtpServer::Plain);
  TqpxSMTPClient c;
  Fill(c, server.Port());
  // HELO gives the client no extension list, so the expectation below requires a mail that needs
  // no extension.
  c.StartCommand = "HELO";
  ASSERT_TRUE(c.Open()) << AllErrors(c);
  EXPECT_NE(server.Commands().find("HELO [127.0.0.1]"), std::string::npos) << server.Commands();
  // Without an EHLO answer nothing may be sent as 8BITMIME.
  EXPECT_EQ(CheckMessage(server.Message(1), server.Envelope(1), "{\"eightbit\":false}"), "");
}

TEST(SmtpClient, ShortTextGoesAsEightBitWhenOffered) {
  SmtpServer server(SmtpServer::Plain);
  TqpxSMTPClient c;
  Fill(c, server.Port());
  // This text is short enough for SMTP's line limit, so it goes unencoded with BODY=8BITMIME on
  // MAIL FROM. Its lone dot line must still arrive intact.
  c.MailText = "Grüße\n.\nEnde";
  ASSERT_TRUE(c.Open()) << AllErrors(c);
  EXPECT_EQ(CheckMessage(server.Message(1), server.Envelope(1),
                         "{\"text\":" + JsonString(c.MailText) + ",\"eightbit\":true}"),
            "");
  EXPECT_NE(ReadFile(server.Envelope(1)).find("BODY=8BITMIME"), std::string::npos);
}

TEST(SmtpClient, StartTlsWithLoginAndTrustedAuthority) {
  SmtpServer server(SmtpServer::StartTls);
  TempDir dir;
  TqpxSMTPClient c;
  Fill(c, server.Port());
  c.Security = TqpxSmtpSecurity::StartTls;
  c.User = "tester";
  c.Password = "s3cret pass";
  c.LogFile = dir / "smtp.log";
  ASSERT_TRUE(c.Open()) << AllErrors(c);
  EXPECT_EQ(server.StoredCount(), 1);
  const std::string commands = server.Commands();
  // STARTTLS must come before AUTH, so credentials are sent only over the encrypted channel; the
  // server logs each AUTH with its TLS state.
  const std::size_t tls = commands.find("STARTTLS");
  const std::size_t auth = commands.find("AUTH PLAIN tls=True");
  ASSERT_NE(tls, std::string::npos) << commands;
  ASSERT_NE(auth, std::string::npos) << commands;
  EXPECT_LT(tls, auth);
  // The envelope records that the message itself arrived over TLS.
  EXPECT_NE(ReadFile(server.Envelope(1)).find("\"tls\": true"), std::string::npos);
  // The log: every step in order, credentials masked, readable by its owner only.
  const std::string log = ReadFile(c.LogFile);
  // Each step is searched from where the previous one was found, which checks order as well as
  // presence. "< 220" occurs twice: once for the greeting and once for the answer to STARTTLS.
  std::size_t pos = 0;
  for (const char* step : {"< 220", "> EHLO", "> STARTTLS", "< 220", "> EHLO", "> AUTH PLAIN ****", "< 235",
                           "> MAIL FROM:<sender@example.org>", "> RCPT TO:<to@example.org>", "> DATA", "< 354",
                           "> (message", "< 250", "> QUIT", "< 221"}) {
    const std::size_t at = log.find(step, pos);
    ASSERT_NE(at, std::string::npos) << step << " missing or out of order in\n" << log;
    pos = at;
  }
  // Neither the password nor the AUTH PLAIN token may appear. The 19 bytes are NUL, "tester", NUL,
  // "s3cret pass": the PLAIN layout with an empty authorization identity.
  EXPECT_EQ(log.find("s3cret"), std::string::npos);
  EXPECT_EQ(log.find(mail::Base64(std::string("\0tester\0s3cret pass", 19))), std::string::npos);
  struct stat st{};
  ASSERT_EQ(stat(c.LogFile.c_str(), &st), 0);
  // Only the owner may read and write the log.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SmtpClient, AuthLoginWhenPlainIsNotOffered) {
  // With --no-plain the server offers AUTH LOGIN only.
  SmtpServer server(SmtpServer::StartTls, {"--no-plain"});
  TempDir dir;
  TqpxSMTPClient c;
  Fill(c, server.Port());
  c.Security = TqpxSmtpSecurity::StartTls;
  c.User = "tester";
  c.Password = "s3cret pass";
  c.LogFile = dir / "smtp.log";
  ASSERT_TRUE(c.Open()) << AllErrors(c);
  EXPECT_NE(server.Commands().find("AUTH LOGIN tls=True"), std::string::npos) << server.Commands();
  const std::string log = ReadFile(c.LogFile);
  const std::size_t auth = log.find("> AUTH LOGIN\n");
  ASSERT_NE(auth, std::string::npos) << log;
  // AUTH LOGIN sends the user name and the password as two separate base64 lines, and both must be
  // masked. The second search starts at user + 1 so it cannot find the first masked line again.
  const std::size_t user = log.find("> ****\n", auth);
  ASSERT_NE(user, std::string::npos) << log;
  EXPECT_NE(log.find("> ****\n", user + 1), std::string::npos) << log;
  EXPECT_EQ(log.find(mail::Base64("tester")), std::string::npos);
  EXPECT_EQ(log.find(mail::Base64("s3cret pass")), std::string::npos);
}

TEST(SmtpClient, UnknownHostFailsClearly) {
  TqpxSMTPClient c;
  Fill(c, 25);
  // Names under .invalid never resolve, so Open fails at name lookup, before port 25 is contacted.
  c.Host = "no-such-host.invalid";
  EXPECT_FALSE(c.Open());
  EXPECT_NE(AllErrors(c).find("connect: cannot resolve host \"no-such-host.invalid\""), std::string::npos)
      << AllErrors(c);
}

TEST(SmtpClient, ImplicitTls) {
  SmtpServer server(SmtpServer::ImplicitTls);
  TqpxSMTPClient c;
  Fill(c, server.Port());
  // With ImplicitTls, TLS starts with the first byte. The envelope's "login": true shows that the
  // credentials were accepted.
  c.Security = TqpxSmtpSecurity::ImplicitTls;
  c.User = "tester";
  c.Password = "s3cret pass";
  ASSERT_TRUE(c.Open()) << AllErrors(c);
  EXPECT_EQ(server.StoredCount(), 1);
  EXPECT_NE(ReadFile(server.Envelope(1)).find("\"login\": true"), std::string::npos);
}

TEST(SmtpClient, UntrustedOrMismatchedCertificateFailsBeforeAuth) {
  const struct {
    const char* what;
    const char* host;
    bool withCa;
  } cases[] = {{"unknown authority", "localhost", false}, {"host name not in the certificate", "127.0.0.1", true}};
  for (const auto& k : cases) {
    SmtpServer server(SmtpServer::StartTls);
    TqpxSMTPClient c;
    Fill(c, server.Port());
    c.Host = k.host;
    if (!k.withCa) c.CaFile.clear();
    c.Security = TqpxSmtpSecurity::StartTls;
    c.User = "tester";
    c.Password = "s3cret pass";
    EXPECT_FALSE(c.Open()) << k.what;
    EXPECT_NE(AllErrors(c).find("TLS handshake"), std::string::npos) << k.what << ": " << AllErrors(c);
    EXPECT_EQ(server.Commands().find("AUTH"), std::string::npos) << k.what;
    EXPECT_EQ(server.StoredCount(), 0);
  }
}

// A user name with the default security on a plain server: Open refuses before opening a socket.
// The absence of CONNECT in the server's log shows that no connection was made.
TEST(SmtpClient, LoginOnAClearConnectionIsRefusedBeforeConnecting) {
  SmtpServer server(SmtpServer::Plain);
  TqpxSMTPClient c;
  Fill(c, server.Port());
  c.User = "tester";
  c.Password = "s3cret pass";
  EXPECT_FALSE(c.Open());
  EXPECT_NE(AllErrors(c).find("without TLS"), std::string::npos) << AllErrors(c);
  EXPECT_EQ(server.Commands().find("AUTH"), std::string::npos);
  EXPECT_EQ(server.Commands().find("CONNECT"), std::string::npos);
}

TEST(SmtpClient, ControlCharactersMakeNoConnection) {
  SmtpServer server(SmtpServer::Plain);
  TqpxSMTPClient c;
  Fill(c, server.Port());
  // CR LF inside the subject would start a new header line. The client rejects it while checking
  // its fields, so the server's command log stays empty.
  c.MailSubject = "Hi\r\nBcc: victim@example.org";
  EXPECT_FALSE(c.Open());
  EXPECT_NE(AllErrors(c).find("subject"), std::string::npos) << AllErrors(c);
  EXPECT_EQ(server.Commands(), "");
}

TEST(SmtpClient, RefusedRecipientFailsTheMailNamingTheAddress) {
  // --refuse makes the server answer 550 to that one address only.
  SmtpServer server(SmtpServer::Plain, {"--refuse", "nobody@example.org"});
  TqpxSMTPClient c;
  Fill(c, server.Port());
  c.MailTo = "to@example.org, nobody@example.org";
  // A single refused recipient fails the whole mail, although the other recipient was accepted,
  // and nothing is stored.
  EXPECT_FALSE(c.Open());
  EXPECT_NE(AllErrors(c).find("<nobody@example.org>"), std::string::npos) << AllErrors(c);
  EXPECT_NE(AllErrors(c).find("550"), std::string::npos) << AllErrors(c);
  EXPECT_EQ(server.StoredCount(), 0);
}

TEST(SmtpClient, PipeliningAndSevenBitServers) {
  // Both scenarios must get the same command sequence, one command per line. Neither server offers
  // 8BITMIME, so the non-ASCII text must be encoded.
  for (const char* scenario : {"pipelining", "good"}) {
    HostileServer server(scenario);
    TqpxSMTPClient c;
    Fill(c, server.Port());
    c.Host = "127.0.0.1";
    c.MailCc = "cc@example.org";
    c.MailText = "Grüße\n.\n.x";
    ASSERT_TRUE(c.Open()) << scenario << ": " << AllErrors(c);
    const std::string received = server.Received();
    EXPECT_NE(received.find("MAIL FROM:<sender@example.org>\nRCPT TO:<to@example.org>\nRCPT TO:<cc@example.org>\nDATA"),
              std::string::npos)
        << received;
    EXPECT_EQ(received.find("BODY=8BITMIME"), std::string::npos) << "no 8BITMIME offered";
    EXPECT_EQ(CheckMessage(server.Dir() + "/1.eml", "-", "{\"text\":" + JsonString(c.MailText) + ",\"eightbit\":false}"), "")
        << scenario;
  }
}

// Every way a server can misbehave ends within the time-out plus 2 s, with an error naming the
// step, and leaves no descriptor open.
TEST(SmtpClient, HostileServers) {
  // scenario picks the server's behaviour. For "fail", step and code name the step at which the
  // server answers with that code. starttls switches the client to StartTls, and expected is a
  // substring the errors must contain.
  const struct {
    const char* scenario;
    const char* step;
    const char* code;
    bool starttls;
    const char* expected;
  } cases[] = {
      {"silent", "", "", false, "Timeout expired (2): greeting"},
      {"garbage", "", "", false, "greeting: the server's reply is not SMTP"},
      {"longline", "", "", false, "greeting: the server sent a reply line longer"},
      {"endless", "", "", false, "greeting"},
      {"trickle", "", "", false, "Timeout expired (2): greeting"},
      {"fail", "greeting", "421", false, "greeting: the server answered \"421"},
      {"fail", "greeting", "554", false, "greeting: the server answered \"554"},
      {"fail", "EHLO", "421", false, "EHLO: the server answered \"421"},
      {"fail", "EHLO", "554", false, "EHLO: the server answered \"554"},
      {"fail", "MAIL", "451", false, "MAIL FROM: the server answered \"451"},
      {"fail", "MAIL", "550", false, "MAIL FROM: the server answered \"550"},
      {"fail", "RCPT", "450", false, "refused the recipient <to@example.org>"},
      {"fail", "DATA", "451", false, "DATA: the server answered \"451"},
      {"fail", "DATA", "554", false, "DATA: the server answered \"554"},
      {"fail", "message", "552", false, "message: the server answered \"552"},
      {"fail", "QUIT", "500", false, "QUIT: the server answered \"500"},
      {"fail", "STARTTLS", "454", true, "STARTTLS: the server answered \"454"},
      {"close-in-data", "", "", false, "message"},
      {"no-starttls", "", "", true, "STARTTLS: the server does not offer STARTTLS"},
      {"starttls-inject", "", "", true, "STARTTLS: the server sent data before the TLS handshake"},
  };
  for (const auto& k : cases) {
    // Identifies the case in every failure message of the loop.
    const std::string name = std::string(k.scenario) + " " + k.step + " " + k.code;
    HostileServer server(k.scenario, k.step, k.code);
    // Counted before the client exists, so the count after its scope shows whether its socket was
    // closed.
    const int fdsBefore = OpenDescriptors();
    const auto start = std::chrono::steady_clock::now();
    bool ok = true;
    std::string errors;
    {
      // Scoped so the client is destroyed before descriptors and elapsed time are checked.
      TqpxSMTPClient c;
      Fill(c, server.Port());
      c.Host = "127.0.0.1";
      // With a 2 second time-out, the 4.0 second bound below allows the time-out plus 2 s.
      c.TimeOut = 2;
      c.MailText = std::string(2000000, 'z');  // big enough that closing during DATA is seen
      if (k.starttls) c.Security = TqpxSmtpSecurity::StartTls;
      ok = c.Open();
      errors = AllErrors(c);
      // A failed Open must leave no active connection.
      EXPECT_FALSE(c.GetActive());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(ok) << name;
    EXPECT_NE(errors.find(k.expected), std::string::npos) << name << ": " << errors;
    EXPECT_LT(seconds, 4.0) << name;
    EXPECT_EQ(OpenDescriptors(), fdsBefore) << name << ": the socket was left open";
    // Fill sets no user, so AUTH must never reach the server in any case.
    EXPECT_EQ(server.Received().find("AUTH"), std::string::npos) << name;
  }
}

TEST(SmtpClient, CloseFromAnotherThreadEndsTheWait) {
  // The silent server never greets. Close from another thread after 300 ms must end the greeting
  // wait long before the 30 second time-out. The 10 second bound leaves slack for slow machines.
  HostileServer server("silent");
  TqpxSMTPClient c;
  Fill(c, server.Port());
  c.Host = "127.0.0.1";
  c.TimeOut = 30;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    c.Close();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(c.Open());
  stopper.join();
  // Breaked reports that the session was ended by Close rather than by the server or the time-out.
  EXPECT_TRUE(c.Breaked());
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
  EXPECT_NE(AllErrors(c).find("greeting"), std::string::npos) << AllErrors(c);
}

}  // namespace
}  // namespace qpx::mailtest
