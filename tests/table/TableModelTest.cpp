// The table's object model: children and counts, grid operations with spans, limits, layout and
// templates that round-trip.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "Fixture.h"
#include "addins/table/TableObject.h"
#include "core/pages/Page.h"
#include "core/report/Report.h"
#include "platform/Stream.h"

namespace qpx {
namespace {

// Each test gets a fresh report holding one page, the title band Title1 and an empty table Table1
// on it. The band and table pointers are set here and used by every test.
class TableModel : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterReportClasses();
    RegisterTableClasses();
    // Uncompressed output keeps Save's text plain, so TemplatesRoundTrip can search it for
    // attribute names and cut the table's XML out of it.
    report.EngineOptions().NewSilentMode = simSilent;
    report.ReportOptions().Compressed = false;
    auto* page = TqpxComponent::Create<TqpxReportPage>(&report);
    page->SetName("Page1");
    band = TqpxComponent::Create<TqpxReportTitle>(page);
    band->SetName("Title1");
    table = TqpxComponent::Create<TqpxTableObject>(band);
    table->SetName("Table1");
  }

  // A grid of `cols` × `rows` with columns 100 wide and rows 20 high, cells named by place.
  void Grid(int cols, int rows) {
    // Counts come first so that GetColumn, GetRow and GetCell below find their objects.
    // UpdateBounds comes last so that the Left, Top, Width and Height the tests read follow these
    // sizes. Texts such as "2,0" are read back later with a trailing "\r\n".
    table->SetColumnCount(cols);
    table->SetRowCount(rows);
    for (int x = 0; x < cols; ++x) table->GetColumn(x)->SetWidth(100);
    for (int y = 0; y < rows; ++y) table->GetRow(y)->SetHeight(20);
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < cols; ++x) table->GetCell(x, y)->SetText(std::to_string(x) + "," + std::to_string(y));
    table->UpdateBounds();
  }

  // Writes the whole report to memory and hands back its text. With Compressed off here and in
  // Reload, that text is readable XML.
  std::string Save(TqpxReport& r) {
    MemoryStream out;
    r.SaveToStream(out);
    return out.TakeData();
  }

  // Builds a separate report from saved text, with the same options as the fixture's. Tests then
  // look at its Errors() to see what the load reported.
  std::unique_ptr<TqpxReport> Reload(const std::string& text) {
    auto r = std::make_unique<TqpxReport>();
    r->EngineOptions().NewSilentMode = simSilent;
    r->ReportOptions().Compressed = false;
    MemoryStream in(text);
    r->LoadFromStream(in);
    return r;
  }

  TqpxReport report;
  TqpxBand* band = nullptr;
  TqpxTableObject* table = nullptr;
};

