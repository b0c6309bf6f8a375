// `qpx build ... -o OUT.xlsx` judged by outside readers: openpyxl for what a spreadsheet program
// sees, unzip and Python's zipfile for the container, LibreOffice for a second opinion.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../export/ExportFixture.h"
#include "support/QpxRun.h"

namespace qpx {
namespace {

namespace fs = std::filesystem;

// Every outside check that uses Python runs this interpreter.
const char* kPython = "/usr/bin/python3";

// A 300-second timeout for runs that start openpyxl or other slow tools.
test::RunOptions Slow() {
  test::RunOptions o;
  o.timeoutSeconds = 300;
  return o;
}

// When QPX_DATA_DIR is unset the path becomes "/demo.db".
std::string DemoDb() {
  const char* dir = std::getenv("QPX_DATA_DIR");
  return std::string(dir ? dir : "") + "/demo.db";
}

// Splits on '\n'; text ending in a newline gives no trailing empty element.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class XlsxBuild : public ::testing::Test {
protected:
  // Each test gets its own directory named after the test. Its tmp folder is handed to qpx as
  // TMPDIR, so ExpectNoPackageLeft can see anything a run leaves behind there.
  void SetUp() override {
    dir_ = test::TempDir(std::string("xlsx-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    tmp_ = dir_ / "tmp";
    fs::create_directories(tmp_);
  }
  void TearDown() override {
    std::error_code ec;
    // BadTargetsAndPagesLeaveNothing makes "locked" read-only; owner rights come back first so
    // remove_all can delete inside it. The error_code overloads keep a missing folder from
    // throwing.
    fs::permissions(dir_ / "locked", fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }

  // Prepends the build subcommand; the caller's environment entries come first and TMPDIR is
  // always appended.
  test::RunResult Build(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env = {}) {
    args.insert(args.begin(), "build");
    test::RunOptions o;
    o.env = std::move(env);
    o.env.emplace_back("TMPDIR", tmp_.string());
    o.timeoutSeconds = 300;
    return test::RunQpx(args, o);
  }
  // What openpyxl reads, one fact a line (xlsx_dump.py).
  std::vector<std::string> Dump(const fs::path& file) {
    // The dump script prints one fact per line; tests match whole lines with Has.
    auto r = test::RunProgram(kPython, {QPX_XLSX_DUMP, file.string()}, Slow());
    EXPECT_EQ(r.exitCode, 0) << r.Output();
    return Lines(r.out);
  }
  // Matches whole lines exactly, so "breaks 1: " with nothing after it means an empty break list.
  static bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  static std::string Join(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
  }
  // Two independent zip readers must both accept the container: unzip's test mode and
  // zipfile.testzip, which returns the first bad member name or None.
  void ExpectZipClean(const fs::path& file) {
    auto u = test::RunProgram("/usr/bin/unzip", {"-t", file.string()});
    EXPECT_EQ(u.exitCode, 0) << u.Output();
    EXPECT_NE(u.out.find("No errors detected"), std::string::npos) << u.out;
    auto z = test::RunProgram(kPython, {"-c",
                                        "import sys, zipfile\n"
                                        "z = zipfile.ZipFile(sys.argv[1])\n"
                                        "bad = z.testzip()\n"
                                        "print(len(z.infolist()), bad)\n"
                                        "sys.exit(1 if bad else 0)\n",
                                        file.string()});
    EXPECT_EQ(z.exitCode, 0) << z.Output();
  }
  // The package folder is gone after every run, good or bad.
  void ExpectNoPackageLeft() {
    // Any entry at all in the tmp folder counts as a failure, whether the run passed or failed.
    for (const auto& e : fs::directory_iterator(tmp_)) ADD_FAILURE() << "left behind: " << e.path();
  }
  fs::path dir_, tmp_;
};

// Pages of rows: "p<page>r<row>" in two columns (0-100 and 100-200).
fs::path Rows(const fs::path& dir, int pages, int rows, const std::string& name = "rows.qv3") {
  std::vector<test::PageTexts> all;
  for (int p = 1; p <= pages; ++p) {
    test::PageTexts t;
    for (int r = 0; r < rows; ++r) {
      const std::string id = "p" + std::to_string(p) + "r" + std::to_string(r);
      t.push_back({id, 0, r * 20.0L, 100, 20});
      t.push_back({id + "b", 100, r * 20.0L, 100, 20});
    }
    all.push_back(t);
  }
  test::PreparedReport r(all);
  const fs::path file = dir / name;
  r.store->SaveToFile(file.string());
  return file;
}

TEST_F(XlsxBuild, CaseTableAsASpreadsheetReadsIt) {
  const fs::path out = dir_ / "cases.xlsx";
  auto res = Build({test::TestData("xlsx/cases.qt3"), "-o", out.string()});
  ASSERT_EQ(res.exitCode, 0) << res.Output();
  ExpectZipClean(out);
  const auto d = Dump(out);
  const char* expected[] = {
      "sheets: Page 1",
      "dim 1: A1:D5",
      // 5,678.50 with "," as thousand separator is the number 5678.5 in its format.
      "cell 1 A1: n 5678.5 fmt=#,##0.00",
      // A text over B-D: value in B, styled empty C and D, one merged range.
      "cell 1 B1: s \"Across\" fmt=@",
      "merge 1 B1:D1",
      // Parentheses and a trailing minus make a number negative.
      "cell 1 A2: n -12 fmt=0.00",
      "cell 1 B5: n -7.5 fmt=0.00",
      // Escaped on the way in, back as written; the tab stays.
      "cell 1 B2: s \"x <a> & \\\"b\\\"\\tt\" fmt=@",
      "fill 1 C2: solid FF0000FF",
      // White on black stays readable.
      "fill 1 D2: solid FF000000",
      "font 1 D2: Arial 10 FFFFFFFF",
      // No background paints white; a colour beyond the basic eight joins the palette.
      "fill 1 A1: solid FFFFFFFF",
      "fill 1 C5: solid FFFFFF80",
      "palette: FF000000,FFFFFFFF,FF0000FF,FF00FF00,FFFF0000,FF00FFFF,FFFF00FF,FFFFFF00,FFFFFF80",
      "cell 1 A3: d 2024-01-02 fmt=dd\\.mm\\.yyyy;@",
      "align 1 B3: h=left v=bottom wrap=True rot=90",
      "align 1 C3: h=left v=top wrap=True rot=150",
      "font 1 D3: Courier New 14 b i FF000000",
      "border 1 D3: medium medium medium medium",
      "align 1 D3: h=right v=center wrap=True rot=0",
      // Lines joined by LF, no line break at the end.
      "cell 1 A4: s \"line1\\nline2\" fmt=@",
      // Before March 1900 and texts that are no number stay strings.
      "cell 1 B4: s \"01.01.1900\" fmt=dd\\.mm\\.yyyy;@",
      "cell 1 C4: s \"n/a\" fmt=0.00",
      // A format string without a code: General, still a number.
      "cell 1 D4: n 42 fmt=General",
      "width 1 A 11.13",
      "height 1 1 15.10",
      "height 1 4 30.20",
      // Tags become runs of their look; the text reads without them.
      "cell 1 D5: s \"bold and red2\" fmt=@",
      "rich: b:bold|: and |#FFFF0000:red|subscript:2",
      "images 1: 1 png",
      "anchor 1: 0,4",
      "setup 1: paper=9 orientation=landscape",
      "title: \"Cases & <more>\" creator: \"A \\\"B\\\"\"",
  };
  for (const char* e : expected) EXPECT_TRUE(Has(d, e)) << "missing: " << e << "\n" << Join(d);
  // openpyxl complaints surface as lines starting with "warning"; none may appear.
  for (const auto& l : d) EXPECT_EQ(l.rfind("warning", 0), std::string::npos) << l;
  // Cell values are printed escaped; an escaped carriage return in any of them means a line break
  // other than a plain LF was written.
  for (const auto& l : d)
    if (l.rfind("cell ", 0) == 0) {
      EXPECT_EQ(l.find("\\r"), std::string::npos) << l;
    }
}

TEST_F(XlsxBuild, DemoReportsLoadCleanly) {
  for (const char* name : {"list", "sales-groups", "master-detail", "customer-orders-totals"}) {
    const fs::path out = dir_ / (std::string(name) + ".xlsx");
    // Each demo template is filled from the SQLite demo database found through DemoDb.
    auto res = Build({test::TestData(std::string("engine/") + name + ".qt3"), "-o", out.string(), "--db", "sqlite:" + DemoDb()});
    ASSERT_EQ(res.exitCode, 0) << name << "\n" << res.Output();
    ExpectZipClean(out);
    const auto d = Dump(out);
    for (const auto& l : d) EXPECT_EQ(l.rfind("warning", 0), std::string::npos) << name << ": " << l;
    int cells = 0;
    for (const auto& l : d)
      if (l.rfind("cell 1 ", 0) == 0) {
        ++cells;
        // Rejects a cell whose escaped value ends with "\n" right before the closing quote, that
        // is, text ending in a line break.
        EXPECT_FALSE(l.size() >= 2 && l.find("\\n\"") != std::string::npos) << "trailing line break: " << l;
      }
    // More than 20 cells on the first sheet shows the data rows arrived, not just headers.
    EXPECT_GT(cells, 20) << name;
  }
  // The customer list's first data row, as the database has it.
  const auto d = Dump(dir_ / "list.xlsx");
  EXPECT_TRUE(Has(d, "cell 1 A5: s \"1. Barracuda Dive Shop\" fmt=@")) << Join(d);
  ExpectNoPackageLeft();
}

TEST_F(XlsxBuild, EmptyLinesOffDropsEmptyRowsAndRepeatedPageHeaders) {
  auto count = [](const std::vector<std::string>& d, const std::string& needle) {
    return std::count_if(d.begin(), d.end(), [&](const std::string& l) { return l.find(needle) != std::string::npos; });
  };
  std::vector<std::string> dumps[2];
  // Pass 0 builds with defaults into full.xlsx; pass 1 adds EmptyLines=false into compact.xlsx.
  for (int off = 0; off < 2; ++off) {
    const fs::path out = dir_ / (off ? "compact.xlsx" : "full.xlsx");
    std::vector<std::string> args{test::TestData("engine/list.qt3"), "-o", out.string(), "--db", "sqlite:" + DemoDb()};
    if (off) args.insert(args.end(), {"--opt", "EmptyLines=false"});
    ASSERT_EQ(Build(args).exitCode, 0);
    dumps[off] = Dump(out);
  }
  // Three pages: the page header on each, or only on the first.
  EXPECT_EQ(count(dumps[0], ": s \"Company\""), 3) << Join(dumps[0]);
  EXPECT_EQ(count(dumps[1], ": s \"Company\""), 1) << Join(dumps[1]);
  EXPECT_EQ(count(dumps[0], ": s \"1. Barracuda Dive Shop\""), 1);
  EXPECT_EQ(count(dumps[1], ": s \"1. Barracuda Dive Shop\""), 1);
  // Every row kept holds a cell.
  int rows = 0;
  for (const auto& l : dumps[1])
    if (l.rfind("rows 1: ", 0) == 0) rows = std::stoi(l.substr(8));
  ASSERT_GT(rows, 10);
  // Every row of the compact sheet must hold a cell in column A or B, so no empty row survived.
  for (int r = 1; r <= rows; ++r)
    EXPECT_GT(count(dumps[1], "cell 1 A" + std::to_string(r) + ":") + count(dumps[1], "cell 1 B" + std::to_string(r) + ":"), 0)
        << "row " << r << " is empty";
}

TEST_F(XlsxBuild, SheetsPerPageAndRowBreaks) {
  // Three pages of two rows give six grid rows on one sheet. Page 2 starts at row 3 and page 3 at
  // row 5, which is why p2r0 is in A3 and p3r1b in B6.
  const fs::path report = Rows(dir_, 3, 2);
  const fs::path single = dir_ / "single.xlsx";
  ASSERT_EQ(Build({report.string(), "-o", single.string()}).exitCode, 0);
  auto d = Dump(single);
  EXPECT_TRUE(Has(d, "sheets: Page 1")) << Join(d);
  // Two breaks, before the first rows of pages 2 and 3.
  EXPECT_TRUE(Has(d, "breaks 1: 2,4")) << Join(d);
  EXPECT_TRUE(Has(d, "cell 1 A3: s \"p2r0\" fmt=@")) << Join(d);
  EXPECT_TRUE(Has(d, "cell 1 B6: s \"p3r1b\" fmt=@")) << Join(d);

  const fs::path noBreaks = dir_ / "nobreaks.xlsx";
  ASSERT_EQ(Build({report.string(), "-o", noBreaks.string(), "--opt", "ExportPageBreaks=false"}).exitCode, 0);
  EXPECT_TRUE(Has(Dump(noBreaks), "breaks 1: "));

  const fs::path perPage = dir_ / "perpage.xlsx";
  ASSERT_EQ(Build({report.string(), "-o", perPage.string(), "--opt", "SingleSheet=false"}).exitCode, 0);
  d = Dump(perPage);
  EXPECT_TRUE(Has(d, "sheets: Page 1|Page 2|Page 3")) << Join(d);
  for (int s = 1; s <= 3; ++s) {
    // Each page sheet starts at its own row 1, so every sheet spans exactly the two rows and two
    // columns of one page.
    EXPECT_TRUE(Has(d, "dim " + std::to_string(s) + ": A1:B2")) << Join(d);
    EXPECT_TRUE(Has(d, "cell " + std::to_string(s) + " A1: s \"p" + std::to_string(s) + "r0\" fmt=@")) << Join(d);
    EXPECT_TRUE(Has(d, "breaks " + std::to_string(s) + ": ")) << Join(d);
  }
  // Only the selected pages.
  const fs::path some = dir_ / "some.xlsx";
  // Pages 2 and 3 only: page 2's first row becomes A1 and one break remains.
  ASSERT_EQ(Build({report.string(), "-o", some.string(), "--pages", "2-3"}).exitCode, 0);
  d = Dump(some);
  EXPECT_TRUE(Has(d, "cell 1 A1: s \"p2r0\" fmt=@")) << Join(d);
  EXPECT_TRUE(Has(d, "breaks 1: 2")) << Join(d);
}

TEST_F(XlsxBuild, ChunkSizeCutsRowsIntoSheets) {
  // 250 grid rows: sheets of 100, 100 and 50 rows, the rows in order.
  const fs::path report = Rows(dir_, 5, 50);
  const fs::path out = dir_ / "chunks.xlsx";
  auto res = Build({report.string(), "-o", out.string(), "--opt", "SingleSheet=false", "--opt", "ChunkSize=100"});
  ASSERT_EQ(res.exitCode, 0) << res.Output();
  const auto d = Dump(out);
  EXPECT_TRUE(Has(d, "sheets: Page 1|Page 2|Page 3")) << Join(d);
  EXPECT_TRUE(Has(d, "rows 1: 100"));
  EXPECT_TRUE(Has(d, "rows 2: 100"));
  EXPECT_TRUE(Has(d, "rows 3: 50"));
  EXPECT_TRUE(Has(d, "cell 1 A1: s \"p1r0\" fmt=@"));
  EXPECT_TRUE(Has(d, "cell 1 B100: s \"p2r49b\" fmt=@"));
  EXPECT_TRUE(Has(d, "cell 2 A1: s \"p3r0\" fmt=@"));
  EXPECT_TRUE(Has(d, "cell 3 B50: s \"p5r49b\" fmt=@"));
  // Every sheet has the shared columns.
  for (int s = 1; s <= 3; ++s) EXPECT_TRUE(Has(d, "width " + std::to_string(s) + " B 11.13")) << Join(d);
}

TEST_F(XlsxBuild, EmptyReportGivesOneEmptySheet) {
  // One page with no texts at all. The sheet must still exist with a dimension of A1:A1, an empty
  // sheetData and no cols element.
  test::PreparedReport r({test::PageTexts{}});
  const fs::path report = dir_ / "empty.qv3";
  r.store->SaveToFile(report.string());
  const fs::path out = dir_ / "empty.xlsx";
  ASSERT_EQ(Build({report.string(), "-o", out.string()}).exitCode, 0);
  ExpectZipClean(out);
  const auto d = Dump(out);
  EXPECT_TRUE(Has(d, "dim 1: A1:A1")) << Join(d);
  EXPECT_TRUE(Has(d, "cols-elements 1: 0")) << Join(d);
  auto sheet = test::RunProgram("/usr/bin/unzip", {"-p", out.string(), "xl/worksheets/sheet1.xml"});
  EXPECT_NE(sheet.out.find("<dimension ref=\"A1:A1\"/>"), std::string::npos) << sheet.out;
  EXPECT_NE(sheet.out.find("<sheetData></sheetData>"), std::string::npos) << sheet.out;
  EXPECT_EQ(sheet.out.find("<cols>"), std::string::npos) << sheet.out;
}

TEST_F(XlsxBuild, ReproducibleWithSourceDateEpoch) {
  const fs::path report = Rows(dir_, 2, 3);
  const std::vector<std::pair<std::string, std::string>> env{{"SOURCE_DATE_EPOCH", "1700000000"}};
  const fs::path a = dir_ / "a.xlsx", b = dir_ / "b.xlsx";
  // Both runs get the same SOURCE_DATE_EPOCH; the 2-second sleep makes a wall-clock timestamp
  // differ between them, since zip times have 2-second steps.
  ASSERT_EQ(Build({report.string(), "-o", a.string()}, env).exitCode, 0);
  ::sleep(2);
  ASSERT_EQ(Build({report.string(), "-o", b.string()}, env).exitCode, 0);
  const std::string bytesA = test::ReadAll(a);
  EXPECT_FALSE(bytesA.empty());
  EXPECT_EQ(bytesA, test::ReadAll(b)) << "two runs differ";
  auto z = test::RunProgram(kPython, {"-c",
                                      "import sys, zipfile\n"
                                      "for i in zipfile.ZipFile(sys.argv[1]).infolist(): print(i.date_time)\n",
                                      a.string()});
  // Every zip entry's time, and the creation time in core.xml below, must be the epoch value from
  // the environment rather than the time of the run.
  for (const auto& l : Lines(z.out)) EXPECT_EQ(l, "(2023, 11, 14, 22, 13, 20)");
  auto core = test::RunProgram("/usr/bin/unzip", {"-p", a.string(), "docProps/core.xml"});
  EXPECT_NE(core.out.find(">2023-11-14T22:13:20Z<"), std::string::npos) << core.out;
}

TEST_F(XlsxBuild, ForcedZip64IsReadable) {
  const fs::path report = Rows(dir_, 1, 3);
  const fs::path out = dir_ / "z64.xlsx";
  ASSERT_EQ(Build({report.string(), "-o", out.string(), "--opt", "ForceZip64=true"}).exitCode, 0);
  ExpectZipClean(out);
  const std::string bytes = test::ReadAll(out);
  // ForceZip64 must write the zip64 end record even for a file this small, and both zip readers
  // above must still accept it.
  EXPECT_NE(bytes.find(std::string("PK\x06\x06", 4)), std::string::npos) << "no zip64 end record";
  EXPECT_TRUE(Has(Dump(out), "cell 1 A1: s \"p1r0\" fmt=@"));
}

TEST_F(XlsxBuild, BadTargetsAndPagesLeaveNothing) {
  const fs::path report = Rows(dir_, 2, 2);
  fs::create_directories(dir_ / "locked");
  // Read and execute only, so creating a file inside fails for a non-root user.
  fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  struct Case {
    std::vector<std::string> args;
    fs::path target;
    std::string says;
  } cases[] = {
      {{report.string(), "-o", (dir_ / "missing/x.xlsx").string()}, dir_ / "missing/x.xlsx", "x.xlsx"},
      {{report.string(), "-o", (dir_ / "pages.xlsx").string(), "--pages", "7-9"}, dir_ / "pages.xlsx", "selects no page"},
      {{report.string(), "-o", (dir_ / "opt.xlsx").string(), "--opt", "ChunkSize=many"}, dir_ / "opt.xlsx", "whole number"},
  };
  for (const auto& c : cases) {
    auto res = Build(c.args);
    EXPECT_NE(res.exitCode, 0) << res.Output();
    EXPECT_NE(res.err.find(c.says), std::string::npos) << res.Output();
    EXPECT_FALSE(fs::exists(c.target)) << c.target;
  }
  // Root ignores the directory's permissions, so the locked case is checked only for other users.
  if (::geteuid() != 0) {
    auto res = Build({report.string(), "-o", (dir_ / "locked/x.xlsx").string()});
    EXPECT_NE(res.exitCode, 0) << res.Output();
    EXPECT_FALSE(fs::exists(dir_ / "locked/x.xlsx"));
  }
  // A good file is not replaced by a failed run.
  const fs::path keep = dir_ / "keep.xlsx";
  // The existing target holds "old"; a run that fails (page 5 of two) must leave it as it was.
  std::ofstream(keep) << "old";
  EXPECT_NE(Build({report.string(), "-o", keep.string(), "--pages", "5"}).exitCode, 0);
  EXPECT_EQ(test::ReadAll(keep), "old");
  ExpectNoPackageLeft();
}

TEST_F(XlsxBuild, TooManyColumnsIsAClearError) {
  test::PageTexts row;
  // 16400 columns of width 3 exceed the sheet's column limit; the build must fail with a message
  // naming 16384 and write no file.
  for (int i = 0; i < 16400; ++i) row.push_back({"c", i * 3.0L, 0, 3, 20});
  test::PreparedReport r({row});
  const fs::path report = dir_ / "wide.qv3";
  r.store->SaveToFile(report.string());
  const fs::path out = dir_ / "wide.xlsx";
  auto res = Build({report.string(), "-o", out.string()});
  EXPECT_NE(res.exitCode, 0) << res.Output();
  EXPECT_NE(res.err.find("16384"), std::string::npos) << res.err;
  EXPECT_FALSE(fs::exists(out));
  ExpectNoPackageLeft();
}

TEST_F(XlsxBuild, WideGridsReachThreeLetterColumns) {
  // 800 columns: ZZ (702nd) and AAA (703rd) are both present.
  test::PageTexts row;
  for (int i = 0; i < 800; ++i) row.push_back({"c" + std::to_string(i), i * 5.0L, 0, 5, 20});
  test::PreparedReport r({row});
  const fs::path report = dir_ / "wide.qv3";
  r.store->SaveToFile(report.string());
  const fs::path out = dir_ / "wide.xlsx";
  ASSERT_EQ(Build({report.string(), "-o", out.string()}).exitCode, 0);
  const auto d = Dump(out);
  EXPECT_TRUE(Has(d, "cell 1 Z1: s \"c25\" fmt=@"));
  EXPECT_TRUE(Has(d, "cell 1 AA1: s \"c26\" fmt=@"));
  EXPECT_TRUE(Has(d, "cell 1 ZZ1: s \"c701\" fmt=@"));
  EXPECT_TRUE(Has(d, "cell 1 AAA1: s \"c702\" fmt=@"));
  EXPECT_TRUE(Has(d, "dim 1: A1:ADT1")) << Join(d);
}

TEST_F(XlsxBuild, LongTextIsCutWithAWarning) {
  // 40000 characters are cut to 32767, the length reported by openpyxl, with a warning naming that
  // limit.
  test::PreparedReport r({test::PageTexts{{std::string(40000, 'x'), 0, 0, 100, 20}}});
  const fs::path report = dir_ / "long.qv3";
  r.store->SaveToFile(report.string());
  const fs::path out = dir_ / "long.xlsx";
  auto res = Build({report.string(), "-o", out.string()});
  ASSERT_EQ(res.exitCode, 0) << res.Output();
  EXPECT_NE(res.err.find("32767"), std::string::npos) << res.err;
  auto len = test::RunProgram(kPython, {"-c",
                                        "import sys, openpyxl\n"
                                        "print(len(openpyxl.load_workbook(sys.argv[1]).active['A1'].value))\n",
                                        out.string()});
  EXPECT_EQ(len.out, "32767\n") << len.Output();
}

TEST_F(XlsxBuild, PictureTypes) {
  struct Case {
    const char* type;
    const char* images;
    const char* media;
    bool warns;
  } cases[] = {
      {"gpPNG", "images 1: 1 png", "xl/media/image-s1-p1.png", false},
      {"gpJPG", "images 1: 1 jpeg", "xl/media/image-s1-p1.jpeg", false},
      {"gpGIF", "images 1: 1 png", "xl/media/image-s1-p1.png", true},
      {"gpEMF", "images 1: 1 png", "xl/media/image-s1-p1.png", true},
  };
  for (const auto& c : cases) {
    const fs::path out = dir_ / (std::string(c.type) + ".xlsx");
    auto res = Build({test::TestData("xlsx/cases.qt3"), "-o", out.string(), "--opt", std::string("PictureType=") + c.type});
    ASSERT_EQ(res.exitCode, 0) << res.Output();
    EXPECT_EQ(res.err.find("warning: Pictures are written as PNG") != std::string::npos, c.warns) << c.type << res.err;
    const auto d = Dump(out);
    EXPECT_TRUE(Has(d, c.images)) << c.type << "\n" << Join(d);
    auto list = test::RunProgram("/usr/bin/unzip", {"-l", out.string()});
    EXPECT_NE(list.out.find(c.media), std::string::npos) << list.out;
    // In an unzip pattern "[" opens a character class, so "[[]" matches the literal bracket in the
    // file name.
    auto types = test::RunProgram("/usr/bin/unzip", {"-p", out.string(), "[[]Content_Types].xml"});
    EXPECT_NE(types.out.find(std::string("Extension=\"") + (std::string(c.media).ends_with("png") ? "png\" ContentType=\"image/png"
                                                                                                  : "jpeg\" ContentType=\"image/jpeg")),
              std::string::npos)
        << types.out;
  }
}

TEST_F(XlsxBuild, SharedStringsBeyondTheIndexAreStoredAgain) {
  test::PageTexts texts;
  for (int r = 0; r < 5; ++r) texts.push_back({"same", 0, r * 20.0L, 100, 20});
  test::PreparedReport r({texts});
  const fs::path report = dir_ / "same.qv3";
  r.store->SaveToFile(report.string());
  // A limit of 1048576 lets all five "same" texts share one entry. A limit of 0 stores each one
  // again, so uniqueCount is 5. In both cases count stays 5 and readers see the same values.
  for (const char* limit : {"1048576", "0"}) {
    const fs::path out = dir_ / (std::string("s") + limit + ".xlsx");
    ASSERT_EQ(Build({report.string(), "-o", out.string(), "--opt", std::string("SharedStringLimit=") + limit}).exitCode, 0);
    auto sst = test::RunProgram("/usr/bin/unzip", {"-p", out.string(), "xl/sharedStrings.xml"});
    const std::string unique = std::string(limit) == "0" ? "5" : "1";
    EXPECT_NE(sst.out.find("count=\"5\" uniqueCount=\"" + unique + "\""), std::string::npos) << sst.out;
    const auto d = Dump(out);
    for (int row = 1; row <= 5; ++row) EXPECT_TRUE(Has(d, "cell 1 A" + std::to_string(row) + ": s \"same\" fmt=@")) << Join(d);
  }
}

TEST_F(XlsxBuild, LibreOfficeReadsTheSameValuesAndKeepsPictures) {
  if (!fs::exists("/usr/bin/soffice")) GTEST_SKIP() << "LibreOffice is not installed";
  const fs::path out = dir_ / "cases.xlsx";
  ASSERT_EQ(Build({test::TestData("xlsx/cases.qt3"), "-o", out.string()}).exitCode, 0);
  test::RunOptions o;
  o.timeoutSeconds = 300;
  // HOME and UserInstallation point into the test directory, so LibreOffice uses a fresh profile
  // there.
  o.env = {{"HOME", dir_.string()}};
  auto csv = test::RunProgram("/usr/bin/soffice",
                              {"-env:UserInstallation=file://" + (dir_ / "lo").string(), "--headless", "--convert-to",
                               "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1",
                               "--outdir", dir_.string(), out.string()},
                              o);
  ASSERT_EQ(csv.exitCode, 0) << csv.Output();
  // The CSV name depends on whether LibreOffice appends the sheet name, so both forms are tried.
  fs::path csvFile = dir_ / "cases-Page 1.csv";
  if (!fs::exists(csvFile)) csvFile = dir_ / "cases.csv";
  ASSERT_TRUE(fs::exists(csvFile)) << csv.Output();
  // Each CSV row is printed as a JSON list so the comparisons below see exact field values, quotes
  // and line breaks included.
  auto rows = test::RunProgram(kPython, {"-c",
                                         "import csv, json, sys\n"
                                         "for r in csv.reader(open(sys.argv[1], newline='', encoding='utf-8')): print(json.dumps(r))\n",
                                         csvFile.string()});
  const auto lines = Lines(rows.out);
  ASSERT_GE(lines.size(), 4u) << rows.Output();
  EXPECT_EQ(lines[0], "[\"5,678.50\", \"Across\", \"\", \"\"]");
  EXPECT_EQ(lines[1], "[\"-12.00\", \"x <a> & \\\"b\\\"\\tt\", \"blue\", \"white on black\"]");
  EXPECT_EQ(lines[2], "[\"02.01.2024\", \"up\", \"down\", \"bold\"]");
  EXPECT_EQ(lines[3], "[\"line1\\nline2\", \"01.01.1900\", \"n/a\", \"42\"]");

  auto pdf = test::RunProgram("/usr/bin/soffice",
                              {"-env:UserInstallation=file://" + (dir_ / "lo").string(), "--headless", "--convert-to", "pdf",
                               "--outdir", dir_.string(), out.string()},
                              o);
  ASSERT_EQ(pdf.exitCode, 0) << pdf.Output();
  auto images = test::RunProgram("/usr/bin/pdfimages", {"-list", (dir_ / "cases.pdf").string()});
  ASSERT_EQ(images.exitCode, 0) << images.Output();
  // pdfimages -list prints two header lines, so three or more lines mean at least one picture
  // survived into the PDF.
  EXPECT_GE(Lines(images.out).size(), 3u) << "the picture was lost:\n" << images.out;
}

}  // namespace
}  // namespace qpx
