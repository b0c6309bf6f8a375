#pragma once
// Generated table templates and helpers that run qpx on them and read the results back through
// outside tools (python's csv module, pdftotext, the prepared-report dumper).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/QpxRun.h"

namespace qpx::tabletest {

inline std::string Esc(const std::string& s) {
  std::string o;
  for (char c : s) {
    switch (c) {
      case '&': o += "&amp;"; break;
      case '<': o += "&lt;"; break;
      case '>': o += "&gt;"; break;
      case '"': o += "&quot;"; break;
      case '\n': o += "&#10;"; break;
      case '\r': o += "&#13;"; break;
      default: o += c;
    }
  }
  return o;
}

inline std::string CellText(int row, int col) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "R%04d-C%d", row, col);
  return buf;
}

struct TableSpec {
  int rows = 0, cols = 0;
  double rowHeight = 20, colWidth = 100;
  // Text of the cell at (row, column), both from 1.
  std::function<std::string(int, int)> text = CellText;
  // More attributes of a cell, a row, the table.
  std::function<std::string(int, int)> cellAttrs;
  std::function<std::string(int)> rowAttrs;
  std::string tableAttrs;
  std::string columnAttrs;
  // The free height of a page (margins 0), and what stands above the table on the title band.
  double pageHeight = 400;
  double tableTop = 0;
  std::string script;       // PascalScript of the report
  std::string pageHeader;   // a page header band of that height when not empty
};

inline std::string TableXml(const TableSpec& s, const std::string& name = "Table1") {
  std::ostringstream x;
  x << "<TqpxTableObject Name=\"" << name << "\" Left=\"0\" Top=\"" << s.tableTop << "\" " << s.tableAttrs << ">\n";
  for (int c = 1; c <= s.cols; ++c)
    x << "  <TqpxTableColumn Name=\"" << name << "Col" << c << "\" Width=\"" << s.colWidth << "\" " << s.columnAttrs
      << "/>\n";
  for (int r = 1; r <= s.rows; ++r) {
    x << "  <TqpxTableRow Name=\"" << name << "Row" << r << "\" Height=\"" << s.rowHeight << "\" "
      << (s.rowAttrs ? s.rowAttrs(r) : "") << ">\n";
    for (int c = 1; c <= s.cols; ++c)
      x << "    <TqpxTableCell Name=\"" << name << "C" << r << "x" << c << "\" Text=\"" << Esc(s.text ? s.text(r, c) : "")
        << "\" " << (s.cellAttrs ? s.cellAttrs(r, c) : "") << "/>\n";
    x << "  </TqpxTableRow>\n";
  }
  x << "</TqpxTableObject>\n";
  return x.str();
}

inline std::string ReportXml(const TableSpec& s, const std::string& bandContent) {
  std::ostringstream x;
  // Paper in millimetres that gives exactly the free height asked for.
  const double mm = s.pageHeight / 3.77953;
  x << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TqpxReport ScriptLanguage=\"PascalScript\"";
  if (!s.script.empty()) x << " ScriptText.Text=\"" << Esc(s.script) << "\"";
  x << ">\n<TqpxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"" << std::to_string(mm)
    << "\" PaperSize=\"256\" LeftMargin=\"0\" TopMargin=\"0\" RightMargin=\"0\" BottomMargin=\"0\" "
       "TitleBeforeHeader=\"False\">\n";
  if (!s.pageHeader.empty())
    x << "<TqpxPageHeader Name=\"PageHeader1\" Top=\"0\" Width=\"790\" Height=\"" << s.pageHeader
      << "\"><TqpxMemoView Name=\"HeaderText\" Left=\"400\" Top=\"0\" Width=\"100\" Height=\"18\" "
         "Text=\"page head\"/></TqpxPageHeader>\n";
  // A data band of one row: it may split (a title is shown as part of a page's start and may not).
  x << "<TqpxMasterData Name=\"Data1\" Top=\"0\" Width=\"790\" Height=\"40\" RowCount=\"1\" AllowSplit=\"True\" "
       "Stretched=\"True\">\n"
    << bandContent << "</TqpxMasterData>\n</TqpxReportPage>\n</TqpxReport>\n";
  return x.str();
}

inline std::string ReportXml(const TableSpec& s) { return ReportXml(s, TableXml(s)); }

inline std::filesystem::path TempFolder(const std::string& name) {
  std::string pattern = (std::filesystem::temp_directory_path() / ("qpx-table-" + name + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

inline void WriteFile(const std::filesystem::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary);
  f << text;
}

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

// Every non-empty field of a CSV file as python's csv module reads it, one a line, in file order.
inline std::vector<std::string> CsvFields(const std::filesystem::path& csv) {
  const char* prog =
      "import csv,sys\n"
      "with open(sys.argv[1], newline='', encoding='utf-8', errors='replace') as f:\n"
      "    for row in csv.reader(f, delimiter=','):\n"
      "        for v in row:\n"
      "            v = v.strip()\n"
      "            if v: print(v)\n";
  auto r = test::RunProgram("/usr/bin/python3", {"-c", prog, csv.string()});
  EXPECT_EQ(r.exitCode, 0) << r.Output();
  return Lines(r.out);
}

// The words of a PDF's text as pdftotext reads them, page by page.
inline std::vector<std::string> PdfPages(const std::filesystem::path& pdf) {
  auto r = test::RunProgram("/usr/bin/pdftotext", {"-layout", pdf.string(), "-"});
  EXPECT_EQ(r.exitCode, 0) << r.Output();
  std::vector<std::string> pages;
  std::string cur;
  for (char c : r.out) {
    if (c == '\f') {
      pages.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty() && cur.find_first_not_of(" \n") != std::string::npos) pages.push_back(cur);
  return pages;
}

// qv3dump.py's lines for a prepared report.
inline std::vector<std::string> Dump(const std::filesystem::path& qv3) {
  auto r = test::RunProgram("/usr/bin/python3", {QPX_SOURCE_DIR "/tests/tools/qv3dump.py", qv3.string()});
  EXPECT_EQ(r.exitCode, 0) << r.Output();
  return Lines(r.out);
}

// Texts matching "R\d{4}-C\d" found in `text`, in order.
inline std::vector<std::string> CellTexts(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i + 8 <= text.size(); ++i) {
    if (text[i] != 'R') continue;
    bool ok = true;
    for (int k = 1; k <= 4; ++k) ok = ok && std::isdigit(static_cast<unsigned char>(text[i + k]));
    ok = ok && text[i + 5] == '-' && text[i + 6] == 'C' && std::isdigit(static_cast<unsigned char>(text[i + 7]));
    if (ok) {
      out.push_back(text.substr(i, 8));
      i += 7;
    }
  }
  return out;
}

inline std::vector<std::string> ExpectedTexts(int rows, int cols, int firstRow = 1) {
  std::vector<std::string> v;
  for (int r = firstRow; r < firstRow + rows; ++r)
    for (int c = 1; c <= cols; ++c) v.push_back(CellText(r, c));
  return v;
}

}  // namespace qpx::tabletest