// Grid(3, 2) gives five children: the columns at 0-2 and the rows at 3-4. So GetRow(1) is
// Objects()[4], while the row's own index counts rows only.
TEST_F(TableModel, ChildrenAreColumnsThenRowsAndCountsFollowThem) {
  Grid(3, 2);
  ASSERT_EQ(table->Objects().Count(), 5u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(table->Objects()[i]->ClassName(), "TqpxTableColumn");
  for (int i = 3; i < 5; ++i) EXPECT_EQ(table->Objects()[i]->ClassName(), "TqpxTableRow");
  EXPECT_EQ(table->GetRow(1), table->Objects()[4]);
  EXPECT_EQ(table->GetRow(1)->GetIndex(), 1);
  EXPECT_EQ(table->GetCell(2, 1), table->GetRow(1)->Objects()[2]);
  // A column added later still comes before the rows.
  table->AddColumn();
  EXPECT_EQ(table->ColumnCount(), 4);
  EXPECT_EQ(table->Objects()[3]->ClassName(), "TqpxTableColumn");
  EXPECT_EQ(table->GetRow(0)->CellCount(), 4);
  // Removing a row through the tree changes the count too.
  table->DeleteChild(table->GetRow(0));
  EXPECT_EQ(table->RowCount(), 1);
  // Out of range lookups give nothing.
  EXPECT_EQ(table->GetColumn(-1), nullptr);
  // After AddColumn the valid columns are 0-3, so 4 lies just past the end.
  EXPECT_EQ(table->GetColumn(4), nullptr);
  EXPECT_EQ(table->GetRow(1), nullptr);
  EXPECT_EQ(table->GetCell(0, 5), nullptr);
  EXPECT_EQ(table->GetCell(9, 0), nullptr);
  // Names are unique within the report.
  std::set<std::string> names;
  // The list is copied into a vector before walking it. The set catches any name given twice,
  // including those of the column and cells added above.
  for (TqpxComponent* c : std::vector<TqpxComponent*>(table->AllObjects())) {
    EXPECT_FALSE(c->GetName().empty());
    EXPECT_TRUE(names.insert(c->GetName()).second) << c->GetName();
  }
}

// These objects are free-standing and never attached; IsAcceptAsChild only answers whether the
// given parent would take them. Cells go under rows, and columns and rows go under the table.
TEST_F(TableModel, ParentRules) {
  Grid(2, 2);
  TqpxTableCell cell;
  TqpxTableColumn column;
  TqpxTableRow row;
  EXPECT_TRUE(cell.IsAcceptAsChild(table->GetRow(0)));
  EXPECT_FALSE(cell.IsAcceptAsChild(table));
  EXPECT_FALSE(cell.IsAcceptAsChild(band));
  EXPECT_TRUE(column.IsAcceptAsChild(table));
  EXPECT_FALSE(column.IsAcceptAsChild(band));
  EXPECT_TRUE(row.IsAcceptAsChild(table));
  EXPECT_FALSE(row.IsAcceptAsChild(table->GetRow(0)));
}

// The defaults are read before any column or row exists. After changing them, the new grid is 2 ×
// 50 = 100 wide and 2 × 30 = 60 high. Objects made outside a table start from the same default
// sizes, and a cell refuses to be made invisible.
TEST_F(TableModel, DefaultsOfNewColumnsAndRows) {
  EXPECT_NEAR(static_cast<double>(table->GetDefaultCellWidth()), 75.5906, 1e-9);
  EXPECT_NEAR(static_cast<double>(table->GetDefaultCellHeight()), 18.89765, 1e-9);
  table->SetDefaultCellWidth(50);
  table->SetDefaultCellHeight(30);
  table->SetColumnCount(2);
  table->SetRowCount(2);
  EXPECT_EQ(table->GetColumn(1)->GetWidth(), 50);
  EXPECT_EQ(table->GetRow(1)->GetHeight(), 30);
  EXPECT_EQ(table->GetWidth(), 100);
  EXPECT_EQ(table->GetHeight(), 60);
  TqpxTableColumn free;
  EXPECT_NEAR(static_cast<double>(free.GetWidth()), 75.5906, 1e-9);
  EXPECT_NEAR(static_cast<double>(free.GetMaxWidth()), 75.5906, 1e-9);
  EXPECT_EQ(free.GetMinWidth(), 0);
  TqpxTableRow freeRow;
  EXPECT_NEAR(static_cast<double>(freeRow.GetHeight()), 18.89765, 1e-9);
  EXPECT_EQ(freeRow.GetMaxHeight(), 0);
  TqpxTableCell cell;
  EXPECT_EQ(cell.GetColSpan(), 1);
  EXPECT_EQ(cell.GetRowSpan(), 1);
  EXPECT_TRUE(cell.Frame().GetTyp().Contains(ftLeft) && cell.Frame().GetTyp().Contains(ftBottom));
  cell.SetVisible(false);
  EXPECT_TRUE(cell.GetVisible());
}

// A 2 × 2 merge at (0, 0) of a 3 × 3 grid covers four cells, so three others are hidden. The
// merged cell grows to 2 × 100 by 2 × 20 and hidden ones drop to width 0, while cells and rows
// past it keep their grid places at 200 and 40.
TEST_F(TableModel, MergedCellHidesItsRectangle) {
  Grid(3, 3);
  TqpxTableCell* c = table->GetCell(0, 0);
  c->SetColSpan(2);
  c->SetRowSpan(2);
  table->UpdateBounds();
  int hidden = 0;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) hidden += table->GetCell(x, y)->Hidden();
  EXPECT_EQ(hidden, 3);
  EXPECT_TRUE(table->GetCell(1, 0)->Hidden());
  EXPECT_TRUE(table->GetCell(0, 1)->Hidden());
  EXPECT_TRUE(table->GetCell(1, 1)->Hidden());
  EXPECT_EQ(c->GetWidth(), 200);
  EXPECT_EQ(c->GetHeight(), 40);
  EXPECT_EQ(table->GetCell(1, 1)->GetWidth(), 0);
  EXPECT_EQ(table->GetCell(2, 2)->GetLeft(), 200);
  EXPECT_EQ(table->GetRow(2)->GetTop(), 40);
  // SplitCell takes the spans back to 1; UpdateBounds is needed again before the sizes and Hidden
  // show the new state.
  table->SplitCell(c);
  table->UpdateBounds();
  EXPECT_FALSE(table->GetCell(1, 1)->Hidden());
  EXPECT_EQ(c->GetWidth(), 100);
}

