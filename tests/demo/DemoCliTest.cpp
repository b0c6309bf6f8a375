// `qpx demo`: the catalogue listing, building served entries headless to PDF (judged by qpdf,
// pdfinfo, pdftotext against sqlite3), and the usage errors that stop before anything is built.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>

#include "DemoFixture.h"
#include "demodata/Catalogue.h"

namespace qpx {
namespace {

namespace fs = std::filesystem;
using test::RunProgram;
using test::RunQpx;

// Runs sqlite3 on the demo database and returns its raw standard output, one result row per line
// with columns joined by '|'. A failing query is reported but its output is still returned.
std::string Sql(const std::string& query) {
  auto r = RunProgram("/usr/bin/sqlite3", {(test::DemoDataDir() / "demo.db").string(), query});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r.out;
}

// Sorted so that comparisons do not depend on the order the directory iterator yields.
std::vector<std::string> Files(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// One line per catalogue entry, in catalogue order; std::stoi skips leading blanks and reads the
// number each line must start with.
TEST(DemoCli, ListPrintsEveryEntryWithItsStatus) {
  auto r = RunQpx({"demo", "--list"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto lines = test::SplitLines(r.out);
  const auto entries = DemoCatalogueEntries();
  ASSERT_EQ(lines.size(), entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    EXPECT_NE(lines[i].find(e.group), std::string::npos) << lines[i];
    EXPECT_NE(lines[i].find(e.title), std::string::npos) << lines[i];
    EXPECT_EQ(std::stoi(lines[i]), e.number) << lines[i];
    if (e.Served())
      EXPECT_NE(lines[i].find(e.FileName()), std::string::npos) << lines[i];
    else
      EXPECT_NE(lines[i].find("not in this build (" + e.missingFeature + ")"), std::string::npos) << lines[i];
  }
}

// Exit code 2 is the usage-error code that the cases below also expect.
TEST(DemoCli, WithoutOptionsSaysTheWindowNeedsTheDesktopBuild) {
  auto r = RunQpx({"demo"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("desktop build"), std::string::npos) << r.err;
}

// Each case must exit 2 with its message and print no "pages" line, so nothing was built; "1,,2"
// shows that an empty item is rejected like a non-number.
TEST(DemoCli, BadOutputOrNumberStopsBeforeBuilding) {
  const fs::path dir = test::DemoTempDir("usage");
  const fs::path file = dir / "a-file";
  { std::ofstream(file) << "x"; }
  const fs::path fresh = dir / "fresh";
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"demo", "--build-all", "-o", file.string()}, "not a folder"},
      {{"demo", "--build-all", "-o", (file / "sub").string()}, "cannot be made"},
      {{"demo", "--build-all", "-o", fresh.string(), "--only", "1,14"}, "\"14\" is not a number of the catalogue"},
      {{"demo", "--build-all", "-o", fresh.string(), "--only", "1,,2"}, "is not a number of the catalogue"},
      {{"demo", "--build-all", "-o", fresh.string(), "--only", "x"}, "is not a number of the catalogue"},
      {{"demo", "--build-all", "-o", fresh.string(), "--format", "doc"}, "--format"},
      {{"demo", "--build-all"}, "needs -o DIR"},
      {{"demo", "--list", "--build-all"}, "exclude each other"},
  };
  for (const Case& c : cases) {
    auto r = RunQpx(c.args);
    EXPECT_EQ(r.exitCode, 2) << c.message << "\n" << r.Output();
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("pages"), std::string::npos) << "built something: " << r.out;
  }
  // Even the valid-output cases left the fresh folder uncreated, so validation finishes before the
  // output folder is made.
  EXPECT_FALSE(fs::exists(fresh));
  EXPECT_EQ(test::ReadFile(file), "x");
}

// Entries 1 and 2 built once for the tests below.
class DemoBuild : public ::testing::Test {
protected:
  // Builds once per suite. The folder and result live in statics because each test gets a new
  // fixture object; "21" is a placeholder, included to exercise the "not in this build" line.
  static void SetUpTestSuite() {
    dir_ = new fs::path(test::DemoTempDir("build"));
    result_ = new test::RunResult(RunQpx({"demo", "--build-all", "-o", dir_->string(), "--only", "2,1,21"}));
  }
  // Deletes the build folder and both heap objects made in SetUpTestSuite.
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
    delete result_;
  }
  static fs::path* dir_;
  static test::RunResult* result_;
};
fs::path* DemoBuild::dir_ = nullptr;
test::RunResult* DemoBuild::result_ = nullptr;

// Four lines: two built entries, one placeholder and the summary. The placeholder writes no file.
TEST_F(DemoBuild, WritesOnePdfPerServedEntryAndATable) {
  ASSERT_EQ(result_->exitCode, 0) << result_->Output();
  EXPECT_EQ(Files(*dir_), (std::vector<std::string>{"1.pdf", "2.pdf"}));
  const auto lines = test::SplitLines(result_->out);
  ASSERT_EQ(lines.size(), 4u) << result_->out;
  // Catalogue order, whatever order --only gave.
  EXPECT_TRUE(std::regex_search(lines[0], std::regex(R"(^\s+1  Basic reports\s+Simple list\s+\d+ pages?, \d+\.\d\d s$)")))
      << lines[0];
  // "pages?" accepts "1 page"; the build time must print with exactly two decimals.
  EXPECT_TRUE(std::regex_search(lines[1], std::regex(R"(^\s+2  Basic reports\s+Simple group\s+\d+ pages?, \d+\.\d\d s$)")))
      << lines[1];
  EXPECT_NE(lines[2].find("Richtext"), std::string::npos);
  EXPECT_NE(lines[2].find("not in this build (rich text)"), std::string::npos) << lines[2];
  EXPECT_NE(lines[3].find("2 built, 1 not in this build, 0 failed"), std::string::npos) << lines[3];
}

// qpdf --check judges the file structure; pdfinfo supplies the author, subject, version and
// page-count fields matched below.
TEST_F(DemoBuild, PdfsPassQpdfAndCarryTheDemoSettings) {
  for (const char* name : {"1.pdf", "2.pdf"}) {
    const std::string pdf = (*dir_ / name).string();
    auto check = RunProgram("/usr/bin/qpdf", {"--check", pdf});
    EXPECT_EQ(check.exitCode, 0) << name << "\n" << check.Output();
    auto info = RunProgram("/usr/bin/pdfinfo", {pdf});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_TRUE(std::regex_search(info.out, std::regex("Author:\\s+Quillpress\\n"))) << info.out;
    EXPECT_TRUE(std::regex_search(info.out, std::regex("Subject:\\s+Quillpress PDF export\\n"))) << info.out;
    EXPECT_TRUE(std::regex_search(info.out, std::regex("PDF version:\\s+1\\.7\\n"))) << info.out;
    std::smatch pages;
    ASSERT_TRUE(std::regex_search(info.out, pages, std::regex("Pages:\\s+(\\d+)")));
    EXPECT_GE(std::stoi(pages[1]), 1);
  }
}

// Turns each run of blanks into one space and drops leading blanks; '\r' is not a blank. Example:
// "  a \n\n b" becomes "a b", because the first two spaces meet an empty output and the newlines
// meet a trailing space.
std::string Collapse(const std::string& s) {
  std::string out;
  for (char c : s) {
    const bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\f';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  return out;
}

// Both sides are collapsed, so a company name that pdftotext wraps or spaces differently still
// matches; more than ten companies guards against an empty table.
TEST_F(DemoBuild, SimpleListNamesEveryCustomer) {
  auto text = RunProgram("/usr/bin/pdftotext", {(*dir_ / "1.pdf").string(), "-"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  const std::string all = Collapse(text.out);
  const auto companies = test::SplitLines(Sql("select company from customer"));
  ASSERT_GT(companies.size(), 10u);
  for (const auto& c : companies) EXPECT_NE(all.find(Collapse(c)), std::string::npos) << c;
}

TEST_F(DemoBuild, SimpleGroupTotalsEqualSqlSums) {
  // -layout keeps each total's label and amount on one line for the regex.
  auto text = RunProgram("/usr/bin/pdftotext", {"-layout", (*dir_ / "2.pdf").string(), "-"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  std::map<std::string, double> printed;
  // The lazy name stops at the first gap of two or more blanks that is followed by a signed
  // two-decimal amount at line end.
  const std::regex total(R"(^\s*Total (.+?)\s{2,}(-?\d+\.\d\d)\s*$)");
  for (const auto& line : test::SplitLines(text.out)) {
    std::smatch m;
    if (std::regex_match(line, m, total)) printed[Collapse(m[1])] = std::stod(m[2]);
  }
  const auto rows = test::SplitLines(
      Sql("select a.company || '|' || printf('%.2f', sum(c.qty * d.listprice)) from customer a, orders b, items c, "
          "parts d where a.custno = b.custno and b.orderno = c.orderno and c.partno = d.partno group by a.company"));
  ASSERT_FALSE(rows.empty());
  // Equal counts mean the PDF prints no total beyond the companies SQL finds.
  EXPECT_EQ(printed.size(), rows.size()) << text.out.substr(0, 2000);
  for (const auto& row : rows) {
    // rfind takes the last '|', so a '|' inside a company name stays part of the name.
    const auto bar = row.rfind('|');
    const std::string company = Collapse(row.substr(0, bar));
    auto it = printed.find(company);
    ASSERT_NE(it, printed.end()) << company;
    // A tolerance of 0.005 allows for the rounding of both two-decimal values.
    EXPECT_NEAR(it->second, std::stod(row.substr(bar + 1)), 0.005) << company;
  }
}

TEST(DemoSamples, BarcodeSheetDecodesToItsTexts) {
  // The first page of sample 22 drawn at 300 dpi and read by zbar: every symbology zbar knows, with
  // the check digits the sample asks for.
  const fs::path dir = test::DemoTempDir("barcodes");
  auto built = RunQpx({"build", (test::DemoDataDir() / "22.qt3").string(), "-o", (dir / "b.png").string(), "--pages",
                       "1", "--dpi", "300"});
  ASSERT_EQ(built.exitCode, 0) << built.Output();
  // zbarimg prints one "SYMBOL:text" line per code; UPC-A and UPC-E are enabled so they are
  // reported as themselves, and a minimum length of 2 lets short I2/5 codes through.
  auto read = RunProgram("/usr/bin/zbarimg", {"-q", "--nodbus", "-Supca.enable", "-Supce.enable",
                                              "-Si25.min-length=2", (dir / "b-1.png").string()});
  ASSERT_EQ(read.exitCode, 0) << read.Output();
  const auto lines = test::SplitLines(read.out);
  for (const char* expected : {"EAN-13:5901234123457", "EAN-8:96385074", "UPC-A:036000291452", "UPC-E:01234505",
                               "CODE-39:QUILLPRESS", "CODE-128:Quillpress 2021", "CODE-93:CODE 93", "I2/5:12345678"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected << "\n" << read.out;
  // Below the sheet, customers' numbers as Code 128 from an expression: each one a real customer.
  const auto customers = test::SplitLines(Sql("select cast(custno as integer) from customer"));
  int numbers = 0;
  for (const auto& line : lines) {
    // rfind at position 0 is a prefix test; the fixed "Quillpress 2021" code belongs to the sheet,
    // not to a customer.
    if (line.rfind("CODE-128:", 0) != 0 || line == "CODE-128:Quillpress 2021") continue;
    ++numbers;
    // substr(9) drops the 9-character "CODE-128:" prefix.
    EXPECT_NE(std::find(customers.begin(), customers.end(), line.substr(9)), customers.end()) << line;
  }
  EXPECT_GE(numbers, 3) << read.out;
  fs::remove_all(dir);
}

TEST(DemoCli, AFailedEntryLeavesNoOutputAndFailsTheRun) {
  // A data folder whose template 1 is damaged and template 2 missing; the databases are the real ones.
  const fs::path data = test::DemoTempDir("data");
  // The databases are copied while the templates are not, so only the templates cause the
  // failures; QPX_DATA_DIR points the child process at this folder.
  for (const char* db : {"demo.db", "northwind.db"}) fs::copy_file(test::DemoDataDir() / db, data / db);
  { std::ofstream(data / "1.qt3") << "<?xml version=\"1.0\"?><TqpxReport><TqpxReportPage"; }
  const fs::path out = test::DemoTempDir("failed-out");
  test::RunOptions options;
  options.env = {{"QPX_DATA_DIR", data.string()}};
  auto r = RunQpx({"demo", "--build-all", "-o", out.string(), "--only", "1,2"}, options);
  // Exit 1 marks failed entries, as distinct from the usage-error code 2.
  EXPECT_EQ(r.exitCode, 1) << r.Output();
  const auto lines = test::SplitLines(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_NE(lines[0].find("failed: "), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("failed: "), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("2.qt3: no such file"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("0 built, 0 not in this build, 2 failed"), std::string::npos) << lines[2];
  // Neither failed entry leaves a file in the output folder.
  EXPECT_TRUE(Files(out).empty());
  fs::remove_all(data);
  fs::remove_all(out);
}

}  // namespace
}  // namespace qpx
