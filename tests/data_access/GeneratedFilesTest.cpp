// The generated demo databases, judged from outside (the sqlite3 program and regeneration), and the
// qpx data command that reads them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "demodata/DataFolder.h"
#include "support/QpxRun.h"

namespace {

namespace fs = std::filesystem;

// Exit status and the merged standard output and error of a finished program, as Capture hands
// them back.
struct Output {
  int status;
  std::string text;
};

// Runs a program (no shell) and collects its standard output and error together.
Output Capture(const std::string& program, const std::vector<std::string>& args) {
  qpx::test::RunResult r = qpx::test::RunProgram(program, args);
  return {r.exitCode, r.Output()};
}

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string, so the
// size check in the regeneration test fails instead of the run stopping.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// getline drops the empty piece after a final separator, so "a\nb\n" gives two parts while
// "a\n\nb" gives three, and an empty string gives none.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream ss(s);
  std::string part;
  while (std::getline(ss, part, sep)) out.push_back(part);
  return out;
}

fs::path DemoDb() { return fs::path(qpx::FindDataFolder()) / "demo.db"; }
fs::path NorthwindDb() { return fs::path(qpx::FindDataFolder()) / "northwind.db"; }

// Runs sqlite3 in read-only mode so the checks cannot alter the build's files; on a nonzero exit
// the query and output are reported, yet the text is still returned so the caller's comparison
// fails too.
std::string Sqlite3(const fs::path& db, const std::string& sql) {
  Output o = Capture("/usr/bin/sqlite3", {"-readonly", db.string(), sql});
  EXPECT_EQ(o.status, 0) << sql << "\n" << o.text;
  return o.text;
}

// Judges the files with the sqlite3 program rather than the project's own reader: integrity, the
// exact table and view names, row counts, order totals, references, nulls, non-ASCII text and
// picture headers.
TEST(DemoDbFiles, Sqlite3JudgesTheFiles) {
  EXPECT_EQ(Sqlite3(DemoDb(), "PRAGMA integrity_check;"), "ok\n");
  EXPECT_EQ(Sqlite3(NorthwindDb(), "PRAGMA integrity_check;"), "ok\n");
  // Names come back on one line, sorted by the default binary collation, which puts upper-case
  // names before lower-case ones.
  EXPECT_EQ(Sqlite3(DemoDb(), "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE type='table' ORDER BY name);"),
            "CUSTOMER ITEMS ORDERS PARTS biolife country crosstest nacities narivers nastates\n");
  EXPECT_EQ(Sqlite3(NorthwindDb(), "SELECT group_concat(type || ':' || name, ',') FROM (SELECT type, name FROM "
                                   "sqlite_master WHERE type IN ('table', 'view') ORDER BY name);"),
            "table:Order Details,view:Order Details Extended,table:Orders,table:Products\n");
  // Expected counts are kept as text because sqlite3 prints each result as a line.
  struct Count {
    const char* table;
    const char* rows;
  } counts[] = {{"CUSTOMER", "55"}, {"ORDERS", "200"}, {"ITEMS", "1000"}, {"PARTS", "50"}, {"biolife", "28"}, {"country", "20"}};
  for (const Count& c : counts)
    EXPECT_EQ(Sqlite3(DemoDb(), std::string("SELECT count(*) FROM \"") + c.table + "\";"), std::string(c.rows) + "\n") << c.table;
  // Every order's total is the sum of its items, to the cent.
  EXPECT_EQ(Sqlite3(DemoDb(),
                    "SELECT count(*) FROM ORDERS o WHERE abs(o.ItemsTotal - (SELECT sum(i.Qty * p.ListPrice * (100 - i.Discount) / 100) "
                    "FROM ITEMS i JOIN PARTS p ON p.PartNo = i.PartNo WHERE i.OrderNo = o.OrderNo)) > 0.0051;"),
            "0\n");
  // Every item points at an order and a part; every order at a customer.
  EXPECT_EQ(Sqlite3(DemoDb(), "SELECT count(*) FROM ITEMS i LEFT JOIN PARTS p USING (PartNo) LEFT JOIN ORDERS o USING (OrderNo) "
                              "WHERE p.PartNo IS NULL OR o.OrderNo IS NULL;"),
            "0\n");
  // Counts orders whose CustNo finds no customer.
  EXPECT_EQ(Sqlite3(DemoDb(), "SELECT count(*) FROM ORDERS o LEFT JOIN CUSTOMER c USING (CustNo) WHERE c.CustNo IS NULL;"), "0\n");
  // Some nulls, some text beyond ASCII, and real PNG pictures.
  EXPECT_NE(Sqlite3(DemoDb(), "SELECT count(*) FROM CUSTOMER WHERE FAX IS NULL;"), "0\n");
  EXPECT_NE(Sqlite3(DemoDb(), "SELECT count(*) FROM ORDERS WHERE ShipDate IS NULL;"), "0\n");
  EXPECT_EQ(Sqlite3(DemoDb(), "SELECT Company FROM CUSTOMER WHERE City = 'Ærøskøbing';"), "Dykkercenter Ærø\n");
  // Compares the hex of each Graphic's first eight bytes; the expected 28 is the whole biolife
  // table as counted above.
  EXPECT_EQ(Sqlite3(DemoDb(), "SELECT count(*) FROM biolife WHERE hex(substr(Graphic, 1, 8)) = '89504E470D0A1A0A';"), "28\n");
  // The view must give exactly one row per order detail; the comparison prints 1 when both counts
  // agree.
  EXPECT_EQ(Sqlite3(NorthwindDb(), "SELECT count(*) = (SELECT count(*) FROM \"Order Details\") FROM \"Order Details Extended\";"), "1\n");
}