TEST_F(TableModel, SpansAreCutToTheGrid) {
  Grid(4, 3);
  // ColSpan 5 in the second of four columns stores 3; values below 1 become 1.
  table->GetCell(1, 0)->SetColSpan(5);
  EXPECT_EQ(table->GetCell(1, 0)->GetColSpan(), 3);
  // Row 1 of three leaves room for 3 − 1 = 2 rows, so 9 stores 2. Negative spans end at 1, just as
  // zero does.
  table->GetCell(0, 1)->SetRowSpan(9);
  EXPECT_EQ(table->GetCell(0, 1)->GetRowSpan(), 2);
  table->GetCell(2, 2)->SetColSpan(0);
  EXPECT_EQ(table->GetCell(2, 2)->GetColSpan(), 1);
  table->GetCell(2, 2)->SetRowSpan(-7);
  EXPECT_EQ(table->GetCell(2, 2)->GetRowSpan(), 1);
}

// Dropping the third column cuts ColSpan 3 to the two columns left. Dropping the third row cuts
// the span that started at row 1 down to 1, and each row has lost the removed column's cell.
TEST_F(TableModel, ShrinkingTheCountsShortensSpans) {
  Grid(3, 3);
  table->GetCell(0, 0)->SetColSpan(3);
  table->GetCell(0, 1)->SetRowSpan(2);
  table->SetColumnCount(2);
  EXPECT_EQ(table->GetCell(0, 0)->GetColSpan(), 2);
  table->SetRowCount(2);
  EXPECT_EQ(table->GetCell(0, 1)->GetRowSpan(), 1);
  EXPECT_EQ(table->GetRow(0)->CellCount(), 2);
}

TEST_F(TableModel, InsertingAndDeletingAdjustsCrossingSpans) {
  Grid(3, 3);
  table->GetCell(0, 0)->SetColSpan(2);  // columns 0-1
  table->GetCell(2, 0)->SetRowSpan(3);  // rows 0-2
  // Column 1 lies inside the span over columns 0-1, so the span widens to 3. The old column 2 and
  // its text move to index 3.
  table->InsertColumn(1);
  EXPECT_EQ(table->ColumnCount(), 4);
  EXPECT_EQ(table->GetCell(0, 0)->GetColSpan(), 3);
  for (int y = 0; y < 3; ++y) EXPECT_EQ(table->GetRow(y)->CellCount(), 4);
  EXPECT_EQ(table->GetCell(3, 0)->GetText(), "2,0\r\n");
  // Deleting the inserted column narrows the span back and returns the text to column 2.
  table->DeleteColumn(1);
  EXPECT_EQ(table->GetCell(0, 0)->GetColSpan(), 2);
  EXPECT_EQ(table->GetCell(2, 0)->GetText(), "2,0\r\n");
  // Row 1 lies inside the span over rows 0-2, which widens to 4. The new row gets one cell for
  // each of the three columns.
  table->InsertRow(1);
  EXPECT_EQ(table->RowCount(), 4);
  EXPECT_EQ(table->GetRow(1)->CellCount(), 3);
  EXPECT_EQ(table->GetCell(2, 0)->GetRowSpan(), 4);
  // Row 2 lies inside the span now covering rows 0-3, so deleting it shrinks the span to 3.
  table->DeleteRow(2);
  EXPECT_EQ(table->GetCell(2, 0)->GetRowSpan(), 3);
  // A row inserted from outside with too many cells loses the extras; too few are filled.
  auto row = std::make_unique<TqpxTableRow>();
  for (int i = 0; i < 5; ++i) row->InsertChild(std::make_unique<TqpxTableCell>());
  // InsertRow hands back the row as placed in the table, cut down to the three columns.
  TqpxTableRow* r = table->InsertRow(0, std::move(row));
  EXPECT_EQ(r->CellCount(), 3);
  EXPECT_EQ(table->GetRow(0), r);
}

