// The table object samples: a plain table with merged cells, automatic sizes, a table split over
// pages with a repeated header, and a table the script builds.
#include <string>

#include "DemoTemplates.h"
#include "addins/table/TableObject.h"
#include "core/Component.h"
#include "core/pages/Page.h"
#include "core/report/Report.h"

namespace qpx::demo {

namespace {

// Width of the title band, heading and data band: the 190 mm between A4's 10 mm margins, in report
// units.
constexpr int kWidth = 718;

// A 210 x 297 mm page with 10 mm margins, always named Page1, since each sample here has one page.
TqpxReportPage* A4(TqpxReport& r) {
  auto* page = TqpxComponent::Create<TqpxReportPage>(&r);
  page->SetName("Page1");
  page->SetPaperWidth(210);
  page->SetPaperHeight(297);
  page->SetLeftMargin(10);
  page->SetRightMargin(10);
  page->SetTopMargin(10);
  page->SetBottomMargin(10);
  return page;
}

// A 26-high, bold, 14-point heading across the full width.
TqpxMemoView* Heading(TqpxBand* band, const std::string& text) {
  auto* m = TqpxComponent::Create<TqpxMemoView>(band);
  m->SetName("Heading");
  m->SetBounds(0, 0, kWidth, 26);
  m->Font().SetSize(14);
  m->Font().SetStyle(TqpxFontStyles{fsBold});
  m->SetText(text);
  return m;
}

// A data band of one row below a title: it may split across pages and stretches with the table.
TqpxBand* TableBand(TqpxReportPage* page, const std::string& title) {
  // The 34-high title band holds the heading; the data band starts below it at 60.
  auto* head = TqpxComponent::Create<TqpxReportTitle>(page);
  head->SetName("ReportTitle1");
  head->SetBounds(0, 0, kWidth, 34);
  Heading(head, title);
  auto* band = TqpxComponent::Create<TqpxMasterData>(page);
  band->SetName("MasterData1");
  band->SetBounds(0, 60, kWidth, 40);
  // One row and no dataset, so the band and its table print once.
  band->SetRowCount(1);
  // AllowSplit lets the band break between pages, which the 151-row table needs; Stretched lets it
  // grow to the table's height.
  band->AllowSplit = true;
  band->Stretched = true;
  return band;
}

// Sets the counts, then gives every column the same width, and UpdateBounds makes the table's size
// follow. Callers run UpdateBounds again after changing spans and text.
TqpxTableObject* NewTable(TqpxBand* band, int cols, int rows, long double width) {
  auto* t = TqpxComponent::Create<TqpxTableObject>(band);
  t->SetName("Table1");
  t->SetLeft(0);
  t->SetTop(0);
  t->SetColumnCount(cols);
  t->SetRowCount(rows);
  for (int x = 0; x < cols; ++x) t->GetColumn(x)->SetWidth(width);
  t->UpdateBounds();
  return t;
}

// Copies a background colour into the cell's fill and makes its font bold; used on header rows.
void Shade(TqpxTableCell* c, Color color) {
  TqpxBrushFill fill;
  fill.SetBackColor(color);
  c->SetFill(fill);
  c->Font().SetStyle(TqpxFontStyles{fsBold});
}

void Describe(TqpxReport& r, const std::string& title, const std::string& text) {
  r.ReportOptions().Name = title;
  r.ReportOptions().Description.SetText(text);
}

void PlainTable(TqpxReport& r) {
  Describe(r, "Table object",
           "The table object: a grid of text cells with merged cells, a shaded header and expressions in cells.");
  TqpxBand* band = TableBand(A4(r), "Table object");
  // Four columns of 170 (680 of the 718) by six rows: row 0 is the header, rows 1-4 the body, row
  // 5 the footnote. GetCell takes the column first, then the row.
  TqpxTableObject* t = NewTable(band, 4, 6, 170);
  const char* head[] = {"Product", "Quarter", "Units", "Note"};
  for (int x = 0; x < 4; ++x) {
    t->GetCell(x, 0)->SetText(head[x]);
    Shade(t->GetCell(x, 0), RGBColor(200, 215, 240));
  }
  // Body text for columns 0-2 of rows 1-4. The empty product names in rows 2 and 4 fall under the
  // spans of the cells above them.
  const char* rows[][3] = {{"Quill", "Q1", "120"}, {"", "Q2", "135"}, {"Inkwell", "Q1", "64"}, {"", "Q2", "71"}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 3; ++x) t->GetCell(x, y + 1)->SetText(rows[y][x]);
  // Each product spans its two quarters; the note spans the whole body.
  t->GetCell(0, 1)->SetRowSpan(2);
  t->GetCell(0, 3)->SetRowSpan(2);
  // The note column's cell in row 1 covers rows 1 to 4.
  t->GetCell(3, 1)->SetRowSpan(4);
  t->GetCell(3, 1)->SetText("Merged over four rows");
  t->GetCell(0, 5)->SetColSpan(4);
  t->GetCell(0, 5)->SetText("Cell [TableRow]/[TableColumn] spans the last row");
  t->UpdateBounds();
}

void AutoSizeTable(TqpxReport& r) {
  Describe(r, "Table object AutoSize",
           "Columns and rows that size themselves to their text: the widest text sets a column's width up to "
           "its MaxWidth, wrapped text sets a row's height, and a rotated cell widens its column.");
  TqpxBand* band = TableBand(A4(r), "Table object AutoSize");
  // Columns start at 100 and grow with their text up to MaxWidth 300; every row sizes itself to
  // wrapped text.
  TqpxTableObject* t = NewTable(band, 3, 5, 100);
  for (int x = 0; x < 3; ++x) {
    t->GetColumn(x)->SetAutoSize(true);
    t->GetColumn(x)->SetMaxWidth(300);
  }
  for (int y = 0; y < 5; ++y) t->GetRow(y)->SetAutoSize(true);
  const char* texts[] = {"Short", "A somewhat longer text", "Up",
                         "Wrapped text that needs several lines in a column that stops growing at its limit",
                         "12", "Centred", "One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine"};
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 3; ++x) t->GetCell(x, y)->SetText(texts[y * 3 + x]);
  t->GetCell(2, 0)->SetRotation(90);
  // Replaces "Up", which the loop put in column 2 of row 0.
  t->GetCell(2, 0)->SetText("Rotated");
  t->GetCell(1, 1)->SetHAlign(haCenter);
  t->UpdateBounds();
}

void SplitTable(TqpxReport& r) {
  Describe(r, "Table object split",
           "A table of 150 rows split between whole rows over several pages; its first row is repeated as a "
           "header on every page, and a cell merged over rows continues on the next page.");
  TqpxBand* band = TableBand(A4(r), "Table object split");
  // 151 rows: the header row plus body rows 1 to 150.
  TqpxTableObject* t = NewTable(band, 4, 151, 170);
  t->SetHeaderRows(1);
  const char* head[] = {"Row", "Column 2", "Column 3", "Column 4"};
  for (int x = 0; x < 4; ++x) {
    t->GetCell(x, 0)->SetText(head[x]);
    Shade(t->GetCell(x, 0), RGBColor(220, 220, 220));
  }
  for (int y = 1; y <= 150; ++y) {
    t->GetCell(0, y)->SetText("[TableRow]");
    for (int x = 1; x < 4; ++x) t->GetCell(x, y)->SetText("Cell [TableRow]/[TableColumn]");
  }
  // Crosses the first page break.
  t->GetCell(3, 45)->SetRowSpan(10);
  // Rows 45 to 54 of the last column form one cell.
  t->GetCell(3, 45)->SetText("Merged over ten rows");
  t->UpdateBounds();
}

void TableFromCode(TqpxReport& r) {
  Describe(r, "Table from code",
           "The script builds the table before the run: it sets the counts, the column widths and every "
           "cell's text, then merges the title row.");
  TqpxBand* band = TableBand(A4(r), "Table from code");
  // The table is created with no counts or widths and without UpdateBounds; the script sets them
  // all at run time.
  auto* t = TqpxComponent::Create<TqpxTableObject>(band);
  t->SetName("Table1");
  // Six columns of 110 (660 wide). Row 0 is joined across all six for the title, and rows 1-11
  // hold y x (x + 1); row 3, column 1 reads "3 x 2 = 6".
  r.ScriptText().SetText(
      "var x, y: Integer;\r\n"
      "begin\r\n"
      "  Table1.ColumnCount := 6;\r\n"
      "  Table1.RowCount := 12;\r\n"
      "  for x := 0 to 5 do\r\n"
      "    Table1.GetColumn(x).Width := 110;\r\n"
      "  Table1.GetCell(0, 0).Text := 'Multiplication table built by the script';\r\n"
      "  Table1.JoinSelection(0, 0, 5, 0);\r\n"
      "  for y := 1 to 11 do\r\n"
      "    for x := 0 to 5 do\r\n"
      "      Table1.GetCell(x, y).Text := IntToStr(y) + ' x ' + IntToStr(x + 1) + ' = ' + IntToStr(y * (x + 1));\r\n"
      "end.");
}

}  // namespace

TemplateMaker TableSample(int number) {
  switch (number) {
    case 134: return PlainTable;
    case 138: return AutoSizeTable;
    case 139: return SplitTable;
    // Only 134, 138 and 139 have their own maker; every other number, 141 included, gets the
    // script-built table.
    default: return TableFromCode;
  }
}

}  // namespace qpx::demo