// Runs the generator twice into separate folders and requires byte-identical files, equal also to
// the data folder's copies, so generation has no run-dependent content.
TEST(DemoDbFiles, RegeneratingGivesIdenticalBytes) {
  fs::path base = fs::temp_directory_path() / ("qpx-regen-" + std::to_string(::getpid()));
  // Clears leftovers of an earlier run that had the same process id.
  fs::remove_all(base);
  for (const char* sub : {"a", "b"}) {
    // QPX_DEMODB_GEN is a macro naming the generator program; its only argument is the output
    // folder.
    Output o = Capture(QPX_DEMODB_GEN, {(base / sub).string()});
    ASSERT_EQ(o.status, 0) << o.text;
  }
  for (const char* file : {"demo.db", "northwind.db"}) {
    std::string a = ReadAll(base / "a" / file), b = ReadAll(base / "b" / file);
    // Stops two equally empty or truncated files from passing the equality checks below.
    EXPECT_GT(a.size(), 10000u) << file;
    EXPECT_TRUE(a == b) << file << " differs between two runs";
    EXPECT_TRUE(a == ReadAll(fs::path(qpx::FindDataFolder()) / file)) << file << " differs from the build's copy";
    // No ".part" file may be left behind; only folder a is checked.
    EXPECT_FALSE(fs::exists(base / "a" / (std::string(file) + ".part")));
  }
  fs::remove_all(base);
}

// Takes the arguments by value so "data" can be put in front; every call runs the qpx data
// command.
Output Qpx(std::vector<std::string> args) {
  args.insert(args.begin(), "data");
  return Capture(qpx::test::QpxPath(), args);
}

// With no dataset named, the command lists each dataset on an unindented line that starts with its
// name, followed by indented field lines; the first word of each unindented line is kept.
TEST(QpxData, ListsTheFifteenDatasetsWithAliases) {
  Output o = Qpx({});
  ASSERT_EQ(o.status, 0) << o.text;
  std::vector<std::string> names;
  for (const std::string& line : Split(o.text, '\n'))
    if (!line.empty() && line[0] != ' ') names.push_back(line.substr(0, line.find(' ')));
  EXPECT_EQ(names, (std::vector<std::string>{"Customers", "Orders", "Items", "Parts", "Sales", "Bio", "Country", "Cross",
                                             "MapOrders", "MapOrderDetails", "MapOrders2", "MapOrderDetailsExtended",
                                             "NACities", "NARivers", "NAStates"}));
  // Field lines show "alias = field" when they differ, the type, and markers such as format,
  // lookup and calculated.
  EXPECT_NE(o.text.find("  Cust No = CustNo  Float\n"), std::string::npos);
  EXPECT_NE(o.text.find("  Discount  Float format \"#0.#%\"\n"), std::string::npos);
  EXPECT_NE(o.text.find("  Part Name = PartName  String(30) lookup\n"), std::string::npos);
  EXPECT_NE(o.text.find("  Extended Price = ExtendedPrice  Currency calculated\n"), std::string::npos);
}