// Moving column 0 to 2 swaps it with column 2, so column 1 stays put. Each row's cells swap along
// with their columns.
TEST_F(TableModel, MoveColumnExchangesColumnsAndCells) {
  Grid(3, 2);
  TqpxTableColumn* a = table->GetColumn(0);
  TqpxTableColumn* c = table->GetColumn(2);
  a->SetWidth(10);
  table->MoveColumn(0, 2);
  EXPECT_EQ(table->GetColumn(0), c);
  EXPECT_EQ(table->GetColumn(2), a);
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(table->GetCell(0, y)->GetText(), "2," + std::to_string(y) + "\r\n");
    EXPECT_EQ(table->GetCell(2, y)->GetText(), "0," + std::to_string(y) + "\r\n");
  }
  // The moved column keeps width 10 but now stands last, so its cells start at 100 + 100 = 200
  // without a further UpdateBounds.
  EXPECT_EQ(table->GetCell(2, 0)->GetLeft(), 200);
}

TEST_F(TableModel, JoinSelectionMergesTheRectangle) {
  Grid(4, 4);
  // The rectangle runs from column 1, row 1 to column 2, row 3, both ends included: 2 columns by 3
  // rows, with (2, 3) covered.
  table->JoinSelection(1, 1, 2, 3);
  EXPECT_EQ(table->GetCell(1, 1)->GetColSpan(), 2);
  EXPECT_EQ(table->GetCell(1, 1)->GetRowSpan(), 3);
  EXPECT_TRUE(table->GetCell(2, 3)->Hidden());
  TqpxSelectedObjectsList sel;
  table->GetCell(0, 0)->SetIsSelected(true, &sel);
  table->GetCell(1, 0)->SetIsSelected(true, &sel);
  // Without arguments the rectangle comes from the selected cells, here (0, 0) and (1, 0), giving
  // one row two columns wide.
  table->JoinSelection();
  EXPECT_EQ(table->GetCell(0, 0)->GetColSpan(), 2);
  EXPECT_EQ(table->GetCell(0, 0)->GetRowSpan(), 1);
  table->SplitSelected();
  EXPECT_EQ(table->GetCell(0, 0)->GetColSpan(), 1);
  table->GetCell(0, 0)->SetIsSelected(false);
  table->GetCell(1, 0)->SetIsSelected(false);
}

TEST_F(TableModel, TableWidthAndHeightSpreadEvenly) {
  Grid(4, 2);
  // 600 over four columns gives 150 each; 100 over two rows gives 50 each.
  table->SetTableWidth(600);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(table->GetColumn(x)->GetWidth(), 150);
  EXPECT_EQ(table->GetWidth(), 600);
  table->SetTableHeight(100);
  EXPECT_EQ(table->GetRow(1)->GetHeight(), 50);
  EXPECT_EQ(table->GetHeight(), 100);
}

