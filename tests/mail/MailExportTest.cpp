// The mail export (a slave filter's file, or the prepared report, sent as one mail), its dialog
// model and settings, and the mail transport, against the real aiosmtpd server.
#include <gtest/gtest.h>

#include <filesystem>

#include "../export/ExportFixture.h"
#include "MailServers.h"
#include "delivery/mail/MailIOTransport.h"
#include "export/base/ExportRun.h"
#include "export/mail/MailDialogModel.h"
#include "export/mail/MailExport.h"
#include "platform/Settings.h"

namespace qpx::mailtest {
namespace {

namespace fs = std::filesystem;

// Builds a three-page prepared report. Each page holds one text item, "page 1 text" to "page 3
// text", with the same position and size numbers on every page.
std::vector<qpx::test::PageTexts> ThreePages() {
  std::vector<qpx::test::PageTexts> pages;
  for (int p = 1; p <= 3; ++p) pages.push_back({{"page " + std::to_string(p) + " text", 0, 0, 200, 20}});
  return pages;
}

// Fills every field the SMTP path reads and points it at the test server's port. Lines and
// Signature hold a backslash followed by n, which the checks below expect to arrive as real line
// breaks in the body. UseIniFile is off, so no stored settings replace these values.
void Account(TqpxMailSettings& s, int port) {
  s.Address = "Ann <ann@example.org>";
  s.Subject = "Monthly report";
  s.Lines = "Line one\\nLine two";
  s.Signature = "\\n-- QP";
  s.FromName = "Quill Press";
  s.FromMail = "qp@example.org";
  s.SmtpHost = "localhost";
  s.SmtpPort = port;
  s.TimeOut = 10;
  s.SMTPStartCommand = EHLO;
  s.MailCc = "cc@example.org";
  s.MailBcc = "bcc@example.org";
  s.UseIniFile = false;
}

// The CSV filter runs twice, once on its own and once as the mail export's slave, so the
// attachment can be compared with the file the filter writes directly.
TEST(MailExport, SlaveFileIsSentAndItsFolderRemoved) {
  SmtpServer server(SmtpServer::Plain);
  qpx::test::PreparedReport r(ThreePages());
  r.report.ReportOptions().Name = "Sales";
  TempDir dir;
  // What the CSV filter writes on its own, for comparison.
  TqpxCSVExport direct;
  direct.SetShowDialog(false);
  direct.SetFileName(dir / "direct.csv");
  // The directly written file is the reference the attachment's bytes must match in the
  // expectation below.
  ASSERT_TRUE(r.report.Export(direct));

  TqpxCSVExport csv;
  csv.SetShowDialog(false);
  // With ExportFilter set, the mail export runs the CSV filter into a staging folder and attaches
  // what it writes, instead of attaching the prepared report.
  TqpxMailExport mail;
  mail.SetShowDialog(false);
  Account(mail.Settings, server.Port());
  mail.ExportFilter = &csv;
  std::string after = "not called";
  std::vector<std::string> attached;
  // OnAfterSendMail receives the final result, and an empty string means the send succeeded. The
  // check after the export relies on that, and the initial text shows whether the event ran at
  // all.
  mail.OnAfterSendMail = [&](TqpxMailExport&, const std::string& result) { after = result; };
  // OnSendMail sees the arguments before sending. Leaving a non-empty result lets the SMTP
  // transport go on, while clearing it counts as handled and nothing is sent, as the failure test
  // shows.
  mail.OnSendMail = [&](const TqpxMailArgs& args, std::string& result) {
    attached = args.FileNames;
    result = "go on";  // not handled here: SMTP sends
  };
  // On failure, the report's first error is printed to say why.
  EXPECT_TRUE(r.report.Export(mail)) << (r.report.Errors().empty() ? "" : r.report.Errors()[0]);
  EXPECT_EQ(after, "");
  ASSERT_EQ(server.StoredCount(), 1);
  // Bcc must be missing from the headers but still be an envelope recipient. The escaped breaks in
  // Lines and Signature must give the three lines "Line one", "Line two", "-- QP". The attachment
  // is named from the report name "Sales" plus the CSV extension, typed text/csv, and must match
  // direct.csv byte for byte.
  EXPECT_EQ(CheckMessage(server.Message(1), server.Envelope(1),
                         "{\"subject\":\"Monthly report\",\"from\":\"qp@example.org\",\"to\":[\"ann@example.org\"],"
                         "\"cc\":[\"cc@example.org\"],\"absent\":[\"Bcc\"],"
                         "\"rcpt\":[\"ann@example.org\",\"cc@example.org\",\"bcc@example.org\"],"
                         "\"text\":\"Line one\\nLine two\\n-- QP\","
                         "\"attachments\":[{\"name\":\"Sales.csv\",\"file\":" + JsonString(dir / "direct.csv") +
                             ",\"type\":\"text/csv\"}]}"),
            "");
  // The slave is as it was, and the private folder is gone.
  EXPECT_EQ(csv.GetFileName(), "");
  EXPECT_FALSE(csv.GetSlaveExport());
  ASSERT_EQ(attached.size(), 1u);
  // Each file argument has the form path=name. The part before the first '=' is the staged file,
  // and after the export neither it nor its folder may remain.
  const fs::path staged = attached[0].substr(0, attached[0].find('='));
  EXPECT_FALSE(fs::exists(staged));
  EXPECT_FALSE(fs::exists(staged.parent_path()));
}

// Without a slave, the prepared report itself is attached, named from the report's file name:
// "/reports/quarter.qt3" gives "quarter.qv3". The envelope must list only the To address, although
// Account also sets Cc and Bcc.
TEST(MailExport, WithoutSlaveThePreparedReportIsSentWithoutCopies) {
  SmtpServer server(SmtpServer::Plain);
  qpx::test::PreparedReport r(ThreePages());
  r.report.FileName = "/reports/quarter.qt3";
  TqpxMailExport mail;
  mail.SetShowDialog(false);
  Account(mail.Settings, server.Port());
  EXPECT_TRUE(r.report.Export(mail));
  ASSERT_EQ(server.StoredCount(), 1);
  EXPECT_EQ(CheckMessage(server.Message(1), server.Envelope(1),
                         "{\"rcpt\":[\"ann@example.org\"],\"attachments\":[{\"name\":\"quarter.qv3\"}]}"),
            "");
}

// With a login, the client must switch to TLS before it authenticates. CaFile is the self-signed
// certificate for localhost, so verification of the test server can pass. The server's command log
// must show STARTTLS ahead of the AUTH PLAIN line marked tls=True.
TEST(MailExport, ALoginAsksForStartTls) {
  SmtpServer server(SmtpServer::StartTls);
  qpx::test::PreparedReport r(ThreePages());
  TqpxMailExport mail;
  mail.SetShowDialog(false);
  Account(mail.Settings, server.Port());
  mail.Settings.Login = "tester";
  mail.Settings.Password = "s3cret pass";
  mail.Settings.CaFile = Certificate().cert;
  EXPECT_TRUE(r.report.Export(mail)) << mail.LastResult();
  EXPECT_EQ(server.StoredCount(), 1);
  const std::string commands = server.Commands();
  EXPECT_LT(commands.find("STARTTLS"), commands.find("AUTH PLAIN tls=True")) << commands;
}

TEST(MailExport, FailuresAndOtherTransportsGoToTheReportErrors) {
  const struct {
    const char* what;
    TMailTransport transport;
    bool handled;
    const char* expected;
  } cases[] = {
      {"MAPI", MAPI, false, "MAPI is not available on this platform"},
      {"mail client", MSOutlook, false, "MSOutlook is not available on this platform"},
      {"refused recipient", SMTP, false, "refused the recipient <ann@example.org>"},
      {"handled by the event", SMTP, true, ""},
  };
  // A new server and report for each case keep stored counts and report errors from leaking into
  // the next case.
  for (const auto& k : cases) {
    SmtpServer server(SmtpServer::Plain, {"--refuse", "ann@example.org"});
    qpx::test::PreparedReport r(ThreePages());
    TqpxMailExport mail;
    mail.SetShowDialog(false);
    Account(mail.Settings, server.Port());
    mail.Settings.UseMAPI = k.transport;
    bool called = false;
    // Clearing the result marks the mail as handled by the event, so the export succeeds without
    // using the transport.
    if (k.handled) {
      mail.OnSendMail = [&](const TqpxMailArgs&, std::string& result) {
        called = true;
        result.clear();
      };
    }
    const bool ok = r.report.Export(mail);
    // A case must succeed exactly when no error text is expected. Otherwise the text must appear
    // both in LastResult and among the report's errors.
    EXPECT_EQ(ok, std::string(k.expected).empty()) << k.what;
    if (*k.expected) EXPECT_NE(mail.LastResult().find(k.expected), std::string::npos) << k.what << ": " << mail.LastResult();
    if (std::string(k.expected).empty()) {
      EXPECT_TRUE(called);
      EXPECT_TRUE(r.report.Errors().empty());
    } else {
      std::string all;
      for (const auto& e : r.report.Errors()) all += e + "\n";
      EXPECT_NE(all.find(k.expected), std::string::npos) << k.what << ": " << all;
    }
    EXPECT_EQ(server.StoredCount(), 0) << k.what;
  }
}

TEST(MailDialogModel, RequiredFieldsSignatureAndSettingsWithoutPassword) {
  TempDir dir;
  const std::string ini = dir / "settings.ini";
  // An older version left a password behind.
  WriteFile(ini, "[EmailExport.Properties]\nFromName=Old\nLogin=dXNlcg==\nPassword=c2VjcmV0\nSmtpHost=old.example.org\n");
  // The ini holds both Login and Password. Load must take Login but must never take a password
  // from the file.
  TqpxMailSettings settings;
  TqpxCSVExport csv;
  TqpxMailExport mail;
  TqpxMailDialogModel model(settings, ini, &mail);
  // The format list ends with the native Quillpress file entry. FormatFilters must never offer the
  // mail export itself as a format.
  ASSERT_FALSE(model.Formats.empty());
  EXPECT_EQ(model.Formats.back(), "Quillpress file");
  for (const auto& f : model.FormatFilters) EXPECT_NE(f, static_cast<TqpxCustomExportFilter*>(&mail));
  model.Load();
  EXPECT_EQ(model.FromName, "Old");
  EXPECT_EQ(model.Login, "user");
  EXPECT_EQ(model.Password, "") << "a stored password is never read";

  std::string message;
  // With Host cleared, Accept refuses with a fixed message. MissingFields names the empty required
  // fields in order, and PageOfField says which dialog page holds each. Under MAPI only Address
  // and Subject are required.
  model.Host.clear();
  EXPECT_FALSE(model.Accept(message));
  EXPECT_EQ(message, "Required fields are Empty");
  EXPECT_EQ(model.MissingFields(), (std::vector<std::string>{"Address", "Subject", "From Address", "Host"}));
  EXPECT_EQ(model.PageOfField("Address"), "E-mail");
  EXPECT_EQ(model.PageOfField("Host"), "Account");
  model.Transport = MAPI;
  EXPECT_EQ(model.MissingFields(), (std::vector<std::string>{"Address", "Subject"}));
  model.Transport = SMTP;

  model.Address = "ann@example.org";
  model.Subject = "Monthly";
  model.FromName = "Quill Press";
  model.FromAddress = "qp@example.org";
  model.Organization = "Quillworks";
  model.Host = "mail.example.org";
  model.Password = "typed secret";
  model.RememberProperties = true;
  // BuildSignature joins a "--" line, a sign-off, FromName, a mailto line and Organization with CR
  // LF, and indents the last three by two spaces.
  model.BuildSignature();
  EXPECT_EQ(model.Signature, "--\r\nBest regards,\r\n  Quill Press\r\n  mailto: qp@example.org\r\n  Quillworks");
  // The test expects the CSV filter created above among the model's format filters. Its index is
  // what Accept turns into the mail export's slave and stores as LastUsedExport.
  const int csvIndex = static_cast<int>(std::find(model.FormatFilters.begin(), model.FormatFilters.end(), &csv) -
                                        model.FormatFilters.begin());
  ASSERT_LT(csvIndex, static_cast<int>(model.FormatFilters.size()));
  model.FormatIndex = csvIndex;
  // Accept copies the typed password into the settings. With RememberProperties on, it writes the
  // account to the ini, but with no Password key and neither the old nor the new value.
  ASSERT_TRUE(model.Accept(message));
  EXPECT_EQ(settings.Password, "typed secret");
  EXPECT_EQ(mail.ExportFilter, &csv);

  const std::string stored = ReadFile(ini);
  EXPECT_EQ(stored.find("Password"), std::string::npos) << stored;
  EXPECT_EQ(stored.find("c2VjcmV0"), std::string::npos);
  EXPECT_EQ(stored.find("typed secret"), std::string::npos);
  // The account, the chosen format index and one-entry recent address and subject lists are read
  // back straight from the file.
  SettingsStore store(ini);
  EXPECT_EQ(store.ReadString(TqpxMailDialogModel::kSection, "SmtpHost"), "mail.example.org");
  EXPECT_EQ(store.ReadInteger(TqpxMailDialogModel::kSection, "LastUsedExport", -1), csvIndex);
  EXPECT_EQ(store.ReadSection(TqpxMailDialogModel::kRecentAddresses), (std::vector<std::string>{"ann@example.org"}));
  EXPECT_EQ(store.ReadSection(TqpxMailDialogModel::kRecentSubjects), (std::vector<std::string>{"Monthly"}));

  // A second dialog comes back with the remembered account and the last format.
  TqpxMailSettings again;
  TqpxMailDialogModel second(again, ini, &mail);
  // A second model restores the host, the format index and the recent subjects, yet its password
  // stays empty although the first dialog had one.
  second.Load();
  EXPECT_EQ(second.Host, "mail.example.org");
  EXPECT_EQ(second.FormatIndex, csvIndex);
  EXPECT_EQ(second.RecentSubjects, (std::vector<std::string>{"Monthly"}));
  EXPECT_EQ(second.Password, "");
}

// With write access, each stream the transport hands out becomes one attachment, and CloseFilter
// sends them all as a single mail.
TEST(MailIOTransport, ThreePicturesGoAsOneMailWithTwoReceiptHeaders) {
  SmtpServer server(SmtpServer::Plain);
  TempDir dir;
  auto t = TqpxCustomIOTransport::CreateNoRegister<TqpxMailIOTransport>();
  Account(t->Settings, server.Port());
  // ConfurmReading must produce the X-Confirm-Reading-To and Return-Receipt-To headers. For this
  // transport, the checker also requires Disposition-Notification-To to be missing.
  t->Settings.ConfurmReading = true;
  t->ShowDialog = false;
  t->FilterAccess = faWrite;
  t->BasePath = "/out";
  t->FileName = "/out/report.png";
  ASSERT_TRUE(t->OpenFilter());
  std::string attachments;
  for (int n = 1; n <= 3; ++n) {
    // Real pictures' bytes matter less than that each arrives whole.
    std::string png = "\x89PNG\r\n\x1a\n";
    // Each picture is the PNG signature followed by 5000 × n patterned bytes, so picture 3 carries
    // 15000. No two pictures share size or content. A reference copy on disk lets the checker
    // compare each attachment whole.
    for (int i = 0; i < 5000 * n; ++i) png += static_cast<char>((i * n) & 0xFF);
    const std::string ref = dir / ("ref-" + std::to_string(n) + ".png");
    WriteFile(ref, png);
    Stream* s = t->GetStream("/out/report-" + std::to_string(n) + ".png");
    ASSERT_NE(s, nullptr);
    s->Write(png);
    t->FreeStream(s);
    if (n > 1) attachments += ",";
    attachments += "{\"name\":\"report-" + std::to_string(n) + ".png\",\"file\":" + JsonString(ref) + ",\"type\":\"image/png\"}";
  }
  // The staging folder's path is taken before CloseFilter, because the test expects CloseFilter to
  // remove the folder.
  const std::string staging = t->InternalFilter().BasePath;
  t->CloseFilter();
  EXPECT_EQ(t->LastResult(), "");
  ASSERT_EQ(server.StoredCount(), 1);
  EXPECT_EQ(CheckMessage(server.Message(1), server.Envelope(1),
                         "{\"attachments\":[" + attachments + "],\"absent\":[\"Disposition-Notification-To\",\"Bcc\"]}"),
            "");
  const std::string raw = ReadFile(server.Message(1));
  EXPECT_NE(raw.find("X-Confirm-Reading-To: "), std::string::npos);
  EXPECT_NE(raw.find("Return-Receipt-To: "), std::string::npos);
  EXPECT_FALSE(fs::exists(staging)) << "the staging folder goes with the transfer";
}

// Read access must be refused. After TransferFailed, CloseFilter must send nothing, even though a
// stream already received data.
TEST(MailIOTransport, IsWriteOnlyAndSendsNothingForAFailedTransfer) {
  SmtpServer server(SmtpServer::Plain);
  auto t = TqpxCustomIOTransport::CreateNoRegister<TqpxMailIOTransport>();
  Account(t->Settings, server.Port());
  t->ShowDialog = false;
  t->FilterAccess = faRead;
  EXPECT_FALSE(t->OpenFilter());
  t->CloseFilter();
  t->FilterAccess = faWrite;
  t->FileName = "x.pdf";
  ASSERT_TRUE(t->OpenFilter());
  Stream* s = t->GetStream();
  s->Write(std::string("partial"));
  t->TransferFailed();
  t->CloseFilter();
  EXPECT_EQ(server.StoredCount(), 0);
}

}  // namespace
}  // namespace qpx::mailtest
