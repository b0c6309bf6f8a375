// CSV export: values, quoting and code pages, judged by Python's csv module and by LibreOffice.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "ExportFixture.h"
#include "support/QpxRun.h"

namespace qpx {
namespace {

namespace fs = std::filesystem;
using Records = std::vector<std::vector<std::string>>;

std::string Json(const Records& records) {
  std::string s = "[";
  for (std::size_t r = 0; r < records.size(); ++r) {
    // The first record opens with "[" and each later one with ",[", so the list never starts with
    // a comma.
    s += r ? ",[" : "[";
    for (std::size_t f = 0; f < records[r].size(); ++f) {
      if (f) s += ",";
      s += '"';
      // The bytes are read as unsigned char so that UTF-8 lead and trail bytes count as 128 or
      // more. That sends them to the raw branch rather than the control-character branch.
      for (unsigned char c : records[r][f]) {
        if (c == '"' || c == '\\') {
          s += '\\';
          s += static_cast<char>(c);
        } else if (c < 32) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          s += buf;
        } else {
          s += static_cast<char>(c);
        }
      }
      s += '"';
    }
    s += "]";
  }
  return s + "]";
}

// One export scenario: the texts on each page, the records a CSV reader should get back, and the
// exporter settings. By default it uses a comma, UTF-8, no BOM, no formula guard and no forced
// quotes. noSysSymbols is true by default, which joins line breaks inside a value into a blank, as
// "multi-line joined" expects.
struct CsvCase {
  std::string name;
  std::vector<test::PageTexts> pages;
  Records expected;
  std::string separator = ",";
  bool utf8 = true, oem = false, bom = false, guard = false, forcedQuotes = false, noSysSymbols = true;