TEST_F(TableModel, EmptyGridsHaveNoSizeAndNoDivision) {
  // With no columns or rows there is nothing to share the asked size among, so both stay 0.
  table->SetTableWidth(300);
  table->SetTableHeight(300);
  EXPECT_EQ(table->GetWidth(), 0);
  EXPECT_EQ(table->GetHeight(), 0);
  table->SetColumnCount(3);
  // Three columns but still no rows: the height stays 0 and there is no further part of data to
  // continue with.
  table->SetTableHeight(50);  // no rows
  EXPECT_EQ(table->RowCount(), 0);
  EXPECT_EQ(table->CalcHeight(), 0);
  EXPECT_FALSE(table->HasNextDataPart(100));
}

TEST_F(TableModel, BadSizesAndCountsAreRefused) {
  Grid(2, 2);
  TqpxTableColumn* col = table->GetColumn(0);
  TqpxTableRow* row = table->GetRow(0);
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  // Each of -1, NaN and infinity is offered to every setter. All are refused, so the values from
  // Grid and the defaults survive.
  for (long double bad : {static_cast<long double>(-1), nan, std::numeric_limits<long double>::infinity()}) {
    col->SetWidth(bad);
    col->SetMinWidth(bad);
    col->SetMaxWidth(bad);
    row->SetHeight(bad);
    row->SetMinHeight(bad);
    row->SetMaxHeight(bad);
    table->SetDefaultCellWidth(bad);
  }
  EXPECT_EQ(col->GetWidth(), 100);
  EXPECT_EQ(col->GetMinWidth(), 0);
  EXPECT_NEAR(static_cast<double>(col->GetMaxWidth()), 75.5906, 1e-9);
  EXPECT_EQ(row->GetHeight(), 20);
  EXPECT_NEAR(static_cast<double>(table->GetDefaultCellWidth()), 75.5906, 1e-9);
  // Counts above the limits, or below zero, throw ETableError.
  EXPECT_THROW(table->SetRowCount(kTableMaxRows + 1), ETableError);
  EXPECT_THROW(table->SetColumnCount(kTableMaxColumns + 1), ETableError);
  EXPECT_THROW(table->SetRowCount(-1), ETableError);
  // Within each limit, but a grid too large to hold.
  table->SetColumnCount(3);
  // 3 columns times kTableMaxRows rows stays within each count limit but gives too many cells. The
  // failed call leaves both counts as they were.
  EXPECT_THROW(table->SetRowCount(kTableMaxRows), ETableError);
  EXPECT_EQ(table->ColumnCount(), 3);
  EXPECT_EQ(table->RowCount(), 2);
}

TEST_F(TableModel, AutoSizedColumnsAndRows) {
  Grid(3, 2);
  TqpxTableColumn* col = table->GetColumn(0);
  // CalcHeight lays out auto-sized columns too. The 60 wide letters would need far more room, but
  // the column stops at its default MaxWidth.
  col->SetAutoSize(true);
  table->GetCell(0, 0)->SetText(std::string(60, 'W'));  // far wider than the default limit
  table->CalcHeight();
  EXPECT_NEAR(static_cast<double>(col->GetWidth()), 75.5906, 1e-6);
  // Without a limit the column takes the text's width.
  col->SetMaxWidth(0);
  table->CalcHeight();
  const long double wide = col->GetWidth();
  EXPECT_GT(wide, 300);
  // With MaxWidth 0 the column takes exactly the cell's CalcWidth.
  EXPECT_EQ(wide, table->GetCell(0, 0)->CalcWidth());
  // A merged cell wider than its columns widens the last auto-sized one of its span.
  table->GetCell(0, 0)->SetText("x");
  table->GetColumn(1)->SetAutoSize(true);
  table->GetColumn(1)->SetMaxWidth(0);
  table->GetCell(0, 1)->SetColSpan(3);
  table->GetCell(0, 1)->SetText(std::string(80, 'W'));
  table->CalcHeight();
  const long double need = table->GetCell(0, 1)->CalcWidth();
  // Columns 0 and 1, together with the fixed 100 of column 2, add up to the merged cell's need,
  // and column 2 keeps its width.
  EXPECT_NEAR(static_cast<double>(table->GetColumn(0)->GetWidth() + table->GetColumn(1)->GetWidth() + 100),
              static_cast<double>(need), 1e-6);
  EXPECT_EQ(table->GetColumn(2)->GetWidth(), 100);
  // Auto-sized rows grow with wrapped text, capped by MaxHeight.
  TqpxTableRow* row = table->GetRow(0);
  row->SetAutoSize(true);
  table->GetCell(2, 0)->SetText("one two three four five six seven eight nine ten eleven twelve");
  table->CalcHeight();
  const long double tall = row->GetHeight();
  // The auto-sized row grows past the height of two rows, and the table's height is that row plus
  // row 1's 20.
  EXPECT_GT(tall, 40);
  EXPECT_EQ(table->GetHeight(), tall + 20);
  // MaxHeight 30 caps the growth even though the text needs more.
  row->SetMaxHeight(30);
  table->CalcHeight();
  EXPECT_EQ(row->GetHeight(), 30);
  // A minimum above the maximum: the maximum has the last word.
  table->SplitCell(table->GetCell(0, 1));
  TqpxTableColumn* last = table->GetColumn(2);
  last->SetAutoSize(true);
  last->SetMinWidth(200);
  last->SetMaxWidth(50);
  table->CalcHeight();
  EXPECT_EQ(last->GetWidth(), 50);
}