TEST(QpxData, PrintsSalesWithItsFortySixAliasedColumns) {
  Output o = Qpx({"Sales", "--limit", "3"});
  ASSERT_EQ(o.status, 0) << o.text;
  std::vector<std::string> lines = Split(o.text, '\n');
  // One header line plus three rows, because Split drops the empty piece after the last newline.
  ASSERT_EQ(lines.size(), 4u) << o.text;
  std::vector<std::string> header = Split(lines[0], '\t');
  ASSERT_EQ(header.size(), 46u);
  EXPECT_EQ(header[0], "Cust No");
  // Columns without an alias appear with a qualifier such as a. or b.
  EXPECT_EQ(header[10], "a.TaxRate");
  EXPECT_EQ(header[13], "Order No");
  EXPECT_EQ(header[14], "b.CustNo");
  EXPECT_EQ(header[36], "Part No");
  EXPECT_EQ(header[45], "List Price");
  // Appending a tab and a dot makes a trailing empty cell count: a row of 46 cells whose last is
  // empty splits into 45 pieces alone, but into 47 with the suffix.
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(Split(lines[i] + "\t.", '\t').size(), 47u) << lines[i];

  Output csv = Qpx({"Items", "--format", "csv", "--limit", "2"});
  ASSERT_EQ(csv.status, 0) << csv.text;
  // CSV lines end in carriage return and line feed; only the header up to the first one is
  // compared.
  EXPECT_EQ(csv.text.substr(0, csv.text.find("\r\n")), "Order No,Item No,Part No,Part Name,Qty,Price,Discount,Total,Extended Price");
}

// Each case checks the exit status (1 for a failing request, 2 for a bad option value), a fragment
// of the message, and that the connection string's password never reaches the output.
TEST(QpxData, BadRequestsFail) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{"NoSuchDataset"}, 1, "no dataset named 'NoSuchDataset'"},
      {{"Sales", "--limit", "many"}, 2, "--limit"},
      {{"Sales", "--format", "xml"}, 2, "unknown format"},
      {{"--db", "sqlite:/nonexistent/x.db"}, 1, "Database file not found"},
      {{"--db", "postgresql://u:hunter2@/x?host=/nonexistent&connect_timeout=2"}, 1, "u:****@"},
  };
  for (const Case& c : cases) {
    Output o = Qpx(c.args);
    EXPECT_EQ(o.status, c.status) << testing::PrintToString(c.args) << "\n" << o.text;
    EXPECT_NE(o.text.find(c.says), std::string::npos) << testing::PrintToString(c.args) << "\n" << o.text;
    // Checked for every case; in the last one the password must show as asterisks instead.
    EXPECT_EQ(o.text.find("hunter2"), std::string::npos) << o.text;
  }
}

// --db points the command at any SQLite file, whose tables then serve as datasets by their own
// names.
TEST(QpxData, AnyDatabaseOffersItsTables) {
  Output o = Qpx({"--db", "sqlite:" + NorthwindDb().string(), "MapOrders", "--limit", "1"});
  ASSERT_EQ(o.status, 0) << o.text;
  EXPECT_EQ(o.text.substr(0, 8), "OrderID\t");
  fs::path other = fs::temp_directory_path() / ("qpx-other-" + std::to_string(::getpid()) + ".db");
  fs::remove(other);
  // The status is not checked here; a failed setup shows up in the checks that follow.
  Capture("/usr/bin/sqlite3", {other.string(), "CREATE TABLE t (x INTEGER, y TEXT); INSERT INTO t VALUES (1, 'tab' || char(9) || 'here');"});
  o = Qpx({"--db", "sqlite:" + other.string(), "t"});
  EXPECT_EQ(o.status, 0) << o.text;
  // A tab inside a value is written as backslash and t, so the cell stays one column in the
  // tab-separated output.
  EXPECT_EQ(o.text, "x\ty\n1\ttab\\there\n");
  fs::remove(other);
}

}  // namespace
