// `qpx mail` end to end: a demo report built and sent to a real server over STARTTLS with a
// login, checked by Python's email package against `qpx build` of the same input.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "MailServers.h"
#include "support/QpxRun.h"

namespace qpx::mailtest {
namespace {

namespace fs = std::filesystem;
using qpx::test::RunOptions;
using qpx::test::RunQpx;
using qpx::test::RunResult;

// SOURCE_DATE_EPOCH fixes the time the runs see, so the mailed report and the one built with qpx
// build can be compared.
const std::pair<std::string, std::string> kFixedTime{"SOURCE_DATE_EPOCH", "1700000000"};

// Only the fixed time is passed in the environment, with no password.
RunOptions FixedTime(double timeoutSeconds = 120) {
  RunOptions o;
  o.env = {kFixedTime};
  o.timeoutSeconds = timeoutSeconds;
  return o;
}

class MailCli : public ::testing::Test {
protected:
  // Each test gets its own copy of the list demo under the non-ASCII name in its temporary
  // directory.
  void SetUp() override {
    // A non-ASCII file name, so the attachment's name is too.
    input_ = dir_ / "Отчёт клиентов.qt3";
    fs::copy_file(qpx::test::TestData("engine/list.qt3"), input_);
  }
  std::vector<std::string> Args(int port, std::vector<std::string> extra) const {
    std::vector<std::string> a = {"mail", input_, "--to", "Ann <ann@example.org>", "--to", "bob@example.org",
                                  "--cc", "carl@example.org", "--bcc", "hidden@example.org",
                                  "--from", "Quill Press <qp@example.org>", "--subject", "Отчёт — März ✓",
                                  "--text", "See the attachment.", "--smtp", "smtp://localhost:" + std::to_string(port),
                                  "--timeout", "10"};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  }
  // The password reaches qpx through QPX_SMTP_PASSWORD, so it never shows in the argument list.
  static RunOptions WithPassword() {
    RunOptions o;
    o.env = {kFixedTime, {"QPX_SMTP_PASSWORD", "s3cret pass"}};
    o.timeoutSeconds = 120;
    return o;
  }
  TempDir dir_;
  std::string input_;
};

// The reference PDF is built first from the same input with the same fixed time. The expectation
// checks that Bcc is missing from the headers but present among the RCPT recipients, and that the
// attachment matches the reference apart from the PDF id.
TEST_F(MailCli, StartTlsLoginAndCaFileDeliverTheBuiltReport) {
  SmtpServer server(SmtpServer::StartTls);
  const std::string reference = dir_ / "reference.pdf";
  RunResult built = RunQpx({"build", input_, "-o", reference, "--quiet"}, FixedTime());
  ASSERT_EQ(built.exitCode, 0) << built.Output();
  const std::string log = dir_ / "mail.log";
  RunResult r = RunQpx(Args(server.Port(), {"--starttls", "--user", "tester", "--ca-file", Certificate().cert,
                                            "--log", log}),
                       WithPassword());
  ASSERT_EQ(r.exitCode, 0) << r.Output();
  ASSERT_EQ(server.StoredCount(), 1);
  const std::string expect =
      "{\"subject\":\"Отчёт — März ✓\",\"from\":\"qp@example.org\",\"to\":[\"ann@example.org\",\"bob@example.org\"],"
      "\"to_names\":[\"Ann\",\"\"],\"cc\":[\"carl@example.org\"],\"absent\":[\"Bcc\"],"
      "\"rcpt\":[\"ann@example.org\",\"bob@example.org\",\"carl@example.org\",\"hidden@example.org\"],"
      "\"text\":\"See the attachment.\",\"attachments\":[{\"name\":\"Отчёт клиентов.pdf\",\"file\":" +
      JsonString(reference) + ",\"type\":\"application/pdf\",\"ignore_pdf_id\":true}]}";
  EXPECT_EQ(CheckMessage(server.Message(1), server.Envelope(1), expect), "");
  // The server records that AUTH arrived over TLS, so the login came after STARTTLS.
  EXPECT_NE(server.Commands().find("AUTH PLAIN tls=True"), std::string::npos) << server.Commands();
  const std::string text = ReadFile(log);
  // The log masks the password and is created readable by its owner only.
  EXPECT_NE(text.find("> AUTH PLAIN ****"), std::string::npos) << text;
  EXPECT_EQ(text.find("s3cret"), std::string::npos);
  struct stat st{};
  ASSERT_EQ(stat(log.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(MailCli, ImplicitTlsWorks) {
  SmtpServer server(SmtpServer::ImplicitTls);
  std::vector<std::string> a = Args(server.Port(), {"--user", "tester", "--ca-file", Certificate().cert, "--format", "csv"});
  for (auto& w : a)
    if (w.rfind("smtp://", 0) == 0) w = "smtps://localhost:" + std::to_string(server.Port());
  RunResult r = RunQpx(a, WithPassword());
  ASSERT_EQ(r.exitCode, 0) << r.Output();
  EXPECT_EQ(CheckMessage(server.Message(1), server.Envelope(1),
                         "{\"attachments\":[{\"name\":\"Отчёт клиентов.csv\",\"type\":\"text/csv\"}]}"),
            "");
}

TEST_F(MailCli, UntrustedCertificateOrWrongHostFailsBeforeAuth) {
  const struct {
    const char* what;
    bool withCa;
    const char* host;
  } cases[] = {{"no --ca-file", false, "localhost"}, {"host not in the certificate", true, "127.0.0.1"}};
  for (const auto& k : cases) {
    SmtpServer server(SmtpServer::StartTls);
    std::vector<std::string> extra = {"--starttls", "--user", "tester"};
    if (k.withCa) extra.insert(extra.end(), {"--ca-file", Certificate().cert});
    std::vector<std::string> a = Args(server.Port(), extra);
    for (auto& w : a)
      if (w.rfind("smtp://", 0) == 0) w = std::string("smtp://") + k.host + ":" + std::to_string(server.Port());
    RunResult r = RunQpx(a, WithPassword());
    EXPECT_EQ(r.exitCode, 1) << k.what << ": " << r.Output();
    EXPECT_NE(r.err.find("TLS handshake"), std::string::npos) << k.what << ": " << r.err;
    EXPECT_EQ(server.Commands().find("AUTH"), std::string::npos) << k.what;
    EXPECT_EQ(server.StoredCount(), 0);
  }
}

// Each case is refused while options are checked, before connecting, so the server sees no command
// at all. The password file is made readable by others to trigger the mode check.
TEST_F(MailCli, RefusedBeforeAnyConnection) {
  const std::string openFile = dir_ / "open-password";
  WriteFile(openFile, "s3cret pass\n");
  ::chmod(openFile.c_str(), 0644);
  const struct {
    const char* what;
    std::vector<std::string> extra;
    const char* expected;
  } cases[] = {
      {"login on a clear connection", {"--user", "tester"}, "without TLS"},
      {"subject with CR LF", {"--subject", "Hi\r\nBcc: victim@example.org"}, "subject"},
      {"address without @", {"--cc", "nobody"}, "not a mail address"},
      {"password file others can read", {"--starttls", "--user", "tester", "--password-file", openFile}, "mode 0644"},
  };
  for (const auto& k : cases) {
    SmtpServer server(SmtpServer::StartTls);
    RunResult r = RunQpx(Args(server.Port(), k.extra), WithPassword());
    EXPECT_EQ(r.exitCode, 1) << k.what << ": " << r.Output();
    EXPECT_NE(r.err.find(k.expected), std::string::npos) << k.what << ": " << r.err;
    EXPECT_EQ(server.Commands(), "") << k.what << ": the server was reached";
  }
}

// FixedTime passes no password variable, so the login can only use the file, which mode 0600
// allows.
TEST_F(MailCli, PasswordFileOfModeSixHundredIsUsed) {
  SmtpServer server(SmtpServer::StartTls);
  const std::string file = dir_ / "password";
  WriteFile(file, "s3cret pass\n");
  ::chmod(file.c_str(), 0600);
  RunResult r = RunQpx(Args(server.Port(), {"--starttls", "--user", "tester", "--password-file", file, "--ca-file",
                                            Certificate().cert, "--format", "csv"}),
                       FixedTime());
  ASSERT_EQ(r.exitCode, 0) << r.Output();
  EXPECT_EQ(server.StoredCount(), 1);
}

// Uses a plain server without login. Building to ref.png writes one numbered file per page, and
// the loop collects them until the first missing number, so the expected attachments follow page
// order.
TEST_F(MailCli, PicturesOfEveryPageAreAttachedInOrder) {
  SmtpServer server(SmtpServer::Plain);
  RunResult built = RunQpx({"build", input_, "-o", dir_ / "ref.png", "--quiet"}, FixedTime());
  ASSERT_EQ(built.exitCode, 0) << built.Output();
  std::string attachments;
  for (int n = 1; fs::exists(dir_ / ("ref-" + std::to_string(n) + ".png")); ++n) {
    if (n > 1) attachments += ",";
    attachments += "{\"name\":\"Отчёт клиентов-" + std::to_string(n) + ".png\",\"file\":" +
                   JsonString(dir_ / ("ref-" + std::to_string(n) + ".png")) + ",\"type\":\"image/png\"}";
  }
  ASSERT_FALSE(attachments.empty());
  RunResult r = RunQpx(Args(server.Port(), {"--format", "png"}), FixedTime());
  ASSERT_EQ(r.exitCode, 0) << r.Output();
  EXPECT_EQ(CheckMessage(server.Message(1), server.Envelope(1), "{\"attachments\":[" + attachments + "]}"), "");
}

TEST_F(MailCli, HostileServersEndWithExitOneNamingTheStep) {
  const struct {
    const char* scenario;
    const char* step;
    const char* expected;
  } cases[] = {{"silent", "", "Timeout expired (1): greeting"},
               {"trickle", "", "Timeout expired (1): greeting"},
               {"fail", "RCPT", "refused the recipient <ann@example.org>"},
               {"close-in-data", "", "message"}};
  for (const auto& k : cases) {
    HostileServer server(k.scenario, k.step);
    std::vector<std::string> a = Args(server.Port(), {"--format", "csv"});
    for (auto& w : a) {
      if (w.rfind("smtp://", 0) == 0) w = "smtp://127.0.0.1:" + std::to_string(server.Port());
      if (w == "10") w = "1";
    }
    RunResult r = RunQpx(a, FixedTime(60));
    EXPECT_EQ(r.exitCode, 1) << k.scenario << ": " << r.Output();
    EXPECT_NE(r.err.find(k.expected), std::string::npos) << k.scenario << ": " << r.err;
  }
}

}  // namespace
}  // namespace qpx::mailtest
