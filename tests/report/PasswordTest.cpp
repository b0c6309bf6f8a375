/*
 * Tests password protection of templates. An unencrypted save keeps only a salted PBKDF2-SHA256
 * hash, and an encrypted save is AES-128-CBC keyed with the password bytes. A load accepts the
 * password from HiddenPassword, from a TqpxUserPrompts answer or from a matching PrevPassword.
 * ScriptedPrompts takes the place of the prompt service during a test, and TearDown removes it. A
 * refused load must leave no objects or options behind, and a damaged encrypted file must fail
 * both in process and through the qpx command-line tool.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "TestUtil.h"
#include "core/TemplateContainers.h"
#include "core/report/Report.h"
#include "core/report/UserPrompts.h"

namespace qpx {
namespace {

using test::Fixture;

// Answers the password question as a user would, counting the questions.
class ScriptedPrompts : public TqpxUserPrompts {
public:
  // Keeps a pointer to the caller's counter, which must outlive the prompts object; an empty
  // answer acts as a cancelled prompt.
  explicit ScriptedPrompts(std::optional<std::string> answer, int* asked) : answer_(std::move(answer)), asked_(asked) {}
  std::optional<std::string> AskPassword(const std::string&, const std::string&) override {
    ++*asked_;
    return answer_;
  }
  void ShowError(const std::string&, const std::string&) override {}

private:
  std::optional<std::string> answer_;
  int* asked_;
};

class PasswordTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterReportClasses();
    // Cleared so a value set outside the test cannot change whether a load asks for a password or
    // accepts one.
    unsetenv("QPX_PASSWORD");
  }
  void TearDown() override { SetUserPrompts(nullptr); }

  // A report protected by a password, saved without encryption.
  std::string SavedUnencrypted(const std::string& password) {
    TqpxReport r;
    r.UseEncryption = false;
    r.ReportOptions().Author = "Ann";
    r.ReportOptions().SetPassword(password);
    auto* box = TqpxComponent::Create<TqpxReportComponent>(&r);
    box->SetName("Box1");
    // Adds the data page a load would create, so a reload writes back exactly these bytes.
    r.CheckDataPage();  // as loading would
    MemoryStream s;
    r.SaveToStream(s);
    return s.TakeData();
  }

  bool Load(TqpxReport& r, const std::string& bytes) {
    r.EngineOptions().NewSilentMode = simSilent;
    MemoryStream s(bytes);
    r.LoadFromStream(s);
    return r.StreamLoaded();
  }
};

TEST_F(PasswordTest, UnencryptedTemplatesKeepOnlyASaltedHash) {
  // The password holds a non-ASCII character that takes two UTF-8 bytes.
  const std::string password = "s\xC3\xA9same-42";
  std::string bytes = SavedUnencrypted(password);
  EXPECT_NE(bytes.find("ReportOptions.Password=\"$qpx$pbkdf2-sha256$"), std::string::npos) << bytes;
  EXPECT_EQ(bytes.find(password), std::string::npos);
  // Neither the password nor its ScramblePassword form may appear anywhere in the output.
  EXPECT_EQ(bytes.find(ScramblePassword(password)), std::string::npos);
  // Two reports with the same password do not share a hash.
  EXPECT_NE(SavedUnencrypted(password), bytes);

  TqpxReport r;
  r.ReportOptions().HiddenPassword = password;
  ASSERT_TRUE(Load(r, bytes));
  EXPECT_EQ(r.ReportOptions().GetPassword(), password);
  EXPECT_NE(r.FindObject("Box1"), nullptr);
  // Saving again without a change writes the same bytes.
  r.UseEncryption = false;
  r.ApplyTemplateHostOptions();
  MemoryStream again;
  r.SaveToStream(again);
  // Identical bytes show that the loaded hash and salt are written back as they are, not hashed
  // again with a new salt.
  EXPECT_EQ(again.Data(), bytes);
}

TEST_F(PasswordTest, TheCheckAsksAndRefusesAWrongAnswer) {
  std::string bytes = SavedUnencrypted("open sesame");
  struct Case {
    const char* name;
    std::optional<std::string> answer;
    bool loads;
  } cases[] = {{"right", std::string("open sesame"), true},
               {"wrong", std::string("open barley"), false},
               {"cancelled", std::nullopt, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int asked = 0;
    SetUserPrompts(std::make_unique<ScriptedPrompts>(c.answer, &asked));
    TqpxReport r;
    // Every case asks once. Only the right answer loads; a refusal records "Invalid password" and
    // resets objects and options.
    EXPECT_EQ(Load(r, bytes), c.loads);
    EXPECT_EQ(asked, 1);
    if (c.loads) {
      // The confirmed password is remembered in PrevPassword, which the last part of this test
      // relies on.
      EXPECT_EQ(r.ReportOptions().PrevPassword, "open sesame");
      EXPECT_TRUE(r.Errors().empty());
    } else {
      EXPECT_EQ(r.Errors(), std::vector<std::string>{"Invalid password"});
      EXPECT_TRUE(r.Objects().Empty());
      EXPECT_FALSE(r.ReportOptions().HasPassword());
      EXPECT_TRUE(r.ReportOptions().Author.empty());
    }
  }
  // The password confirmed last is not asked for again.
  int asked = 0;
  SetUserPrompts(std::make_unique<ScriptedPrompts>(std::nullopt, &asked));
  TqpxReport r;
  r.ReportOptions().PrevPassword = "open sesame";
  EXPECT_TRUE(Load(r, bytes));
  EXPECT_EQ(asked, 0);
}

TEST_F(PasswordTest, RethrownRefusalLeavesNothingLoaded) {
  std::string bytes = SavedUnencrypted("open sesame");
  TqpxReport r;
  r.EngineOptions().NewSilentMode = simReThrow;
  r.ReportOptions().HiddenPassword = "not it";
  MemoryStream s(bytes);
  // With simReThrow the refusal comes out as EReportError, and the report is still left empty.
  EXPECT_THROW(r.LoadFromStream(s), EReportError);
  EXPECT_TRUE(r.Objects().Empty());
  EXPECT_FALSE(r.ReportOptions().HasPassword());
}

TEST_F(PasswordTest, OlderShiftedPasswordsStillOpen) {
  for (const char* given : {"secret", "wrong"}) {
    SCOPED_TRACE(given);
    TqpxReport r;
    r.EngineOptions().NewSilentMode = simSilent;
    r.ReportOptions().HiddenPassword = given;
    // The fixture holds its password in an older shifted form; only the right password opens it.
    bool ok = r.LoadFromFile(Fixture("old-password.qt3"));
    EXPECT_EQ(ok, std::string(given) == "secret");
    if (!ok) continue;
    // Written again, the password is a hash and not the shifted text any more.
    r.UseEncryption = false;
    MemoryStream s;
    r.SaveToStream(s);
    // The fixture's shifted string must be gone once the report is saved again.
    EXPECT_EQ(s.Data().find("i[Yh[j"), std::string::npos);
    EXPECT_NE(s.Data().find("$qpx$pbkdf2-sha256$"), std::string::npos);
  }
}

TEST_F(PasswordTest, EncryptionKeyIsTheUtf8Password) {
  // An outside AES implementation decrypts what we wrote with the UTF-8 bytes of the password.
  test::TempDir dir;
  const std::string password = "\xC3\xA4\xC3\xB6\xC3\xBC-key";  // "äöü-key": 10 bytes in UTF-8
  TqpxReport r;
  r.ReportOptions().SetPassword(password);
  TqpxComponent::Create<TqpxReportComponent>(&r)->SetName("Box1");
  r.SaveToFile(dir.File("enc.qt3"));
  std::string bytes = test::Slurp(dir.File("enc.qt3"));
  // An encrypted file starts with the three bytes rij; everything after them is cipher text, which
  // is what OpenSSL is given.
  ASSERT_EQ(bytes.rfind("rij", 0), 0u);
  WriteFileAtomically(dir.File("body.bin"), [&](Stream& s) { s.Write(bytes.substr(3)); });
  std::string keyHex;
  // The key is the password's bytes, padded with zeros to 16 and written in hex: this 10-byte
  // password gives 10 key bytes and 6 zero bytes.
  for (std::size_t i = 0; i < 16; ++i) {
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02x", i < password.size() ? static_cast<unsigned char>(password[i]) : 0);
    keyHex += buf;
  }
  // A zero IV matches what the report writes. -nopad stops OpenSSL from checking padding, so any
  // fill after the XML stays in plain.xml instead of failing the run.
  std::string cmd = "openssl enc -d -aes-128-cbc -nopad -K " + keyHex + " -iv 00000000000000000000000000000000 -in " +
                    test::Quote(dir.File("body.bin")) + " -out " + test::Quote(dir.File("plain.xml"));
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string plain = test::Slurp(dir.File("plain.xml"));
  EXPECT_EQ(plain.rfind("<?xml", 0), 0u);
  EXPECT_NE(plain.find("Name=\"Box1\""), std::string::npos);
  EXPECT_EQ(plain.find(password), std::string::npos);  // not even inside the encrypted block

  TqpxReport back;
  back.ReportOptions().HiddenPassword = password;
  back.EngineOptions().NewSilentMode = simSilent;
  ASSERT_TRUE(back.LoadFromFile(dir.File("enc.qt3")));
  EXPECT_EQ(back.ReportOptions().GetPassword(), password);  // saving again encrypts again
}

TEST_F(PasswordTest, HashesFromTemplatesCannotDemandEndlessWork) {
  // A hash made with a given salt verifies for the same password and not for another.
  EXPECT_TRUE(VerifyPasswordHash("x", HashPassword("x", "salt")));
  EXPECT_FALSE(VerifyPasswordHash("y", HashPassword("x", "salt")));
  // Rejected: an iteration count too large, zero or too long to fit a number, a salt that is not
  // hex, and a string without its salt and hash fields.
  for (const char* bad : {"$qpx$pbkdf2-sha256$2000000000$00$00", "$qpx$pbkdf2-sha256$0$00$00",
                          "$qpx$pbkdf2-sha256$10$zz$00", "$qpx$pbkdf2-sha256$10", "$qpx$pbkdf2-sha256$99999999999999$00$00"})
    EXPECT_FALSE(VerifyPasswordHash("x", bad)) << bad;
}

TEST_F(PasswordTest, AnEncryptedTemplateCutShortIsAnError) {
  // Unlike plain text, an encrypted block has a known end: losing its last block is damage, not a
  // shorter template.
  test::TempDir dir;
  std::string whole = dir.File("whole.qt3");
  // Makes an encrypted copy of sample.qt3 with key k through the command-line tool, then confirms
  // check accepts it before it is cut.
  ASSERT_EQ(test::RunQpx({"convert", Fixture("sample.qt3"), whole, "--encrypt", "k"}).exitCode,
            0);
  std::string bytes = test::Slurp(whole);
  ASSERT_EQ(bytes.rfind("rij", 0), 0u);
  EXPECT_EQ(test::RunQpx({"check", whole, "--password", "k"}).exitCode, 0);

  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed" : "plain");
    // Drops the final 16 bytes, exactly one AES block, so the length still lines up with whole
    // blocks.
    std::string cutBytes = bytes.substr(0, bytes.size() - 16);
    // The gzipped variant makes sure the shortfall is still found after decompression.
    if (compressed) {
      MemoryStream in(cutBytes), out;
      TqpxGZipCompressor().Compress(in, out);
      cutBytes = out.TakeData();
    }
    std::string cut = dir.File(compressed ? "cut-gz.qt3" : "cut.qt3");
    test::Write(cut, cutBytes);

    TqpxReport r;
    r.ReportOptions().HiddenPassword = "k";
    // Loaded from the bytes here; the file written above is for the tool runs.
    EXPECT_FALSE(Load(r, cutBytes));
    ASSERT_EQ(r.Errors().size(), 1u);
    EXPECT_NE(r.Errors()[0].find("cut short"), std::string::npos) << r.Errors()[0];
    EXPECT_TRUE(r.Objects().Empty());

    auto run = test::RunQpx({"check", cut, "--password", "k"});
    EXPECT_EQ(run.exitCode, 1) << run.Output();
    // check exits with 1 and puts the file path before the message.
    EXPECT_NE(run.Output().find(cut + ": The encrypted template is cut short"), std::string::npos) << run.Output();
    std::string out = dir.File("out.qt3");
    run = test::RunQpx({"convert", cut, out, "--password", "k"});
    EXPECT_EQ(run.exitCode, 1) << run.Output();
    EXPECT_NE(run.Output().find("cut short"), std::string::npos) << run.Output();
    // A failed convert must leave no output file behind.
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

TEST_F(PasswordTest, InfoLoadKeepsOnlyTheDescription) {
  TqpxReport r;
  // With Info set, a load keeps the description (two lines in sample.qt3) but no objects or
  // variables.
  r.ReportOptions().Info = true;
  r.EngineOptions().NewSilentMode = simSilent;
  ASSERT_TRUE(r.LoadFromFile(Fixture("sample.qt3")));
  EXPECT_TRUE(r.Objects().Empty());
  EXPECT_EQ(r.ReportOptions().Description.Count(), 2);
  EXPECT_EQ(r.Variables().Count(), 0);
}

}  // namespace
}  // namespace qpx
