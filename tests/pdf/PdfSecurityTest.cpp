// Encrypted PDF files, opened by qpdf and poppler with the right and the wrong passwords.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "../preview/StoreFixture.h"
#include "export/pdf/ExportPreparedPages.h"
#include "support/QpxRun.h"

namespace qpx {
namespace {

namespace fs = std::filesystem;

// Same temp-path scheme as the other PDF tests, with its own prefix.
std::string Temp(const std::string& name) {
  return (fs::temp_directory_path() / ("qpx-pdfsec-" + std::to_string(::getpid()) + "-" + name)).string();
}

struct Fixture {
  test::StoreReport r;
  // Built from r.report, so it must come after r in declaration order.
  TqpxPreviewPages store{&r.report};
  Fixture() { r.Fill(store, 1, 2); }
};

TEST(PdfSecurity, ViewersOpenWithThePasswordAndRefuseOthers) {
  struct Case {
    const char* name;
    TqpxPDFEncryptionMethod method;
    std::string user, owner, open;
    const char* revision;
  };
  // Each case gives the method, user and owner passwords, the password used to open the file, and
  // the revision qpdf should report; the prepared-spaces case opens with a plain space although
  // the password held a different two-byte sequence there.
  const std::vector<Case> cases = {
      {"aes user only", emAES256, "secret", "", "secret", "R = 6"},
      {"aes both", emAES256, "user pw", "owner \xCE\xA9", "user pw", "R = 6"},
      {"aes owner opens", emAES256, "u", "boss", "boss", "R = 6"},
      {"aes prepared spaces", emAES256, "a\xC2\xA0" "b", "", "a b", "R = 6"},
      {"rc4", emRC4_128, "secret", "owner", "secret", "R = 3"},
      {"rc4 latin-1", emRC4_128, "caf\xC3\xA9", "", "caf\xC3\xA9", "R = 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    TqpxPDFProperties p;
    p.UserPassword = c.user;
    p.OwnerPassword = c.owner;
    p.EncryptionMethod = c.method;
    // Printing is withdrawn; qpdf must report high-resolution printing as not allowed while
    // extraction stays allowed.
    p.ProtectionFlags.Print = false;
    p.Title = "Locked (report)";
    const std::string pdf = Temp("enc.pdf"), plain = Temp("dec.pdf");
    ExportPreparedPagesToPdf(f.store, p, pdf);
    std::string open = c.open;
    // For the RC4 Latin-1 case, qpdf is handed the single-byte form of the UTF-8 password.
    if (c.method == emRC4_128 && open.find('\xC3') != std::string::npos) open = "caf\xE9";  // qpdf takes the bytes
    auto show = test::RunProgram("/usr/bin/qpdf", {"--show-encryption", "--password=" + open, pdf});
    EXPECT_EQ(show.exitCode, 0) << show.Output();
    EXPECT_NE(show.out.find(c.revision), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("print high resolution: not allowed"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("extract for any purpose: allowed"), std::string::npos) << show.out;
    auto check = test::RunProgram("/usr/bin/qpdf", {"--check", "--password=" + open, pdf});
    EXPECT_EQ(check.exitCode, 0) << check.Output();
    auto dec = test::RunProgram("/usr/bin/qpdf", {"--decrypt", "--password=" + open, pdf, plain});
    EXPECT_EQ(dec.exitCode, 0) << dec.Output();
    auto text = test::RunProgram("/usr/bin/pdftotext", {plain, "-"});
    EXPECT_NE(text.out.find("Row 1"), std::string::npos) << text.Output();
    auto info = test::RunProgram("/usr/bin/pdfinfo", {plain});
    EXPECT_NE(info.out.find("Locked (report)"), std::string::npos) << info.Output();
    // A wrong password makes qpdf exit with 2 and print "invalid password".
    auto wrong = test::RunProgram("/usr/bin/qpdf", {"--decrypt", "--password=wrong", pdf, plain + "2"});
    EXPECT_EQ(wrong.exitCode, 2) << wrong.Output();
    EXPECT_NE(wrong.Output().find("invalid password"), std::string::npos) << wrong.Output();
    fs::remove(pdf);
    fs::remove(plain);
    fs::remove(plain + "2");
  }
}

TEST(PdfSecurity, PasswordsTheMethodCannotTakeAreRefused) {
  Fixture f;
  const std::string pdf = Temp("refused.pdf");
  TqpxPDFProperties rc4;
  // A character outside Latin-1 cannot go into an RC4 password, so the export throws.
  rc4.UserPassword = "\xCE\xA9mega";
  rc4.EncryptionMethod = emRC4_128;
  EXPECT_THROW(ExportPreparedPagesToPdf(f.store, rc4, pdf), Exception);
  TqpxPDFProperties aes;
  // An AES owner password of 128 bytes is refused, while 127 bytes are accepted below.
  aes.OwnerPassword = std::string(128, 'x');
  EXPECT_THROW(ExportPreparedPagesToPdf(f.store, aes, pdf), Exception);
  // Neither refused export leaves a file.
  EXPECT_FALSE(fs::exists(pdf));
  aes.OwnerPassword = std::string(127, 'x');
  ExportPreparedPagesToPdf(f.store, aes, pdf);
  // No user password: anyone opens it, the owner password still guards the permissions.
  auto show = test::RunProgram("/usr/bin/qpdf", {"--show-encryption", pdf});
  EXPECT_EQ(show.exitCode, 0) << show.Output();
  // With no method set, the file is written with revision 6.
  EXPECT_NE(show.out.find("R = 6"), std::string::npos) << show.out;
  fs::remove(pdf);
}

}  // namespace
}  // namespace qpx
