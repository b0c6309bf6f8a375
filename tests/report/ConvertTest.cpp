// Templates through `qpx convert` and `qpx check`: the file formats as users meet them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "TestUtil.h"

namespace qpx {
namespace {

using test::Fixture;
using test::Quote;
using test::Cmd;
using test::RunQpx;
using test::Slurp;

// Runs `check --tree`, adding the option text `extra` through Cmd, requires exit 0 and returns the
// whole printed tree for comparison.
std::string Tree(const std::string& file, const std::string& extra = {}) {
  auto r = RunQpx(Cmd({"check", "--tree", file}, extra));
  EXPECT_EQ(r.exitCode, 0) << r.Output();
  return r.Output();
}

// One output format to test: `options` are added to the first convert, `password` is given back to
// read the result, and `magic` must be the result's leading bytes.
struct Variant {
  const char* name;
  const char* options;      // for the first conversion
  const char* password;     // needed to read the result
  const char* magic;        // the first bytes of the result
};

TEST(ConvertTest, WrittenTemplatesReloadToTheSameTreeAndBytes) {
  const Variant variants[] = {
      {"plain", "", "", "<?xml"},
      {"compressed", "--compress", "", "\x1F\x8B\x08\x08"},
      {"encrypted", "--encrypt s3cr\xC3\xA9t", "s3cr\xC3\xA9t", "rij"},
      {"compressed and encrypted", "--compress --encrypt k", "k", "\x1F\x8B\x08\x08"},
  };
  const std::string original = Tree(Fixture("sample.qt3"));
  ASSERT_NE(original.find("TqpxReportComponent Inner1"), std::string::npos) << original;
  for (const auto& v : variants) {
    SCOPED_TRACE(v.name);
    test::TempDir dir;
    std::string first = dir.File("first.qt3"), second = dir.File("second.qt3");
    // `--password` is added only when the variant has a non-empty password.
    std::string pw = *v.password ? std::string("--password ") + v.password : std::string();
    auto r = RunQpx(Cmd({"convert", Fixture("sample.qt3"), first}, v.options));
    ASSERT_EQ(r.exitCode, 0) << r.Output();
    std::string bytes = Slurp(first);
    // rfind with position 0 matches only at the start, so this checks that the result begins with
    // `magic`.
    EXPECT_EQ(bytes.rfind(v.magic, 0), 0u);
    EXPECT_EQ(Tree(first, pw), original);
    // The second convert gets only the password, no format options, yet must reproduce the first
    // file byte for byte.
    r = RunQpx(Cmd({"convert", first, second}, pw));
    ASSERT_EQ(r.exitCode, 0) << r.Output();
    EXPECT_EQ(Slurp(second), bytes);
    if (std::string(v.options).find("compress") != std::string::npos) {
      // `gzip -t` checks that the compressed output is a valid gzip stream; Quote keeps the path
      // as one argument.
      EXPECT_EQ(std::system(("gzip -t " + Quote(first)).c_str()), 0);
      // The length 6 is given explicitly because the literal contains a zero byte, which would
      // otherwise end the string early.
      EXPECT_NE(bytes.find(std::string("1.qt3\0", 6)), std::string::npos);
    }
  }
}

TEST(ConvertTest, PlainOutputKeepsTheTemplatesContent) {
  test::TempDir dir;
  std::string out = dir.File("out.qt3");
  auto r = RunQpx({"convert", Fixture("sample.qt3"), out});
  ASSERT_EQ(r.exitCode, 0) << r.Output();
  std::string text = Slurp(out);
  // Each fragment must appear in the output exactly as written, including attribute order and
  // character escapes.
  for (const char* expected : {
           "<TqpxReport Version=\"2021.0.6\" DotMatrixReport=\"False\" EngineOptions.DoublePass=\"True\"",
           "PreviewOptions.Zoom=\"1.5\"",  // written with "." whatever the input used
           "ReportOptions.CreateDate=\"45000.25\"",
           "<item DataSet=\"ReportData.CustomersDS\" DataSetName=\"Customers\"/>",
           "<item Name=\"Discount\" Value=\"&#60;Customers.&#34;Rate&#34;&#62; * 0.1\"/>",
           "<Styles Name=\"Corporate\">",
           // a stored font writes all its parts
           "<item Name=\"Header\" Font.Name=\"Times New Roman\" Font.Size=\"14\" Font.Color=\"0\" Font.Style=\"1\" "
           "Font.Charset=\"1\" ApplyFill=\"False\"/>",
           // placed on the data page by the load
           "<TqpxUserDataSet Name=\"Rows\" Description=\"host rows\" Left=\"60\" Top=\"20\" RangeEnd=\"reCount\" RangeEndCount=\"3\"",
           "<TqpxReportComponent Name=\"Box1\" Tag=\"7\" Description=\"first\">",
           "\r\n  <TqpxReportComponent Name=\"Box1\"",
       })
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

TEST(ConvertTest, WrongPasswordIsRefused) {
  test::TempDir dir;
  std::string enc = dir.File("enc.qt3");
  ASSERT_EQ(RunQpx({"convert", Fixture("sample.qt3"), enc, "--encrypt", "right"}).exitCode, 0);
  // A wrong password and no password at all give the same single line and exit code 1.
  for (const std::string& how : {std::string("--password wrong"), std::string()}) {
    auto r = RunQpx(Cmd({"check", enc}, how));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.Output(), "Invalid password\n");
  }
  // The environment answers the password question of a headless run.
  auto r = RunQpx({"check", enc}, test::WithEnv("QPX_PASSWORD", "right"));
  EXPECT_EQ(r.exitCode, 0) << r.Output();
  // convert refuses too, and leaves no output behind.
  r = RunQpx({"convert", enc, dir.File("x.qt3"), "--password", "nope"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_FALSE(std::filesystem::exists(dir.File("x.qt3")));
}

TEST(ConvertTest, UnknownClassGivesOneLineAndTheRestLoads) {
  auto r = RunQpx({"check", "--tree", Fixture("unknown-class.qt3")});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.Output().rfind("Cannot find class TqpxChartView (\"" + Fixture("unknown-class.qt3") +
                               "\", line 4, column 3)\nTqpxReport - (0, 0, 0, 0)\n",
                           0),
            0u)
      << r.Output();
  // Searching from position 1 shows that the message appears only once, at the very start.
  EXPECT_EQ(r.Output().find("Cannot find class", 1), std::string::npos) << r.Output();
  EXPECT_NE(r.Output().find("\n  TqpxReportComponent Before (0, 0, 0, 0)\n"), std::string::npos) << r.Output();
  EXPECT_NE(r.Output().find("\n  TqpxReportComponent After (0, 0, 0, 0)\n"), std::string::npos) << r.Output();
  // Neither the unknown component nor the component inside it appears in the tree.
  EXPECT_EQ(r.Output().find("Chart1"), std::string::npos);
  EXPECT_EQ(r.Output().find("InsideChart"), std::string::npos);
  // Converting would drop the unreadable part: refused, nothing written.
  test::TempDir dir;
  r = RunQpx({"convert", Fixture("unknown-class.qt3"), dir.File("o.qt3")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.Output().find("Cannot find class TqpxChartView"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.File("o.qt3")));
}

TEST(ConvertTest, BrokenInputsFailWithAReason) {
  test::TempDir dir;
  auto r = RunQpx({"check", Fixture("truncated.qt3")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.Output().find("Invalid file format"), std::string::npos) << r.Output();

  // A compressed template whose checksum field was changed.
  std::string gz = dir.File("gz.qt3");
  ASSERT_EQ(RunQpx({"convert", Fixture("sample.qt3"), gz, "--compress"}).exitCode, 0);
  std::string bytes = Slurp(gz);
  // XOR with 0x55 changes byte 5 but keeps the file length.
  bytes[5] ^= 0x55;
  std::string bad = dir.File("bad.qt3");
  WriteFileAtomically(bad, [&](Stream& s) { s.Write(bytes); });
  r = RunQpx({"check", bad});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.Output(), "Stream decompress error\n");

  // An encrypted block of a wrong length.
  std::string enc = dir.File("enc.qt3");
  // The bytes start with "rij" like an encrypted file, but the block after it has the wrong
  // length.
  WriteFileAtomically(enc, [&](Stream& s) { s.Write(std::string("rij0123456789")); });
  r = RunQpx({"check", enc, "--password", "x"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.Output(), "Wrong message length.\n");

  r = RunQpx({"check", dir.File("missing.qt3")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.Output().find("missing.qt3"), std::string::npos);
  // A missing argument is a usage error and exits with 2, not 1.
  EXPECT_EQ(RunQpx({"check"}).exitCode, 2);
  EXPECT_EQ(RunQpx({"convert", Fixture("sample.qt3")}).exitCode, 2);
}

TEST(ConvertTest, FailedWriteKeepsTheOldFile) {
  test::TempDir dir;
  std::string out = dir.File("out.qt3");
  // Creates the existing output file that the failed convert must leave untouched.
  WriteFileAtomically(out, [&](Stream& s) { s.Write(std::string("old content")); });
  // The output folder does not exist: nothing may be half written, the old file is untouched.
  auto r = RunQpx({"convert", Fixture("sample.qt3"), dir.File("no/such/dir/out.qt3")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(Slurp(out), "old content");
  std::size_t files = 0;
  // Counting regular files shows that only out.qt3 remains and no leftover file was created.
  for (auto& e : std::filesystem::directory_iterator(dir.Path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
}

}  // namespace
}  // namespace qpx