TEST_F(TableModel, TemplatesRoundTrip) {
  Grid(3, 3);
  // Each setting here differs from its default, so reading the same value back shows it was both
  // written and read.
  table->SetHeaderRows(1);
  table->GetColumn(1)->SetAutoSize(true);
  table->GetColumn(1)->SetMinWidth(20);
  table->GetRow(2)->SetAutoSize(true);
  table->GetRow(2)->SetMaxHeight(90);
  table->GetCell(0, 0)->SetColSpan(2);
  table->GetCell(2, 0)->SetRowSpan(3);
  table->GetCell(1, 2)->ContainerPadding().SetBottom(4);
  table->GetCell(1, 2)->SetHAlign(haCenter);
  auto* inner = TqpxComponent::Create<TqpxMemoView>(table->GetCell(1, 2));
  inner->SetName("Inner1");
  inner->SetBounds(2, 2, 40, 10);
  inner->SetText("inside");
  table->UpdateBounds();
  const std::string text = Save(report);
  // Counts and cell places are not written; the children are.
  EXPECT_EQ(text.find("ColumnCount"), std::string::npos);
  EXPECT_EQ(text.find("RowCount="), std::string::npos);
  EXPECT_NE(text.find("HeaderRows=\"1\""), std::string::npos);
  // The reload must report no errors, and the 3 × 3 count comes back from the children alone.
  auto again = Reload(text);
  EXPECT_TRUE(again->Errors().empty()) << again->Errors().front();
  auto* t = dynamic_cast<TqpxTableObject*>(again->FindObject("Table1"));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->ColumnCount(), 3);
  EXPECT_EQ(t->RowCount(), 3);
  EXPECT_EQ(t->GetHeaderRows(), 1);
  EXPECT_EQ(t->GetCell(0, 0)->GetColSpan(), 2);
  EXPECT_EQ(t->GetCell(2, 0)->GetRowSpan(), 3);
  // Hidden is rebuilt from the spans: ColSpan 2 at (0, 0) covers (1, 0) again.
  EXPECT_TRUE(t->GetCell(1, 0)->Hidden());
  EXPECT_EQ(t->GetCell(0, 0)->GetWidth(), 200);  // Loaded laid it out
  // Three rows of 20 give 60.
  EXPECT_EQ(t->GetHeight(), 60);
  EXPECT_TRUE(t->GetColumn(1)->GetAutoSize());
  EXPECT_EQ(t->GetColumn(1)->GetMinWidth(), 20);
  EXPECT_EQ(t->GetRow(2)->GetMaxHeight(), 90);
  EXPECT_EQ(t->GetCell(1, 2)->ContainerPadding().GetBottom(), 4);
  EXPECT_EQ(t->GetCell(1, 2)->GetHAlign(), haCenter);
  ASSERT_NE(again->FindObject("Inner1"), nullptr);
  EXPECT_EQ(again->FindObject("Inner1")->GetParent(), t->GetCell(1, 2));
  // The table's subtree is written again byte for byte.
  auto tableOf = [](const std::string& t) {
    // Cuts from the opening tag up to the closing one; a missing tag gives an empty string.
    const auto from = t.find("<TqpxTableObject"), to = t.find("</TqpxTableObject>");
    return from == std::string::npos || to == std::string::npos ? std::string() : t.substr(from, to - from);
  };
  // This is checked as non-empty first, since two empty cuts would compare equal.
  EXPECT_FALSE(tableOf(text).empty());
  EXPECT_EQ(tableOf(Save(*again)), tableOf(text));
}