  // The OEM flag wins over utf8. The result is the codec name given to the Python checker: cp437,
  // utf-8 or cp1252.
  std::string Encoding() const { return oem ? "cp437" : utf8 ? "utf-8" : "cp1252"; }
};

// Three columns of 100 units, rows of 20.
test::Text At(const std::string& text, int col, int row, int cols = 1) { return {text, col * 100.0L, row * 20.0L, cols * 100.0L, 20}; }

// Shared by the Python and LibreOffice tests. In the code-page cases, characters the page lacks
// are expected back as "?".
std::vector<CsvCase> Cases() {
  std::vector<CsvCase> c;
  c.push_back({"plain", {{At("A", 0, 0), At("B", 1, 0), At("C", 2, 0), At("1", 0, 1), At("2", 1, 1), At("3", 2, 1)}},
               {{"A", "B", "C"}, {"1", "2", "3"}}});
  {
    CsvCase k{"semicolon", {{At("A", 0, 0), At("B; C", 1, 0)}}, {{"A", "B; C"}}};
    k.separator = ";";
    c.push_back(k);
  }
  {
    CsvCase k{"pipe", {{At("x|y", 0, 0), At("z", 1, 0)}}, {{"x|y", "z"}}};
    k.separator = "|";
    c.push_back(k);
  }
  c.push_back({"quotes", {{At("say \"hi\"", 0, 0), At("plain", 1, 0), At("\"", 2, 0)}}, {{"say \"hi\"", "plain", "\""}}});
  {
    // With noSysSymbols off, the text's line break is expected back as CRLF inside a single quoted
    // field.
    CsvCase k{"multi-line kept", {{At("line1\nline2", 0, 0), At("next", 1, 0)}}, {{"line1\r\nline2", "next"}}};
    k.noSysSymbols = false;
    c.push_back(k);
  }
  c.push_back({"multi-line joined", {{At("line1\nline2", 0, 0), At("next", 1, 0)}}, {{"line1 line2", "next"}}});
  c.push_back({"empty value", {{At("A", 0, 0), At("", 1, 0), At("C", 2, 0)}}, {{"A", "", "C"}}});
  // The first text spans two columns, so the record gets an empty field for the second column.
  c.push_back({"merged cell",
               {{At("wide", 0, 0, 2), At("C", 2, 0), At("1", 0, 1), At("2", 1, 1), At("3", 2, 1)}},
               {{"wide", "", "C"}, {"1", "2", "3"}}});
  // Rows 0 and 3 leave a gap, and the expected records hold exactly one empty record between them.
  c.push_back({"gap row", {{At("A", 0, 0), At("B", 1, 0), At("C", 0, 3), At("D", 1, 3)}}, {{"A", "B"}, {}, {"C", "D"}}});
  c.push_back({"missing cell", {{At("A", 0, 0), At("B", 1, 0), At("D", 1, 1)}}, {{"A", "B"}, {"", "D"}}});
  c.push_back({"non-ASCII", {{At("Grüße", 0, 0), At("日本", 1, 0), At("€5", 2, 0)}}, {{"Grüße", "日本", "€5"}}});
  {
    CsvCase k{"code page 1252", {{At("Grüße", 0, 0), At("日本", 1, 0), At("€5", 2, 0)}}, {{"Grüße", "??", "€5"}}};
    k.utf8 = false;
    c.push_back(k);
  }
  {
    CsvCase k{"code page 437", {{At("Grüße", 0, 0), At("€5", 1, 0)}}, {{"Grüße", "?5"}}};
    k.oem = true;
    c.push_back(k);
  }
  {
    CsvCase k{"byte order mark", {{At("Grüße", 0, 0), At("x", 1, 0)}}, {{"Grüße", "x"}}};
    k.bom = true;
    c.push_back(k);
  }
  {
    // With the guard on, values starting with =, @ or a "-" that is not a number get a leading
    // apostrophe. Numbers such as -5 and +1.5e3 are left as they are.
    CsvCase k{"formula guard",
              {{At("=1+2", 0, 0), At("-5", 1, 0), At("@cmd", 2, 0), At("+1.5e3", 0, 1), At("-x", 1, 1), At("ok", 2, 1)}},
              {{"'=1+2", "-5", "'@cmd"}, {"+1.5e3", "'-x", "ok"}}};
    k.guard = true;
    c.push_back(k);
  }
  c.push_back({"no formula guard", {{At("=1+2", 0, 0), At("@cmd", 1, 0)}}, {{"=1+2", "@cmd"}}});
  {
    CsvCase k{"forced quotes", {{At("a", 0, 0), At("b,c", 1, 0), At("", 2, 0)}}, {{"a", "b,c", ""}}};
    k.forcedQuotes = true;
    c.push_back(k);
  }
  // A long text in a narrow cell: the value is the text, not the lines it wraps into.
  c.push_back({"words not glued", {{{"alpha beta gamma delta epsilon", 0, 0, 40, 60}, {"x", 40, 0, 60, 20}}},
               {{"alpha beta gamma delta epsilon", "x"}, {"", ""}}});
  return c;
}

// Configures the exporter from the case and writes dir/<name with blanks as dashes>.csv. Each
// report error is recorded as a failure for that case. The path is returned even when the export
// failed.
fs::path Export(const CsvCase& k, const fs::path& dir) {
  test::PreparedReport r(k.pages);
  TqpxCSVExport csv;
  csv.SetShowDialog(false);
  csv.SetSeparator(k.separator);
  csv.SetUTF8(k.utf8);
  csv.SetOEMCodepage(k.oem);
  csv.SetWriteBOM(k.bom);
  csv.SetFormulaGuard(k.guard);
  csv.SetForcedQuotes(k.forcedQuotes);
  csv.SetNoSysSymbols(k.noSysSymbols);
  std::string file = k.name;
  for (char& ch : file)
    if (ch == ' ') ch = '-';
  const fs::path out = dir / (file + ".csv");
  csv.SetFileName(out.string());
  // EXPECT rather than ASSERT, so that one failing case does not stop the loop over the rest.
  EXPECT_TRUE(r.report.Export(csv)) << k.name;
  for (const auto& e : r.report.Errors()) ADD_FAILURE() << k.name << ": " << e;
  return out;
}

bool InCI() { return std::getenv("CI") != nullptr; }

// For each case, the expected records go to a .json file beside the CSV. Then csv_records.py gets
// the CSV, its encoding, the separator, the JSON and the BOM flag. A nonzero exit fails the case
// and prints the file.
TEST(CSVExport, PythonReadsEveryCaseStrictly) {
  const fs::path dir = test::TempDir("csv-python");
  for (const CsvCase& k : Cases()) {
    const fs::path out = Export(k, dir);
    const fs::path expected = dir / (out.stem().string() + ".json");
    std::ofstream(expected, std::ios::binary) << Json(k.expected);
    auto res = test::RunProgram("/usr/bin/python3",
                                {test::TestData("export/csv_records.py"), out.string(), k.Encoding(), k.separator,
                                 expected.string(), k.bom ? "bom" : "nobom"});
    EXPECT_EQ(res.exitCode, 0) << k.name << ":\n" << res.Output() << "\nfile:\n" << test::ReadAll(out);
  }
  fs::remove_all(dir);
}

TEST(CSVExport, LibreOfficeGivesTheSameRecords) {
  // Looks for soffice through the shell. When it is missing, the test fails under CI and is
  // skipped otherwise.
  const bool have = std::system("command -v soffice > /dev/null 2>&1") == 0;
  if (!have) {
    if (InCI()) FAIL() << "soffice (libreoffice-calc-nogui) is missing";
    GTEST_SKIP() << "soffice is not installed";
  }
  const fs::path dir = test::TempDir("csv-office");
  std::vector<std::string> args{test::TestData("export/lo_roundtrip.py"), (dir / "work").string()};
  // Only comma-separated UTF-8 files are passed, since the script is given no separator or
  // encoding.
  for (const CsvCase& k : Cases())
    if (k.separator == "," && k.utf8 && !k.oem) args.push_back(Export(k, dir).string());
  test::RunOptions options;
  // HOME points into the temporary folder, so the office program keeps its profile there and not
  // in the user's home.
  options.timeoutSeconds = 500;
  options.env.push_back({"HOME", (dir / "home").string()});
  auto res = test::RunProgram("/usr/bin/python3", args, options);
  EXPECT_EQ(res.exitCode, 0) << res.Output();
  fs::remove_all(dir);
}

TEST(CSVExport, ExactBytes) {
  struct Case {
    const char* name;
    std::string separator;
    test::PageTexts texts;
    std::string expected;
  };
  const std::vector<Case> cases{
      // The Part's own example: the last separator is not written, the quoted value keeps its blank.
      {"semicolon", ";", {At("A", 0, 0), At("B; C", 1, 0)}, "A;\"B; C\"\r\n"},
      // A separator of several characters is written whole between every two fields.
      {"long separator", ";;", {At("A", 0, 0, 2), At("C", 2, 0), At("1", 0, 1), At("2", 1, 1), At("3", 2, 1)},
       "A;;;;C\r\n1;;2;;3\r\n"},
      {"multi-byte separator", "§", {At("a", 0, 0), At("b", 1, 0)}, "a§b\r\n"},
      {"single empty field", ",", {At("", 0, 0)}, "\"\"\r\n"},
  };
  const fs::path dir = test::TempDir("csv-bytes");
  for (const Case& c : cases) {
    // All settings other than the separator keep the CsvCase defaults.
    CsvCase k{c.name, {c.texts}, {}};
    k.separator = c.separator;
    EXPECT_EQ(test::ReadAll(Export(k, dir)), c.expected) << c.name;
  }
  fs::remove_all(dir);
}

// With defaults, a value holding the separator is quoted and inner quotes are doubled. Tabs are
// dropped, and line breaks become one blank with trailing ones removed, so "two\r\nlines\r\n"
// gives "two lines". An empty value stays empty.
TEST(CSVExport, FormatValue) {
  TqpxCSVExport csv;
  struct Case {
    const char* in;
    const char* out;
  };
  for (Case c : {Case{"plain", "plain"}, Case{"a,b", "\"a,b\""}, Case{"q\"q", "\"q\"\"q\""}, Case{"", ""},
                 Case{"tab\there", "tabhere"}, Case{"two\r\nlines\r\n", "two lines"}}) {
    EXPECT_EQ(csv.FormatValue(c.in), c.out) << c.in;
  }
  // Once line breaks are kept, the value holding one is quoted whole.
  csv.SetNoSysSymbols(false);
  EXPECT_EQ(csv.FormatValue("two\r\nlines"), "\"two\r\nlines\"");
  // A guarded value gets an apostrophe and is then quoted. "-12.5" parses as a number and is
  // untouched, while "-inf" is guarded.
  csv.SetFormulaGuard(true);
  for (Case c : {Case{"=SUM(A1)", "\"'=SUM(A1)\""}, Case{"-12.5", "-12.5"}, Case{"\tx", "\"'\tx\""},
                 Case{"-inf", "\"'-inf\""}}) {
    EXPECT_EQ(csv.FormatValue(c.in), c.out) << c.in;
  }
}

// With neither a file name nor a stream set, Export returns false and the first error says "no
// file name".
TEST(CSVExport, StartWithoutAnOutputFails) {
  test::PreparedReport r({{At("A", 0, 0)}});
  TqpxCSVExport csv;
  csv.SetShowDialog(false);
  EXPECT_FALSE(r.report.Export(csv));
  ASSERT_FALSE(r.report.Errors().empty());
  EXPECT_NE(r.report.Errors().front().find("no file name"), std::string::npos);
}

// The stream receives both pages' records one after another, each record ending in CRLF.
TEST(CSVExport, WritesToAGivenStream) {
  test::PreparedReport r({{At("A", 0, 0), At("B", 1, 0)}, {At("C", 0, 0)}});
  TqpxCSVExport csv;
  csv.SetShowDialog(false);
  MemoryStream out;
  csv.SetStream(&out);
  ASSERT_TRUE(r.report.Export(csv));
  EXPECT_EQ(out.Data(), "A,B\r\nC\r\n");
}

}  // namespace
}  // namespace qpx
