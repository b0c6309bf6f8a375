// Tables built by qpx and judged from outside: python's csv and openpyxl, pdftotext, and the
// prepared-report dumper.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "Fixture.h"

namespace qpx::tabletest {
namespace {

namespace fs = std::filesystem;

// Holds the folder and result of one build; each test removes the folder with remove_all at its
// end.
struct Built {
  fs::path dir;
  test::RunResult run;
};

// Writes the template and builds it to `out` (a file name in the test's folder).
Built Build(const std::string& name, const std::string& xml, const std::string& out, double timeout = 600) {
  // A fresh temporary folder for each call keeps builds apart. The template is always saved as
  // t.qt3, so later Convert calls can rebuild from it.
  Built b{TempFolder(name), {}};
  WriteFile(b.dir / "t.qt3", xml);
  test::RunOptions o;
  o.timeoutSeconds = timeout;
  b.run = test::RunQpx({"build", (b.dir / "t.qt3").string(), "-o", (b.dir / out).string()}, o);
  return b;
}

// Runs the same build command on any input, a template or a prepared .qv3. Only the name after -o
// differs between the outputs read here.
test::RunResult Convert(const fs::path& from, const fs::path& to) {
  test::RunOptions o;
  o.timeoutSeconds = 600;
  return test::RunQpx({"build", from.string(), "-o", to.string()}, o);
}

// Reads the number from the first dump line that starts with "pages ". It returns -1 when there is
// none, so a count check fails instead of stoi throwing.
int PageCount(const std::vector<std::string>& dump) {
  for (const std::string& l : dump)
    if (l.rfind("pages ", 0) == 0) return std::stoi(l.substr(6));
  return -1;
}

// Visible cell lines of the dump: page number, text, height.
struct DumpCell {
  int page;
  std::string text;
  double top, height;
};

// Captures the page, top, width, height and optional text of each cell line; a line without text=
// gives an empty text.
std::vector<DumpCell> Cells(const std::vector<std::string>& dump) {
  static const std::regex re(R"(^page (\d+) \S+ \S+ TqpxTableCell l=\S+ t=(\S+) w=(\S+) h=(\S+)(?: text=(.*))?$)");
  std::vector<DumpCell> out;
  for (const std::string& l : dump) {
    std::smatch m;
    if (!std::regex_match(l, m, re)) continue;
    if (std::stod(m[3]) <= 0) continue;  // hidden under a merged cell
    std::string text = m[5];
    // A text ending in the two characters backslash and n loses them, so dump texts compare equal
    // to the plain cell texts.
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\\n") == 0) text.resize(text.size() - 2);
    out.push_back({std::stoi(m[1]), text, std::stod(m[2]), std::stod(m[4])});
  }
  return out;
}

// Keeps only the cell codes CellTexts finds on each page, so other words on the pages drop out.
// The page count is written only when a pointer is passed.
std::vector<std::string> PdfTexts(const fs::path& pdf, int* pages = nullptr) {
  std::vector<std::string> all;
  auto p = PdfPages(pdf);
  if (pages) *pages = static_cast<int>(p.size());
  for (const std::string& page : p)
    for (std::string& t : CellTexts(page)) all.push_back(std::move(t));
  return all;
}

// Puts one text per line, so order counts and a failed comparison shows both lists readably.
std::string Joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += x + "\n";
  return s;
}

// ---- a thousand rows -----------------------------------------------------------------------------

TEST(TableRun, ThousandRowsEveryTextOnceInOrderThroughCsvPdfAndXlsx) {
  // The defaults give rows 20 high and columns 100 wide on a page with 400 free, for 1000 × 5
  // cells in all.
  TableSpec s;
  s.rows = 1000;
  s.cols = 5;
  const std::string xml = ReportXml(s);
  Built csv = Build("rows1000", xml, "out.csv");
  ASSERT_EQ(csv.run.exitCode, 0) << csv.run.Output();
  // The CSV must list every cell text once, row by row, in the order ExpectedTexts builds.
  std::vector<std::string> fields = CsvFields(csv.dir / "out.csv");
  EXPECT_EQ(Joined(fields), Joined(ExpectedTexts(1000, 5)));

  // 400 units free and rows of 20: exactly 20 rows a page (the last one fits exactly), 50 pages.
  ASSERT_EQ(Convert(csv.dir / "t.qt3", csv.dir / "out.qv3").exitCode, 0);
  const auto dump = Dump(csv.dir / "out.qv3");
  EXPECT_EQ(PageCount(dump), 50);
  std::map<int, int> perPage;
  for (const DumpCell& c : Cells(dump)) perPage[c.page]++;
  // Each page holds 20 rows of 5 visible cells, 100 in all.
  for (int p = 1; p <= 50; ++p) EXPECT_EQ(perPage[p], 100) << "page " << p;

  // The prepared report read back and exported: PDF through pdftotext, XLSX through openpyxl.
  auto r = Convert(csv.dir / "out.qv3", csv.dir / "out.pdf");
  ASSERT_EQ(r.exitCode, 0) << r.Output();
  int pages = 0;
  EXPECT_EQ(Joined(PdfTexts(csv.dir / "out.pdf", &pages)), Joined(ExpectedTexts(1000, 5)));
  EXPECT_EQ(pages, 50);
  // The XLSX comes from the same prepared report. The program prints every non-empty cell of every
  // sheet, row by row.
  r = Convert(csv.dir / "out.qv3", csv.dir / "out.xlsx");
  ASSERT_EQ(r.exitCode, 0) << r.Output();
  const char* prog =
      "import openpyxl,sys\n"
      "wb = openpyxl.load_workbook(sys.argv[1])\n"
      "for ws in wb.worksheets:\n"
      "    for row in ws.iter_rows(values_only=True):\n"
      "        for v in row:\n"
      "            if v is not None and str(v).strip(): print(str(v).strip())\n";
  auto x = test::RunProgram("/usr/bin/python3", {"-c", prog, (csv.dir / "out.xlsx").string()});
  ASSERT_EQ(x.exitCode, 0) << x.Output();
  EXPECT_EQ(Joined(Lines(x.out)), Joined(ExpectedTexts(1000, 5)));
  fs::remove_all(csv.dir);
}

// The template's table has no rows; the script sets RowCount and fills all 5000 texts itself.
TEST(TableRun, RowsAddedByTheScriptDuringTheRun) {
  TableSpec s;
  s.rows = 0;
  s.cols = 5;
  // IntToStr(10000 + i + 1) has five digits for i up to 999, and Copy from the 2nd keeps the last
  // four. So i = 0 gives "0001" and the text "R0001-C1", the same as CellText(1, 1).
  s.script =
      "var i, c: Integer;\n"
      "begin\n"
      "  Table1.RowCount := 1000;\n"
      "  for i := 0 to 999 do\n"
      "    for c := 0 to 4 do\n"
      "      Table1.GetCell(c, i).Text := 'R' + Copy(IntToStr(10000 + i + 1), 2, 4) + '-C' + IntToStr(c + 1);\n"
      "end.";
  Built b = Build("script", ReportXml(s), "out.csv");
  ASSERT_EQ(b.run.exitCode, 0) << b.run.Output();
  EXPECT_EQ(Joined(CsvFields(b.dir / "out.csv")), Joined(ExpectedTexts(1000, 5)));
  ASSERT_EQ(Convert(b.dir / "t.qt3", b.dir / "out.qv3").exitCode, 0);
  // New rows take the default height, 18.89765: 21 of them fit 400 units.
  EXPECT_EQ(PageCount(Dump(b.dir / "out.qv3")), static_cast<int>(std::ceil(1000.0 / 21)));
  fs::remove_all(b.dir);
}

TEST(TableRun, AutoSizedRowsOfWrappedText) {
  // Rows start only 5 high, but AutoSize makes each grow to fit its wrapped words in a 100-wide
  // column.
  TableSpec s;
  s.rows = 300;
  s.cols = 3;
  s.rowHeight = 5;
  s.text = [](int r, int c) { return CellText(r, c) + " alpha beta gamma delta epsilon zeta eta theta"; };
  s.rowAttrs = [](int) { return std::string("AutoSize=\"True\""); };
  Built b = Build("autorows", ReportXml(s), "out.qv3");
  ASSERT_EQ(b.run.exitCode, 0) << b.run.Output();
  const auto dump = Dump(b.dir / "out.qv3");
  const auto cells = Cells(dump);
  ASSERT_FALSE(cells.empty());
  // Every row got the height of its wrapped text, the same for all; pages follow from it.
  const double h = cells.front().height;
  EXPECT_GT(h, 30);
  for (const DumpCell& c : cells) ASSERT_NEAR(c.height, h, 1e-3) << c.text;
  // The small epsilon lets a page that fits its rows exactly count them all; the integer division
  // below then rounds the page count up.
  const int perPage = static_cast<int>(std::floor(400.0 / h + 1e-9));
  EXPECT_EQ(PageCount(dump), (300 + perPage - 1) / perPage);
  auto r = Convert(b.dir / "out.qv3", b.dir / "out.csv");
  ASSERT_EQ(r.exitCode, 0) << r.Output();
  std::string all;
  // Fields are joined with spaces and the cell codes picked back out, since each field holds the
  // code followed by the added words.
  for (const std::string& f : CsvFields(b.dir / "out.csv")) all += f + " ";
  EXPECT_EQ(Joined(CellTexts(all)), Joined(ExpectedTexts(300, 3)));
  fs::remove_all(b.dir);
}

// ---- rows that do not fit --------------------------------------------------------------------------

TEST(TableRun, RowsAsHighAsThePageOrHigherFinishAndAppearOnce) {
  // A row exactly the page height must fit without a warning, and any taller row is clipped;
  // either way every text appears once. 401 is one unit over the free 400, the smallest clipped
  // case.
  struct Case {
    const char* name;
    std::map<int, double> heights;  // row (from 1) -> height; others 20
    bool clipped;
  };
  const Case cases[] = {
      {"exact-first", {{1, 400}}, false},
      {"exact-middle", {{4, 400}}, false},
      {"taller-first", {{1, 1000}}, true},
      {"taller-middle", {{3, 950}, {6, 401}}, true},
  };
  for (const Case& c : cases) {
    TableSpec s;
    s.rows = 8;
    s.cols = 2;
    const auto heights = c.heights;
    // TableXml writes Height="20" for every row, so the chosen rows' attributes are found and
    // replaced. std::to_string writes the new height with six decimals.
    std::string body = TableXml(s);
    // Give the chosen rows their heights.
    for (const auto& [row, h] : heights) {
      const std::string from = "Name=\"Table1Row" + std::to_string(row) + "\" Height=\"20\"";
      const std::string to = "Name=\"Table1Row" + std::to_string(row) + "\" Height=\"" + std::to_string(h) + "\"";
      body.replace(body.find(from), from.size(), to);
    }
    // A 60-second limit turns a build that never ends into a timedOut failure.
    Built b = Build(c.name, ReportXml(s, body), "out.csv", 60);
    ASSERT_FALSE(b.run.timedOut) << c.name;
    ASSERT_EQ(b.run.exitCode, 0) << c.name << ": " << b.run.Output();
    EXPECT_EQ(Joined(CsvFields(b.dir / "out.csv")), Joined(ExpectedTexts(8, 2))) << c.name;
    // The clipping warning must come on stderr and name the table.
    const bool warned = b.run.err.find("was clipped") != std::string::npos &&
                        b.run.err.find("Table1") != std::string::npos;
    EXPECT_EQ(warned, c.clipped) << c.name << ": " << b.run.err;
    fs::remove_all(b.dir);
  }
}

// ---- the split case --------------------------------------------------------------------------------

TEST(TableRun, SplitCaseContinuesMergedCellsInTheNextPart) {
  // Ten rows of 20 in three columns. With 65 free, three rows (60) fit a page and the fourth does
  // not, giving rows 1-3, 4-6, 7-9 and 10 on four pages.
  TableSpec s;
  s.rows = 10;
  s.cols = 3;
  s.pageHeader = "335";  // 65 units free below it on every page
  // Column 1: rows 3-5 merged. Column 2: rows 2-4 merged (its last row is the first break row).
  s.cellAttrs = [](int r, int c) -> std::string {
    if (c == 1 && r == 3) return "RowSpan=\"3\"";
    if (c == 2 && r == 2) return "RowSpan=\"3\"";
    return "";
  };
  // Cells covered by a merge get no text, so each text in the dump belongs to the cell that shows
  // it.
  s.text = [](int r, int c) -> std::string {
    if ((c == 1 && (r == 4 || r == 5)) || (c == 2 && (r == 3 || r == 4))) return "";
    return CellText(r, c);
  };
  Built b = Build("splitcase", ReportXml(s), "out.qv3");
  ASSERT_EQ(b.run.exitCode, 0) << b.run.Output();
  const auto dump = Dump(b.dir / "out.qv3");
  EXPECT_EQ(PageCount(dump), 4) << Joined(dump);
  std::map<int, std::vector<std::string>> texts;
  // Maps each text to the pages and heights it was drawn with, so a continued cell shows up twice.
  std::map<std::string, std::vector<std::pair<int, double>>> seen;
  for (const DumpCell& c : Cells(dump)) {
    texts[c.page].push_back(c.text);
    seen[c.text].push_back({c.page, c.height});
  }
  // Rows 1-3 on the first part, row 4 on starts the second.
  EXPECT_EQ(Joined(texts[1]), Joined({"R0001-C1", "R0001-C2", "R0001-C3", "R0002-C1", "R0002-C2", "R0002-C3",
                                      "R0003-C1", "R0003-C3"}));
  // The cell spanning rows 3-5 stands in the continuation's first row spanning two rows; the one
  // spanning rows 2-4 goes on for one row.
  ASSERT_EQ(seen["R0003-C1"].size(), 2u);
  // R0003-C1 is 20 high on page 1 (row 3 only) and 40 on page 2 (rows 4-5). R0002-C2 is 40 for
  // rows 2-3, then 20 for row 4.
  EXPECT_EQ(seen["R0003-C1"][0], (std::pair<int, double>{1, 20}));
  EXPECT_EQ(seen["R0003-C1"][1], (std::pair<int, double>{2, 40}));
  ASSERT_EQ(seen["R0002-C2"].size(), 2u);
  EXPECT_EQ(seen["R0002-C2"][0], (std::pair<int, double>{1, 40}));
  EXPECT_EQ(seen["R0002-C2"][1], (std::pair<int, double>{2, 20}));
  EXPECT_EQ(Joined(texts[2]), Joined({"R0003-C1", "R0002-C2", "R0004-C3", "R0005-C2", "R0005-C3", "R0006-C1",
                                      "R0006-C2", "R0006-C3"}));
  // Rows past the split print once, and row 10 alone reaches the fourth page.
  for (int r = 7; r <= 10; ++r) EXPECT_EQ(seen[CellText(r, 1)].size(), 1u);
  EXPECT_EQ(seen["R0010-C3"].front().first, 4);
  fs::remove_all(b.dir);
}

TEST(TableRun, HeaderRowsHeadEveryPage) {
  // Row 1 is the header, holding HEAD-1 and HEAD-2; the other 999 rows carry cell codes.
  TableSpec s;
  s.rows = 1000;
  s.cols = 2;
  s.tableAttrs = "HeaderRows=\"1\"";
  s.text = [](int r, int c) { return r == 1 ? "HEAD-" + std::to_string(c) : CellText(r, c); };
  Built b = Build("header", ReportXml(s), "out.qv3");
  ASSERT_EQ(b.run.exitCode, 0) << b.run.Output();
  auto r = Convert(b.dir / "out.qv3", b.dir / "out.pdf");
  ASSERT_EQ(r.exitCode, 0) << r.Output();
  const auto pages = PdfPages(b.dir / "out.pdf");
  // 20 rows a page: the header and 19 data rows.
  EXPECT_EQ(pages.size(), static_cast<std::size_t>(std::ceil(999.0 / 19)));
  std::vector<std::string> data;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    std::size_t n = 0;
    // Counts each HEAD-1 on the page; exactly one means the header is on every page without being
    // doubled.
    for (std::size_t at = pages[p].find("HEAD-1"); at != std::string::npos; at = pages[p].find("HEAD-1", at + 1)) ++n;
    EXPECT_EQ(n, 1u) << "page " << p + 1;
    // The header comes first on the page.
    EXPECT_LT(pages[p].find("HEAD-2"), pages[p].find('R')) << "page " << p + 1;
    for (std::string& t : CellTexts(pages[p])) data.push_back(std::move(t));
  }
  // Data rows start from 2 and must follow on without gaps or repeats across pages.
  EXPECT_EQ(Joined(data), Joined(ExpectedTexts(999, 2, 2)));
  fs::remove_all(b.dir);
}

