// `qpx build INPUT -o OUT.pdf`: templates and prepared reports through the PDF filter, judged by
// qpdf and poppler.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "core/pages/Page.h"
#include "core/report/Report.h"
#include "core/views/Memo.h"
#include "core/views/View.h"
#include "preview/PreviewPages.h"
#include "support/QpxRun.h"

namespace qpx {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps bytes untranslated; a file that cannot be opened reads as an empty string.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sorting the whitespace-separated words makes comparisons ignore order and line breaks, since
// pdftotext's reading order need not follow memo order.
std::vector<std::string> SortedWords(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words{std::istream_iterator<std::string>(in), {}};
  std::sort(words.begin(), words.end());
  return words;
}

// The default Author as the information dictionary holds it unencrypted (UTF-16BE).
const std::string kAuthorUtf16("\0Q\0u\0i\0l\0l\0p\0r\0e\0s\0s", 20);

test::RunResult Tool(const std::string& program, const std::vector<std::string>& args) {
  return test::RunProgram(program, args);
}

// The texts of every page of a prepared report, with the page macros resolved as an export does.
std::vector<std::string> PageTexts(const fs::path& qv3) {
  // Classes are registered before loading so that stored objects can be created by name.
  RegisterReportClasses();
  RegisterViewClasses();
  TqpxReport report;
  TqpxPreviewPages store(&report);
  EXPECT_TRUE(store.LoadFromFile(qv3.string(), true));
  std::vector<std::string> pages;
  for (int i = 0; i < store.GetCount(); ++i) {
    auto* page = dynamic_cast<TqpxReportPage*>(store.GetPage(i));
    std::string text;
    if (page)
      for (TqpxComponent* c : std::vector<TqpxComponent*>(page->AllObjects()))
        if (auto* memo = dynamic_cast<TqpxCustomMemoView*>(c)) {
          // TotalPages is set before ExtractMacros so that a total-pages macro resolves to the
          // count of the whole prepared report.
          memo->TotalPages = store.GetCount();
          memo->ExtractMacros();
          text += memo->GetText() + "\n";
        }
    // A page without memos, or one that is not a report page, still gets an entry, which keeps the
    // index equal to page number minus one.
    pages.push_back(text);
  }
  return pages;
}

class BuildPdf : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // The process id keeps parallel runs apart, and remove_all clears leftovers from a run that
    // had the same id.
    dir_ = fs::temp_directory_path() / ("qpx-pdfbuild-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    template_ = test::TestData("engine/list.qt3");
    prepared_ = dir_ / "list.qv3";
    // The template is built once into a prepared report, and every test reads prepared_ and
    // texts_.
    auto res = test::RunQpx({"build", template_.string(), "-o", prepared_.string(), "--quiet"});
    ASSERT_EQ(res.exitCode, 0) << res.Output();
    texts_ = PageTexts(prepared_);
    // A multi-page report is needed so that the page-range case has pages 2 and 3 to pick.
    ASSERT_GT(texts_.size(), 1u);
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  static fs::path Out(const std::string& name) { return dir_ / name; }

  static inline fs::path dir_, template_, prepared_;
  static inline std::vector<std::string> texts_;
};

TEST_F(BuildPdf, TemplateAndPreparedReportGiveCheckedPdfWithTheReportsTexts) {
  struct Case {
    std::string name;
    fs::path input;
    std::vector<std::string> extra;
    std::vector<std::size_t> pages;  // the report's pages (1-based) in the file; empty: all
  };
  const std::vector<Case> cases = {
      {"template", template_, {}, {}},
      {"prepared", prepared_, {}, {}},
      {"format option", prepared_, {"--format", "pdf"}, {}},
      {"uncompressed", prepared_, {"--opt", "Compressed=false"}, {}},
      {"page range with bookmarks", prepared_, {"--pages", "2-3", "--opt", "Outline=true"}, {2, 3}},
      {"PDF-A", prepared_, {"--opt", "PdfA=true"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The format-option case writes a .out file, so the PDF filter has to come from --format and
    // not from the extension.
    const fs::path out = Out(c.name + (c.extra.empty() || c.extra[0] != "--format" ? ".pdf" : ".out"));
    std::vector<std::string> args = {"build", c.input.string(), "-o", out.string(), "--quiet"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    auto res = test::RunQpx(args);
    ASSERT_EQ(res.exitCode, 0) << res.Output();
    // With --quiet a successful run writes nothing to stderr.
    EXPECT_EQ(res.err, "");

    // Unencrypted output holds the default Author as plain UTF-16BE, whereas the encryption test
    // expects it to be absent.
    EXPECT_NE(ReadAll(out).find(kAuthorUtf16), std::string::npos);
    auto check = Tool("/usr/bin/qpdf", {"--check", out.string()});
    EXPECT_EQ(check.exitCode, 0) << check.Output();
    EXPECT_NE(check.out.find("No syntax or stream encoding errors found"), std::string::npos) << check.Output();

    std::vector<std::size_t> pages = c.pages;
    // With no range given, pages is filled with 1..N, one per report page (a 4-page report gives
    // {1,2,3,4}); the range case stays {2,3}.
    for (std::size_t p = 1; pages.size() < texts_.size() && c.pages.empty(); ++p) pages.push_back(p);
    auto info = Tool("/usr/bin/pdfinfo", {out.string()});
    ASSERT_EQ(info.exitCode, 0) << info.Output();
    EXPECT_TRUE(std::regex_search(info.out, std::regex("Pages:\\s+" + std::to_string(pages.size()) + "\n")))
        << info.out;

    // PDF page p+1 is compared with report page pages[p], so in the range case PDF page 1 is
    // checked against report page 2.
    for (std::size_t p = 0; p < pages.size(); ++p) {
      const std::string n = std::to_string(p + 1);
      auto text = Tool("/usr/bin/pdftotext", {"-f", n, "-l", n, out.string(), "-"});
      ASSERT_EQ(text.exitCode, 0) << text.Output();
      EXPECT_EQ(SortedWords(text.out), SortedWords(texts_[pages[p] - 1])) << "page " << n;
    }

    // Every font embedded as a subset under a six-letter tag.
    auto fonts = Tool("/usr/bin/pdffonts", {out.string()});
    ASSERT_EQ(fonts.exitCode, 0) << fonts.Output();
    std::istringstream lines(fonts.out);
    std::string line;
    int listed = 0;
    // The first two lines of pdffonts output are the header and rule; every later non-empty line
    // must show a subset tag and embedded, subset and unicode columns of yes.
    for (int i = 0; std::getline(lines, line); ++i) {
      if (i < 2 || line.empty()) continue;
      ++listed;
      EXPECT_TRUE(std::regex_search(line, std::regex("^[A-Z]{6}\\+\\S+\\s+CID TrueType\\s+Identity-H\\s+yes\\s+yes\\s+yes")))
          << line;
    }
    // At least one font must be listed, so that the loop checks something.
    EXPECT_GE(listed, 1) << fonts.out;
  }
}

// Passwords come from environment variables; R = 6 is the revision qpdf shows for AES-256 and R =
// 3 the one for 128-bit RC4.
TEST_F(BuildPdf, PasswordsFromTheEnvironmentEncrypt) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> opts;
    std::string right, wrong;
    std::string revision;
    std::vector<std::string> shown;  // lines of qpdf --show-encryption
  };
  const std::vector<Case> cases = {
      {"user password", {{"QPX_PDF_USER_PASSWORD", "s3cret"}}, {}, "s3cret", "guess", "R = 6", {}},
      {"owner password opens too",
       {{"QPX_PDF_USER_PASSWORD", "reader"}, {"QPX_PDF_OWNER_PASSWORD", "owner"}},
       {},
       "owner",
       "writer",
       "R = 6",
       {}},
      {"non-ASCII password", {{"QPX_PDF_USER_PASSWORD", "Ωmega-пароль"}}, {}, "Ωmega-пароль", "omega", "R = 6", {}},
      {"permissions asked",
       {{"QPX_PDF_USER_PASSWORD", "p"}},
       {"--opt", "ProtectionFlags=[ePrint]"},
       "p",
       "q",
       "R = 6",
       {"modify anything: not allowed", "extract for any purpose: not allowed"}},
      {"RC4 on request",
       {{"QPX_PDF_USER_PASSWORD", "old"}},
       {"--opt", "EncryptionMethod=emRC4_128"},
       "old",
       "new",
       "R = 3",
       {}},
      {"an option overrides the environment",
       {{"QPX_PDF_USER_PASSWORD", "fromenv"}},
       {"--opt", "UserPassword=fromopt"},
       "fromopt",
       "fromenv",
       "R = 6",
       {}},
  };
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case writes its own file, numbered by k.
    const fs::path out = Out("enc" + std::to_string(k++) + ".pdf");
    std::vector<std::string> args = {"build", prepared_.string(), "-o", out.string(), "--quiet"};
    args.insert(args.end(), c.opts.begin(), c.opts.end());
    test::RunOptions options;
    // The variables are set for the child process only.
    options.env = c.env;
    auto res = test::RunQpx(args, options);
    ASSERT_EQ(res.exitCode, 0) << res.Output();
    // The strings are encrypted too.
    EXPECT_EQ(ReadAll(out).find(kAuthorUtf16), std::string::npos);

    auto show = Tool("/usr/bin/qpdf", {"--show-encryption", "--password=" + c.right, out.string()});
    EXPECT_EQ(show.exitCode, 0) << show.Output();
    EXPECT_NE(show.out.find(c.revision), std::string::npos) << show.out;
    // Extra lines such as refused permissions must appear in qpdf's report.
    for (const auto& s : c.shown) EXPECT_NE(show.out.find(s), std::string::npos) << show.out;

    // The same decrypted file is overwritten in every case.
    const fs::path plain = Out("dec.pdf");
    auto right = Tool("/usr/bin/qpdf", {"--decrypt", "--password=" + c.right, out.string(), plain.string()});
    EXPECT_EQ(right.exitCode, 0) << right.Output();
    auto text = Tool("/usr/bin/pdftotext", {"-f", "1", "-l", "1", plain.string(), "-"});
    // The decrypted first page must carry the texts of report page 1.
    EXPECT_EQ(SortedWords(text.out), SortedWords(texts_[0]));
    auto check = Tool("/usr/bin/qpdf", {"--check", "--password=" + c.right, out.string()});
    EXPECT_EQ(check.exitCode, 0) << check.Output();

    auto wrong = Tool("/usr/bin/qpdf", {"--decrypt", "--password=" + c.wrong, out.string(), Out("no.pdf").string()});
    // qpdf exits with 2 on an error, and a wrong password reports "invalid password".
    EXPECT_EQ(wrong.exitCode, 2) << wrong.Output();
    EXPECT_NE(wrong.Output().find("invalid password"), std::string::npos) << wrong.Output();
  }
}

TEST_F(BuildPdf, BadOptionsAndTargetsLeaveNoFile) {
  // A regular file used as a directory in the target path makes the target impossible to create.
  const fs::path blocker = Out("plainfile");
  std::ofstream(blocker) << "x";
  // kept is a target that already exists: a failing build must leave its previous content
  // untouched.
  const fs::path kept = Out("kept.pdf");
  struct Case {
    std::string name;
    std::vector<std::string> extra;
    std::vector<std::pair<std::string, std::string>> env;
    fs::path target;
    int exitCode;
    std::string message;
  };
  // Option errors exit with 2 and the other failures with 1; the last case expects a non-ASCII
  // password with RC4 to fail with a message naming the password.
  const std::vector<Case> cases = {
      {"unknown property", {"--opt", "Bogus=1"}, {}, Out("a.pdf"), 2, "unknown property \"Bogus\""},
      {"not a Boolean", {"--opt", "EmbeddedFonts=maybe"}, {}, Out("b.pdf"), 2, "expected true or false"},
      {"unknown method", {"--opt", "EncryptionMethod=emDES"}, {}, Out("c.pdf"), 2, "expected one of emAES256"},
      {"unknown permission", {"--opt", "ProtectionFlags=ePrint,eFly"}, {}, Out("d.pdf"), 2, "expected a list of"},
      {"unwritable target", {}, {}, blocker / "out.pdf", 1, "out.pdf"},
      {"unsupported version", {"--opt", "PDFVersion=2.0"}, {}, kept, 1, "PDF version \"2.0\""},
      {"RC4 cannot take the password",
       {"--opt", "EncryptionMethod=emRC4_128"},
       {{"QPX_PDF_USER_PASSWORD", "пароль"}},
       kept,
       1,
       "password"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // It is rewritten each pass, so every case starts from the same content.
    std::ofstream(kept, std::ios::binary) << "previous";
    std::vector<std::string> args = {"build", prepared_.string(), "-o", c.target.string(), "--quiet"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    test::RunOptions options;
    options.env = c.env;
    auto res = test::RunQpx(args, options);
    EXPECT_EQ(res.exitCode, c.exitCode) << res.Output();
    EXPECT_NE(res.err.find(c.message), std::string::npos) << res.err;
    // A target that existed must keep its bytes, and a new target must not appear at all.
    if (c.target == kept) EXPECT_EQ(ReadAll(kept), "previous");
    else EXPECT_FALSE(fs::exists(c.target));
    // No temporary file left beside the target either.
    for (const auto& e : fs::directory_iterator(dir_))
      EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }
}

}  // namespace
}  // namespace qpx