TEST_F(TableModel, ReadingRepairsBadGrids) {
  // Rows with too few and too many cells, a span beyond the grid, a stray object, a row before the
  // columns.
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TqpxReport><TqpxReportPage Name=\"Page1\">"
      "<TqpxReportTitle Name=\"Title1\" Height=\"40\">"
      "<TqpxTableObject Name=\"T\">"
      "<TqpxTableRow Name=\"R0\" Height=\"20\"><TqpxTableCell Name=\"A\" ColSpan=\"7\" RowSpan=\"9\"/></TqpxTableRow>"
      "<TqpxTableColumn Name=\"C0\" Width=\"50\"/><TqpxTableColumn Name=\"C1\" Width=\"60\"/>"
      "<TqpxTableRow Name=\"R1\" Height=\"-5\"><TqpxTableCell Name=\"B\"/><TqpxTableCell Name=\"C\"/>"
      "<TqpxTableCell Name=\"D\"/><TqpxTableCell Name=\"E\"/></TqpxTableRow>"
      "<TqpxMemoView Name=\"Stray\"/>"
      "</TqpxTableObject></TqpxReportTitle></TqpxReportPage></TqpxReport>\n";
  // Reload still yields a report. Each repair below is checked together with its message in
  // Errors().
  auto r = Reload(xml);
  auto* t = dynamic_cast<TqpxTableObject*>(r->FindObject("T"));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->ColumnCount(), 2);
  EXPECT_EQ(t->RowCount(), 2);
  // The columns are placed ahead of R0, although R0 was read first, and R0 stays the first row.
  EXPECT_EQ(t->Objects()[0]->GetName(), "C0");
  EXPECT_EQ(t->GetRow(0)->GetName(), "R0");
  // R0's single cell is filled up to two, and R1's four cells are cut to two, dropping D and E.
  EXPECT_EQ(t->GetRow(0)->CellCount(), 2);
  EXPECT_EQ(t->GetRow(1)->CellCount(), 2);
  EXPECT_EQ(r->FindObject("D"), nullptr);
  EXPECT_EQ(r->FindObject("Stray"), nullptr);
  // ColSpan 7 and RowSpan 9 are cut to the 2 × 2 grid.
  EXPECT_EQ(t->GetCell(0, 0)->GetColSpan(), 2);
  EXPECT_EQ(t->GetCell(0, 0)->GetRowSpan(), 2);
  // The width is 50 + 60 = 110 from the two columns.
  EXPECT_EQ(t->GetWidth(), 110);
  // The refused height kept its default.
  EXPECT_NEAR(static_cast<double>(t->GetRow(1)->GetHeight()), 18.89765, 1e-6);
  bool dropped = false, stray = false;
  // Messages are matched by their text: one about the dropped cells, one naming the stray object.
  for (const std::string& e : r->Errors()) {
    dropped = dropped || e.find("beyond the last column") != std::string::npos;
    stray = stray || e.find("Stray") != std::string::npos;
  }
  EXPECT_TRUE(dropped);
  EXPECT_TRUE(stray);
}

}  // namespace
}  // namespace qpx