// ---- the run's counters and nesting ----------------------------------------------------------------

TEST(TableRun, TableRowAndTableColumnInsideAndOutside) {
  TableSpec s;
  s.rows = 3;
  s.cols = 3;
  // Every cell has the same text, so the numbers in the output come only from the counters at
  // print time.
  s.text = [](int, int) { return std::string("cell [TableRow]/[TableColumn]"); };
  const std::string body =
      TableXml(s) + "<TqpxMemoView Name=\"Outside\" Left=\"400\" Top=\"0\" Width=\"100\" Height=\"20\" "
                    "Text=\"out [TableRow]/[TableColumn]\"/>\n";
  Built b = Build("counters", ReportXml(s, body), "out.csv");
  ASSERT_EQ(b.run.exitCode, 0) << b.run.Output();
  const auto fields = CsvFields(b.dir / "out.csv");
  std::vector<std::string> cells;
  bool outside = false;
  for (const std::string& f : fields) {
    // Only the part after "cell " is kept. Counters run from 1 within the table and read 0/0 in an
    // object outside it.
    if (f.rfind("cell ", 0) == 0) cells.push_back(f.substr(5));
    if (f == "out 0/0") outside = true;
  }
  EXPECT_EQ(Joined(cells), Joined({"1/1", "1/2", "1/3", "2/1", "2/2", "2/3", "3/1", "3/2", "3/3"}));
  EXPECT_TRUE(outside) << Joined(fields);
  fs::remove_all(b.dir);
}

