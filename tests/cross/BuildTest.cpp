// Cross-tab templates built by `qpx build` and exported to CSV, judged by Python's csv module
// against sqlite3's GROUP BY on the same database.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "addins/cross/CrossView.h"
#include "core/XMLSerializer.h"
#include "support/QpxRun.h"

namespace qpx {
namespace {

namespace fs = std::filesystem;

// The process id is in the name so that concurrent runs do not share a folder, and any folder left
// by an earlier run is wiped before it is recreated.
fs::path TempDir(const std::string& name) {
  fs::path d = fs::temp_directory_path() / ("qpx-cross-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

std::string DemoDb() { return std::string(QPX_BINARY_DIR) + "/share/demo.db"; }

// Escapes the characters that are special inside a double-quoted XML attribute, and writes CR and
// LF as character references. Without those references, XML attribute-value normalization would
// turn the line breaks of a multi-line script in ScriptText.Text into spaces.
std::string Escape(const std::string& s) {
  std::string o;
  for (char c : s) {
    switch (c) {
      case '&': o += "&amp;"; break;
      case '<': o += "&lt;"; break;
      case '>': o += "&gt;"; break;
      case '"': o += "&quot;"; break;
      case '\r': o += "&#13;"; break;
      case '\n': o += "&#10;"; break;
      default: o += c;
    }
  }
  return o;
}

// Captions the judge finds its way by: value levels "L0"..., totals "GT" and "ST <group>".
void Caption(TqpxCustomCrossView& x) {
  // Cell header memo indexes run c + k * cellLevels, with one block of cellLevels for each k from
  // 0 up to the larger level count. With 5 cell levels and a maximum of 2, indexes 0 through 14
  // get L0..L4 three times over.
  for (int k = 0; k <= std::max(x.GetRowLevels(), x.GetColumnLevels()); ++k)
    for (int c = 0; c < x.GetCellLevels(); ++c) x.CellHeaderMemo(c + k * x.GetCellLevels()).SetText("L" + std::to_string(c));
  // Total memo 0 gets GT. Levels from 1 upward get "ST [VALUE]", and it is "ST <group>" that the
  // judge looks for in the output.
  x.ColumnTotalMemo(0).SetText("GT");
  x.RowTotalMemo(0).SetText("GT");
  for (int l = 1; l < x.GetColumnLevels(); ++l) x.ColumnTotalMemo(l).SetText("ST [VALUE]");
  for (int l = 1; l < x.GetRowLevels(); ++l) x.RowTotalMemo(l).SetText("ST [VALUE]");
}

// Paper dimensions written into the page element; the tests pass {210, 297} for an A4 page.
struct Page {
  int paperWidth = 3000, paperHeight = 2000;
};

// Builds a whole template around the serialized view. It writes a root with an optional escaped
// script, one Datasets item per raw attribute string, and one page whose report title band holds
// the view.
std::string Template(TqpxCustomCrossView& x, const std::vector<std::string>& datasets, Page page = {},
                     const std::string& script = {}) {
  TqpxXMLSerializer ser;
  std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TqpxReport ScriptLanguage=\"PascalScript\"";
  if (!script.empty()) s += " ScriptText.Text=\"" + Escape(script) + "\"";
  s += ">\n  <Datasets>\n";
  for (const std::string& d : datasets) s += "    <item " + d + "/>\n";
  s += "  </Datasets>\n";
  s += "  <TqpxReportPage Name=\"Page1\" PaperWidth=\"" + std::to_string(page.paperWidth) + "\" PaperHeight=\"" +
       std::to_string(page.paperHeight) +
       "\" PaperSize=\"256\" LeftMargin=\"10\" RightMargin=\"10\" TopMargin=\"10\" BottomMargin=\"10\">\n";
  s += "    <TqpxReportTitle Name=\"ReportTitle1\" Top=\"0\" Width=\"700\" Height=\"110\">\n";
  std::string element = ser.WriteComponentStr(&x);
  // The serializer's string begins with the class name, as the insert position shows, so the Name
  // attribute lands right after it. For example, "TqpxCrossView ..." becomes "TqpxCrossView
  // Name=\"Cross1\" ...".
  element.insert(x.ClassName().size(), " Name=\"" + x.GetName() + "\"");
  s += "      <" + element + "/>\n";
  s += "    </TqpxReportTitle>\n  </TqpxReportPage>\n</TqpxReport>\n";
  return s;
}

// Returns the path as a string so that callers can pass the written template straight to qpx.
std::string Write(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
  return p.string();
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the Python judge with a mode word and its files; the judge's exit code is the verdict.
test::RunResult Judge(const std::vector<std::string>& args) {
  std::vector<std::string> a{std::string(QPX_TEST_DATA) + "/cross/cross_judge.py"};
  a.insert(a.end(), args.begin(), args.end());
  return test::RunProgram("/usr/bin/python3", a);
}

// The SQL is fed to sqlite3 on standard input, so a whole script of many statements goes in one
// run.
void Sqlite(const std::string& db, const std::string& sql) {
  auto r = test::RunProgram("/usr/bin/sqlite3", {db}, {.stdinText = sql});
  ASSERT_EQ(r.exitCode, 0) << r.Output();
}

TEST(CrossBuild, DemoCrossByRegionYearQuarterMatchesGroupBy) {
  RegisterCrossClasses();
  const fs::path dir = TempDir("demo");
  TqpxDBCrossView x;
  x.SetName("Cross1");
  // Five cell levels pair index by index with the five cell fields and the five functions: Sales
  // gets sum and avg, and Units gets min, max and count.
  x.SetCellLevels(5);
  x.SetColumnLevels(2);
  x.SetPlainCells(true);
  x.SetDataSetName("Cross");
  x.RowFields().SetText("Region");
  // Fields are separated by CRLF with one per level, so Year is the outer column level and Quarter
  // the inner one.
  x.ColumnFields().SetText("Year\r\nQuarter");
  x.CellFields().SetText("Sales\r\nSales\r\nUnits\r\nUnits\r\nUnits");
  const TqpxCrossFunction f[5] = {cfSum, cfAvg, cfMin, cfMax, cfCount};
  for (int i = 0; i < 5; ++i) x.SetCellFunctions(i, f[i]);
  Caption(x);
  const std::string t = Write(dir / "demo.qt3", Template(x, {"DataSet=\"ReportData.CrossDS\" DataSetName=\"Cross\""}));
  const std::string out = (dir / "out.csv").string();
  auto res = test::RunQpx({"build", t, "-o", out});
  ASSERT_EQ(res.exitCode, 0) << res.Output();
  auto judge = Judge({"demo", out, DemoDb()});
  EXPECT_EQ(judge.exitCode, 0) << judge.Output() << "\n" << ReadFile(out).substr(0, 3000);
}

TEST(CrossBuild, SalesItemsByCountryAndMonthExpressionMatchGroupBy) {
  RegisterCrossClasses();
  const fs::path dir = TempDir("sales");
  TqpxDBCrossView x;
  x.SetName("Cross1");
  x.SetCellLevels(2);
  x.SetPlainCells(true);
  x.SetDataSetName("Sales");
  x.RowFields().SetText("Country");
  // The column field is an expression, so the columns are months computed from each sale date
  // rather than a stored field.
  x.ColumnFields().SetText("MonthOf(<Sales.\"Sale Date\">)");
  x.CellFields().SetText("Qty\r\nQty");
  // Only cell level 1 is set to count; level 0 keeps the view's default function.
  x.SetCellFunctions(1, cfCount);
  Caption(x);
  const std::string t = Write(dir / "sales.qt3", Template(x, {"DataSet=\"ReportData.QueryDS\" DataSetName=\"Sales\""}));
  const std::string out = (dir / "out.csv").string();
  auto res = test::RunQpx({"build", t, "-o", out});
  ASSERT_EQ(res.exitCode, 0) << res.Output();
  auto judge = Judge({"sales", out, DemoDb()});
  EXPECT_EQ(judge.exitCode, 0) << judge.Output() << "\n" << ReadFile(out).substr(0, 3000);
}

TEST(CrossBuild, FixtureWithNullsMarkersAndOrdersMatchesSql) {
  RegisterCrossClasses();
  const fs::path dir = TempDir("fixture");
  const std::string db = (dir / "fixture.db").string();
  // Each of the 300 passes inserts two rows, 600 in all. For c = 1, the row key index is (7 + 0) %
  // 7 = 0, giving "m"; the column is 37; and the value is (1 % 17 - 8) "." (1 % 4 * 25), giving
  // "-7.25". Every eleventh value is NULL, and the row key can also be NULL, "@@@" or "a b". The
  // companion row with -2.5 gives each key pair a value that is never NULL.
  std::string sql = "CREATE TABLE t(r TEXT, c INTEGER, v REAL);\nBEGIN;\n";
  const char* rows[] = {"m", "@@@", "b", NULL, "Zeta", "a b", "m"};
  int n = 0;
  for (int c = 1; c <= 300; ++c) {
    const char* r = rows[(c * 7 + c / 3) % 7];
    const std::string rv = r ? "'" + std::string(r) + "'" : "NULL";
    const std::string v = (c % 11 == 0) ? "NULL" : std::to_string((c % 17) - 8) + "." + std::to_string(c % 4 * 25);
    sql += "INSERT INTO t VALUES(" + rv + ", " + std::to_string((c * 37) % 301) + ", " + v + ");\n";
    sql += "INSERT INTO t VALUES(" + rv + ", " + std::to_string((c * 37) % 301) + ", -2.5);\n";
    ++n;
  }
  sql += "COMMIT;\n";
  Sqlite(db, sql);
  struct Case {
    TqpxCrossSortOrder order;
    const char* name;
  };
  // The same table is built once for each row sort order, and the order's name tells the judge
  // which ordering to expect.
  for (const Case& c : {Case{soAscending, "asc"}, Case{soDescending, "desc"}, Case{soNone, "none"}, Case{soGrouping, "grouping"}}) {
    SCOPED_TRACE(c.name);
    TqpxDBCrossView x;
    x.SetName("Cross1");
    x.SetCellLevels(2);
    x.SetPlainCells(true);
    x.SetDataSetName("t");
    x.RowFields().SetText("r");
    x.ColumnFields().SetText("c");
    x.CellFields().SetText("v\r\nv");
    x.SetCellFunctions(1, cfCount);
    x.SetRowSort(0, c.order);
    Caption(x);
    const std::string t = Write(dir / (std::string(c.name) + ".qt3"), Template(x, {"DataSetName=\"t\""}, {9000, 2000}));
    const std::string out = (dir / (std::string(c.name) + ".csv")).string();
    // The --db option points the build at the fixture database, which is why the dataset item
    // carries only DataSetName.
    auto res = test::RunQpx({"build", t, "-o", out, "--db", "sqlite:" + db});
    ASSERT_EQ(res.exitCode, 0) << res.Output();
    auto judge = Judge({"fixture", out, db, c.name});
    EXPECT_EQ(judge.exitCode, 0) << judge.Output();
  }
}

// A script fills the table: 60 rows by 300 columns of distinct values, on A4.
std::string DistinctScript() {
  // The values r * 1000 + c are distinct because c stays below 1000; for example, r = 2 and c = 15
  // give 2015. The script declares no variables, so the caller prepends the var line.
  // ClearBeforePrint is set to False so that the values the script adds are not cleared before
  // printing.
  return "begin\r\n"
         "  Cross1.ClearBeforePrint := False;\r\n"
         "  Cross1.BeginMatrix;\r\n"
         "  for r := 1 to 60 do\r\n"
         "    for c := 1 to 300 do\r\n"
         "      Cross1.AddValue(['r' + IntToStr(r)], ['c' + IntToStr(c)], [r * 1000 + c]);\r\n"
         "end.";
}

TEST(CrossBuild, ScriptFilledTableCutIntoPiecesHasEveryValueOnce) {
  RegisterCrossClasses();
  const fs::path dir = TempDir("pieces");
  // All four combinations of repeated headers and page order are built. Totals are turned off, so
  // every cell the judge counts is a data value.
  for (bool repeat : {true, false}) {
    for (bool downThenAcross : {false, true}) {
      SCOPED_TRACE(std::string(repeat ? "repeat" : "once") + (downThenAcross ? " down" : " across"));
      TqpxCrossView x;
      x.SetName("Cross1");
      x.SetShowColumnTotal(false);
      x.SetShowRowTotal(false);
      x.SetRepeatHeaders(repeat);
      x.SetDownThenAcross(downThenAcross);
      std::string script = "var r, c: Integer;\r\n" + DistinctScript();
      const std::string t = Write(dir / "pieces.qt3", Template(x, {}, {210, 297}, script));
      const std::string out = (dir / "out.qv3").string();
      auto res = test::RunQpx({"build", t, "-o", out}, {.timeoutSeconds = 300});
      ASSERT_EQ(res.exitCode, 0) << res.Output();
      auto judge = test::RunProgram("/usr/bin/python3", {std::string(QPX_TEST_DATA) + "/cross/pieces_judge.py", out,
                                                          repeat ? "repeat" : "once", downThenAcross ? "down" : "across"});
      EXPECT_EQ(judge.exitCode, 0) << judge.Output();
    }
  }
}

TEST(CrossBuild, OversizedColumnsAndRowsFinish) {
  RegisterCrossClasses();
  const fs::path dir = TempDir("oversized");
  struct Case {
    const char* name;
    std::string value;
  };
  const std::string wide(400, 'W');
  // The "wide" case adds a 400-character cell value and the "tall" case a 5000 default height.
  // Both must finish, report a clipping, and still print the second cell a2.
  for (const Case& c : {Case{"wide", "'" + wide + "'"}, Case{"tall", "'x'"}}) {
    SCOPED_TRACE(c.name);
    TqpxCrossView x;
    x.SetName("Cross1");
    x.SetMaxWidth(100000);
    if (std::string(c.name) == "tall") {
      x.SetDefHeight(5000);
    }
    const std::string script = "begin\r\n  Cross1.ClearBeforePrint := False;\r\n  Cross1.BeginMatrix;\r\n"
                               "  Cross1.AddValue(['a'], ['b'], [" + c.value + "]);\r\n"
                               "  Cross1.AddValue(['a2'], ['b2'], [1]);\r\nend.";
    const std::string t = Write(dir / (std::string(c.name) + ".qt3"), Template(x, {}, {210, 297}, script));
    const std::string out = (dir / (std::string(c.name) + ".csv")).string();
    auto res = test::RunQpx({"build", t, "-o", out}, {.timeoutSeconds = 60});
    EXPECT_FALSE(res.timedOut);
    ASSERT_EQ(res.exitCode, 0) << res.Output();
    EXPECT_NE(res.Output().find("clipped"), std::string::npos) << res.Output();
    EXPECT_NE(ReadFile(out).find("a2"), std::string::npos);
  }
}

TEST(CrossBuild, MemosSurviveSaveAndLoadThroughQpx) {
  RegisterCrossClasses();
  const fs::path dir = TempDir("memos");
  TqpxCrossView x;
  x.SetName("Cross1");
  x.CellMemo(0).SetText("kept");
  x.CellMemo(0).SetHideZeros(true);
  x.ColumnTotalMemo(0).SetText("All of it");
  x.SetCellFunctions(0, cfMax);
  const std::string script = "begin\r\n  Cross1.ClearBeforePrint := False;\r\n  Cross1.BeginMatrix;\r\n"
                             "  Cross1.AddValue(['a'], ['b'], [0]);\r\n  Cross1.AddValue(['a'], ['c'], [7]);\r\n"
                             "  Cross1.AddValue(['a'], ['c'], [3]);\r\nend.";
  const std::string t = Write(dir / "m.qt3", Template(x, {}, {210, 297}, script));
  const std::string saved = (dir / "saved.qt3").string();
  // Converting first and then building from the saved copy means the memo text, HideZeros and the
  // MAX function must survive a save and a load.
  auto conv = test::RunQpx({"convert", t, saved});
  ASSERT_EQ(conv.exitCode, 0) << conv.Output();
  const std::string out = (dir / "out.csv").string();
  auto res = test::RunQpx({"build", saved, "-o", out});
  ASSERT_EQ(res.exitCode, 0) << res.Output();
  const std::string csv = ReadFile(out);
  EXPECT_NE(csv.find("All of it"), std::string::npos) << csv;
  // MAX per cell and in the totals; the zero data cell is hidden, the total cell (another memo)
  // shows it.
  EXPECT_NE(csv.find("a,,7,7"), std::string::npos) << csv;
  // In the totals row, b's zero is shown because the total memo does not hide zeros, and c shows
  // max(7, 3) = 7, as does the grand total.
  EXPECT_NE(csv.find(",0,7,7"), std::string::npos) << csv;
}

TEST(CrossBuild, ACorruptMemosBlockIsReportedAndTheTemplateKept) {
  RegisterCrossClasses();
  const fs::path dir = TempDir("corrupt");
  TqpxCrossView x;
  x.SetName("Cross1");
  std::string text = Template(x, {}, {210, 297});
  // Ten characters past the match is the start of the attribute value. The first 40 hex digits,
  // the record's header, are kept, and the next 20 hex digits are overwritten. The check asserts
  // no exit code, only that the output names the Memos block and Cross1.
  const std::size_t at = text.find("PropData=\"");
  ASSERT_NE(at, std::string::npos);
  // Keep the record's header, break the XML inside it.
  text.replace(at + 10 + 40, 20, "3C3C3C3C3C3C3C3C3C3C");
  const std::string t = Write(dir / "c.qt3", text);
  auto res = test::RunQpx({"check", t});
  EXPECT_NE(res.Output().find("Memos"), std::string::npos) << res.Output();
  EXPECT_NE(res.Output().find("Cross1"), std::string::npos) << res.Output();
}

}  // namespace
}  // namespace qpx

namespace qpx {
namespace {

// Script events see the cells and headers as they are written, with "@@@" at total levels, and
// the template memos by their names.
TEST(CrossBuild, ScriptEventsSeeCellsHeadersAndNamedMemos) {
  RegisterCrossClasses();
  const fs::path dir = TempDir("events");
  TqpxCrossView x;
  x.SetName("Cross1");
  // Event handlers are named by string, so the script must define procedures with exactly these
  // names and parameter lists.
  x.OnPrintCell = "Cross1PrintCell";
  x.OnPrintColumnHeader = "Cross1PrintColumn";
  const std::string script =
      "procedure Cross1PrintCell(Memo: TqpxMemoView; RowIndex, ColumnIndex, CellIndex: Integer;\r\n"
      "  RowValues, ColumnValues, Value: Variant);\r\n"
      "begin\r\n"
      "  if Cross1.IsTotalRow(RowIndex) then begin\r\n"
      "    if RowValues[0] = '@@@' then Memo.Text := 'rowtotal=' + IntToStr(Value);\r\n"
      "  end else if Cross1.IsGrandTotalColumn(ColumnIndex) then Memo.Text := 'coltotal=' + IntToStr(Value);\r\n"
      "end;\r\n"
      "procedure Cross1PrintColumn(Memo: TqpxMemoView; HeaderIndexes, HeaderValues, Value: Variant);\r\n"
      "begin\r\n"
      "  if HeaderValues[0] <> '@@@' then Memo.Text := 'col' + IntToStr(HeaderIndexes[0]) + '-' + VarToStr(Value);\r\n"
      "end;\r\n"
      "begin\r\n"
      "  Cross1ColumnTotal0.Text := 'Everything';\r\n"
      "  Cross1.ClearBeforePrint := False;\r\n"
      "  Cross1.BeginMatrix;\r\n"
      "  Cross1.AddValue(['@@@'], ['x'], [2]);\r\n"
      "  Cross1.AddValue(['b'], ['y'], [5]);\r\n"
      "end.";
  // Two data rows, "@@@" and b, meet two columns, x and y. The row total therefore shows 2 under
  // x, 5 under y and 7 overall, and b's grand-total column shows 5. The named memo
  // Cross1ColumnTotal0 is set from the script before the matrix is filled.
  const std::string t = Write(dir / "e.qt3", Template(x, {}, {210, 297}, script));
  const std::string out = (dir / "out.csv").string();
  auto res = test::RunQpx({"build", t, "-o", out});
  ASSERT_EQ(res.exitCode, 0) << res.Output();
  const std::string csv = ReadFile(out);
  for (const char* want : {"col0-x", "col1-y", "Everything", "rowtotal=2", "rowtotal=5", "rowtotal=7", "coltotal=5"})
    EXPECT_NE(csv.find(want), std::string::npos) << want << "\n" << csv;
  // The data row "@@@" is no total: its own cells keep their values.
  EXPECT_NE(csv.find("@@@,2,,coltotal=2"), std::string::npos) << csv;
}

}  // namespace
}  // namespace qpx

namespace qpx {
namespace {

TEST(CrossBuild, RowGroupsKeptTogetherAndCutHeadersLoseTheirFrameLines) {
  RegisterCrossClasses();
  const fs::path dir = TempDir("breaks");
  // The lambda uses EXPECT rather than ASSERT because gtest's ASSERT macros need a void return,
  // and this lambda returns the output path.
  auto build = [&](TqpxCrossView& x, const std::string& fill, const std::string& name) {
    const std::string script = "var g, s: Integer;\r\nbegin\r\n  Cross1.ClearBeforePrint := False;\r\n"
                               "  Cross1.BeginMatrix;\r\n" + fill + "end.";
    const std::string t = Write(dir / (name + ".qt3"), Template(x, {}, {210, 297}, script));
    const std::string out = (dir / (name + ".qv3")).string();
    auto res = test::RunQpx({"build", t, "-o", out});
    EXPECT_EQ(res.exitCode, 0) << res.Output();
    return out;
  };
  auto judge = [](const std::vector<std::string>& args) {
    std::vector<std::string> a{std::string(QPX_TEST_DATA) + "/cross/break_judge.py"};
    a.insert(a.end(), args.begin(), args.end());
    auto r = test::RunProgram("/usr/bin/python3", a);
    EXPECT_EQ(r.exitCode, 0) << r.Output();
  };
  {  // 12 groups of 8 rows and a subtotal: about two pages, never a group cut
    TqpxCrossView x;
    x.SetName("Cross1");
    x.SetRowLevels(2);
    x.SetKeepRowsTogether(true);
    x.SetDefHeight(16);
    // Groups g10 to g21 each hold s1 to s8, which makes 96 rows plus a subtotal per group; for
    // example, g = 12 and s = 3 store 1203.
    const std::string out = build(x,
                                  "  for g := 10 to 21 do for s := 1 to 8 do\r\n"
                                  "    Cross1.AddValue(['g' + IntToStr(g), 's' + IntToStr(s)], ['c'], [g * 100 + s]);\r\n",
                                  "groups");
    judge({out, "groups"});
  }
  for (bool cellBreak : {true, false}) {  // one year over 40 wide months: cut across pages
    TqpxCrossView x;
    x.SetName("Cross1");
    x.SetColumnLevels(2);
    x.SetShowCellBreak(cellBreak);
    x.SetMinWidth(40);
    // Months m10 to m49 give 40 columns under the single year Y, each at least 40 wide, and the
    // judge is told whether cell breaks were on or off.
    const std::string out = build(x,
                                  "  for s := 10 to 49 do Cross1.AddValue(['r'], ['Y', 'm' + IntToStr(s)], [s]);\r\n",
                                  cellBreak ? "cut-on" : "cut-off");
    judge({out, "cut", cellBreak ? "on" : "off"});
  }
}

}  // namespace
}  // namespace qpx