TEST(TableRun, ObjectsInsideCellsAndDeeplyNestedTables) {
  // A text object inside a cell prints with the cell; tables nested deeper than the limit are left
  // out with a warning rather than crashing or recursing without end.
  std::string inner = "<TqpxMemoView Name=\"Deep\" Left=\"1\" Top=\"1\" Width=\"50\" Height=\"10\" Text=\"deepest\"/>";
  // Wraps from the inside out, so T1 is outermost and the memo Deep sits inside T12, twelve tables
  // deep.
  for (int level = 12; level >= 1; --level) {
    const std::string n = std::to_string(level);
    inner = "<TqpxTableObject Name=\"T" + n + "\"><TqpxTableColumn Name=\"TC" + n +
            "\" Width=\"300\"/><TqpxTableRow Name=\"TR" + n + "\" Height=\"30\"><TqpxTableCell Name=\"TX" + n +
            "\" Text=\"level " + n + "\">" + inner + "</TqpxTableCell></TqpxTableRow></TqpxTableObject>";
  }
  TableSpec s;
  // An empty TableSpec gives only the page setup. The 120-second limit catches endless recursion
  // as a timeout.
  Built b = Build("nested", ReportXml(s, inner), "out.qv3", 120);
  ASSERT_FALSE(b.run.timedOut);
  ASSERT_EQ(b.run.exitCode, 0) << b.run.Output();
  const std::string dump = Joined(Dump(b.dir / "out.qv3"));
  for (int level = 1; level <= 9; ++level)
    EXPECT_NE(dump.find("text=level " + std::to_string(level) + "\n"), std::string::npos) << level << dump;
  // Level 10 and the memo inside the deepest table are absent, and the warning goes to stderr.
  EXPECT_EQ(dump.find("level 10"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("deepest"), std::string::npos) << dump;
  EXPECT_NE(b.run.err.find("lies in more than"), std::string::npos) << b.run.err;
  fs::remove_all(b.dir);
}

}  // namespace
}  // namespace qpx::tabletest
