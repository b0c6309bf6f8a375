// The table's grid: columns, rows and cells, their operations, spans and layout.
#include "addins/table/TableObject.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/report/Engine.h"
#include "core/report/Report.h"
#include "platform/AsciiCase.h"

namespace qpx {

namespace {

// Text turned a quarter turn. Such cells are left out of column-width measuring, and CalcHeights
// widens their column from CalcWidth instead.
bool Sideways(const TqpxCustomMemoView& m) {
  const int a = m.ReducedAngle();
  return a == 90 || a == 270;
}

// Used to reject NaN and infinities before they reach sizes.
bool Finite(long double v) { return std::isfinite(static_cast<double>(v)); }

// Formats the coordinates that Diff writes into prepared pages.
std::string FloatText(long double v) { return FormatGeneralFloat(static_cast<double>(v)); }

}  // namespace

// ---- padding -----------------------------------------------------------------------------------------

void TqpxContainerPadding::Set(long double& field, long double v) {
  // NaN, infinities, negatives and values above 1e6 are ignored, and the field keeps its old
  // value.
  if (Finite(v) && v >= 0 && v <= 1e6L) field = v;
}

// ---- cells ------------------------------------------------------------------------------------------

TqpxTableCell::TqpxTableCell() {
  // A new cell is framed on all four sides and may hold other report objects inside it.
  Frame().SetTyp({ftLeft, ftRight, ftTop, ftBottom});
  componentStyle_.Include(csAcceptsQpxComponents);
}

// Null when the cell is not inside a row, for example while it is detached.
TqpxTableRow* TqpxTableCell::Row() const noexcept { return dynamic_cast<TqpxTableRow*>(GetParent()); }

TqpxTableObject* TqpxTableCell::Table() const noexcept {
  TqpxTableRow* r = Row();
  return r ? r->Table() : nullptr;
}

// The position among the row's children. This equals the column because FillRow leaves only cells
// in a row; the result is -1 without a row.
int TqpxTableCell::ColumnIndex() const {
  TqpxTableRow* r = Row();
  return r ? static_cast<int>(r->Objects().IndexOf(this)) : -1;
}

// Clamps only to the absolute table limits and does not look at the current grid size.
void TqpxTableCell::SetSpansRaw(int colSpan, int rowSpan) {
  colSpan_ = std::clamp(colSpan, 1, kTableMaxColumns);
  rowSpan_ = std::clamp(rowSpan, 1, kTableMaxRows);
}

// While loading, the grid may be incomplete, so only the absolute limits apply. Otherwise the span
// is capped at the columns remaining from the cell. Example: 5 columns, a cell at x=3 and v=4 give
// min(4, 5-3) = 2.
void TqpxTableCell::SetColSpan(int v) {
  v = std::clamp(v, 1, kTableMaxColumns);
  if (!IsLoading())
    if (TqpxTableObject* t = Table()) {
      const int x = ColumnIndex();
      if (x >= 0) v = std::max(1, std::min(v, t->ColumnCount() - x));
    }
  colSpan_ = v;
}

void TqpxTableCell::SetRowSpan(int v) {
  v = std::clamp(v, 1, kTableMaxRows);
  if (!IsLoading())
    if (TqpxTableObject* t = Table()) {
      const int y = Row()->GetIndex();
      // The row's stored index is trusted only if GetRow returns this same row for it. GetRow also
      // refreshes that index.
      if (y >= 0 && t->GetRow(y) == Row()) v = std::max(1, std::min(v, t->RowCount() - y));
    }
  rowSpan_ = v;
}

// Cells are always visible. Covered or non-printing cells are hidden by giving them zero size in
// UpdateBounds instead.
void TqpxTableCell::SetVisible(bool) { TqpxCustomMemoView::SetVisible(true); }

// A cell can only be placed inside a table row.
bool TqpxTableCell::IsAcceptAsChild(TqpxComponent* parent) { return dynamic_cast<TqpxTableRow*>(parent) != nullptr; }

// Lays out the objects inside the cell once per printing, and only while an engine is running. The
// Stretch call may move or resize the cell itself, so its bounds are saved first and put back
// afterwards.
void TqpxTableCell::PrepareContents() {
  if (contentsReady_ || Objects().Empty()) return;
  TqpxReport* report = Report();
  if (!report || !report->HasEngine() || !report->Engine().Running()) return;
  const TqpxRect saved{GetLeft(), GetTop(), GetWidth(), GetHeight()};
  // While the engine works on the cell, its own BeforePrint and AfterPrint return at once. The
  // guard clears the flag even if Stretch throws.
  inEngine_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{inEngine_};
  report->Engine().Stretch(this);
  contentsReady_ = true;
  SetBounds(saved.Left, saved.Top, saved.Right, saved.Bottom);
}

// Starts from the memo's text height and raises it to the lowest bottom edge of the visible inner
// objects plus the bottom padding. Example: children ending at 40 and 55 with padding 2 give at
// least 57.
long double TqpxTableCell::CalcHeight() {
  long double h = TqpxCustomMemoView::CalcHeight();
  if (!Objects().Empty()) {
    PrepareContents();
    long double lowest = 0;
    for (TqpxComponent* c : Objects())
      if (c->GetVisible()) lowest = std::max(lowest, c->GetTop() + c->GetHeight());
    if (lowest > 0) h = std::max(h, lowest + padding_.GetBottom());
  }
  return h;
}

// Skipped while the engine is stretching or unstretching the cell's contents.
void TqpxTableCell::BeforePrint() {
  if (inEngine_) return;
  TqpxCustomMemoView::BeforePrint();
}

// Undoes the stretch done by PrepareContents and restores the cell's bounds. Clearing
// contentsReady_ makes the next printing lay the contents out again.
void TqpxTableCell::AfterPrint() {
  if (inEngine_) return;
  if (contentsReady_) {
    TqpxReport* report = Report();
    if (report && report->HasEngine()) {
      const TqpxRect saved{GetLeft(), GetTop(), GetWidth(), GetHeight()};
      inEngine_ = true;
      struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
      } reset{inEngine_};
      report->Engine().UnStretch(this);
      SetBounds(saved.Left, saved.Top, saved.Right, saved.Bottom);
    }
    contentsReady_ = false;
  }
  TqpxCustomMemoView::AfterPrint();
}

// Place and size are always written. ColSpan and RowSpan are written only when they differ from
// the other object, or when the other object is not a cell.
std::string TqpxTableCell::Diff(const TqpxComponent& other) const {
  std::string s = TqpxCustomMemoView::Diff(other);
  // Prepared pages keep the cell's place so that readers need not lay the grid out again.
  s += " l=\"" + FloatText(GetLeft()) + "\" w=\"" + FloatText(GetWidth()) + "\" h=\"" + FloatText(GetHeight()) + "\"";
  const auto* o = dynamic_cast<const TqpxTableCell*>(&other);
  if (!o || o->colSpan_ != colSpan_) s += " ColSpan=\"" + std::to_string(colSpan_) + "\"";
  if (!o || o->rowSpan_ != rowSpan_) s += " RowSpan=\"" + std::to_string(rowSpan_) + "\"";
  return s;
}

void TqpxTableCell::CopyAppearanceFrom(const TqpxTableCell& o) {
  SetFrame(o.Frame());
  SetFill(o.Fill());
  // A source cell that follows its parent's font passes no font on.
  if (!o.GetParentFont()) SetFont(o.Font().Data());
  SetHAlign(o.GetHAlign());
  SetVAlign(o.GetVAlign());
  SetRotation(o.GetRotation());
  SetWordWrap(o.GetWordWrap());
  SetGapX(o.GetGapX());
  SetGapY(o.GetGapY());
}

// ---- columns and rows ----------------------------------------------------------------------------------

TqpxTableObject* TqpxTableRowColumnBase::Table() const noexcept { return dynamic_cast<TqpxTableObject*>(GetParent()); }

bool TqpxTableRowColumnBase::IsAcceptAsChild(TqpxComponent* parent) {
  return dynamic_cast<TqpxTableObject*>(parent) != nullptr;
}

// New columns start 75.5906 wide, matching the published MaxWidth default.
TqpxTableColumn::TqpxTableColumn() { TqpxComponent::SetWidth(75.5906L); }

// Sizes that SaneSize rejects leave the width unchanged; the min and max setters below follow the
// same rule.
void TqpxTableColumn::SetWidth(long double v) {
  if (SaneSize(v)) TqpxComponent::SetWidth(v);
}

void TqpxTableColumn::SetMinWidth(long double v) {
  if (SaneSize(v)) minWidth_ = v;
}

void TqpxTableColumn::SetMaxWidth(long double v) {
  if (SaneSize(v)) maxWidth_ = v;
}

TqpxTableRow::TqpxTableRow() { TqpxComponent::SetHeight(18.89765L); }

void TqpxTableRow::SetHeight(long double v) {
  if (SaneSize(v)) TqpxComponent::SetHeight(v);
}

void TqpxTableRow::SetMinHeight(long double v) {
  if (SaneSize(v)) minHeight_ = v;
}

void TqpxTableRow::SetMaxHeight(long double v) {
  if (SaneSize(v)) maxHeight_ = v;
}

// Rows also write their top edge, so readers of the prepared pages can place them.
std::string TqpxTableRow::Diff(const TqpxComponent& other) const {
  return TqpxComponent::Diff(other) + " t=\"" + FloatText(GetTop()) + "\"";
}

// An out-of-range index or a child that is not a cell yields null.
TqpxTableCell* TqpxTableRow::GetCell(int index) const {
  if (index < 0 || index >= CellCount()) return nullptr;
  return dynamic_cast<TqpxTableCell*>(Objects()[static_cast<std::size_t>(index)]);
}

// ---- the table: counts and lookups ---------------------------------------------------------------------

TqpxTableObject::TqpxTableObject() = default;

TqpxTableObject::~TqpxTableObject() = default;

// A table may not be placed inside itself.
bool TqpxTableObject::IsAcceptAsChild(TqpxComponent* parent) {
  // Anything a view may sit on, but never inside itself.
  return parent && parent != this;
}

// Counts are kept from child notifications, and any action other than lnAdded counts as a removal.
// Clearing measured_ makes the next CalcHeight measure again.
void TqpxTableObject::HandleChildListChange(TqpxComponent* child, TqpxListNotification action) {
  TqpxStretcheable::HandleChildListChange(child, action);
  const int d = action == lnAdded ? 1 : -1;
  if (dynamic_cast<TqpxTableColumn*>(child)) columnCount_ += d;
  else if (dynamic_cast<TqpxTableRow*>(child)) rowCount_ += d;
  measured_ = false;
}

// Columns are the first columnCount_ children, so a column index is a child position. Reading a
// column also refreshes its stored index.
TqpxTableColumn* TqpxTableObject::GetColumn(int index) const {
  if (index < 0 || index >= columnCount_) return nullptr;
  auto* c = dynamic_cast<TqpxTableColumn*>(Objects()[static_cast<std::size_t>(index)]);
  if (c) c->SetIndex(index);
  return c;
}

// Rows follow the columns: with 3 columns, row 2 is child 5.
TqpxTableRow* TqpxTableObject::GetRow(int index) const {
  if (index < 0 || index >= rowCount_) return nullptr;
  const std::size_t at = static_cast<std::size_t>(columnCount_) + static_cast<std::size_t>(index);
  if (at >= Objects().Count()) return nullptr;
  auto* r = dynamic_cast<TqpxTableRow*>(Objects()[at]);
  if (r) r->SetIndex(index);
  return r;
}

TqpxTableCell* TqpxTableObject::GetCell(int x, int y) const {
  TqpxTableRow* r = GetRow(y);
  return r && x >= 0 && x < columnCount_ ? r->GetCell(x) : nullptr;
}

// Checks the column limit, then the row limit, then the cell limit on the product. Callers run it
// before changing the grid, so a throw leaves the table as it was.
void TqpxTableObject::CheckGrowth(long columns, long rows) const {
  if (columns > kTableMaxColumns)
    throw ETableError("Table \"" + GetName() + "\" cannot have more than " + std::to_string(kTableMaxColumns) + " columns");
  if (rows > kTableMaxRows)
    throw ETableError("Table \"" + GetName() + "\" cannot have more than " + std::to_string(kTableMaxRows) + " rows");
  if (columns * rows > kTableMaxCells)
    throw ETableError("Table \"" + GetName() + "\" cannot have more than " + std::to_string(kTableMaxCells) + " cells");
}

// Without a report engine the warning is dropped.
void TqpxTableObject::Warn(const std::string& text) const {
  TqpxReport* report = Report();
  if (report && report->HasEngine()) report->Engine().AddWarning(text);
}

// NaN, infinities and negative values are ignored.
void TqpxTableObject::SetDefaultCellWidth(long double v) {
  if (Finite(v) && v >= 0) defaultCellWidth_ = v;
}

void TqpxTableObject::SetDefaultCellHeight(long double v) {
  if (Finite(v) && v >= 0) defaultCellHeight_ = v;
}

// ---- grid operations --------------------------------------------------------------------------------

void TqpxTableObject::GiveName(TqpxComponent& obj) {
  // The class name without "Tqpx" and a number, as for every new object, but counted on from the
  // last one given: a table of many thousand cells would otherwise search the names anew each time.
  std::string base(obj.ClassName());
  // For example, TqpxTableCell gives the base TableCell.
  if (base.rfind("Tqpx", 0) == 0) base.erase(0, 4);
  // Name counters belong to the outermost parent. They are thrown away when the table ends up
  // under a different root.
  TqpxComponent* root = this;
  while (root->GetParent()) root = root->GetParent();
  if (nameRoot_ != root) {
    nameRoot_ = root;
    nameCounters_.clear();
  }
  // The first time a base name is used, every object under the root is scanned to start past the
  // highest suffix in use. Example: TableCell7 and TableCell12 make n 13.
  auto [it, fresh] = nameCounters_.try_emplace(base, 1);
  long& n = it->second;
  if (fresh)
    for (TqpxComponent* c : std::vector<TqpxComponent*>(root->AllObjects())) {
      const std::string& name = c->GetName();
      if (name.size() <= base.size() || !SameText(name.substr(0, base.size()), base)) continue;
      long v = 0;
      std::size_t i = base.size();
      // Digits are read while the value stays below 1e9. A name with longer digits, or with
      // anything after the digits, does not reach the end and is ignored.
      for (; i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])) && v < 1000000000L; ++i)
        v = v * 10 + (name[i] - '0');
      if (i == name.size()) n = std::max(n, v + 1);
    }
  // Where the root requires unique names, taken candidates are skipped.
  const bool unique = root->KeepsUniqueNames();
  std::string candidate = base + std::to_string(n);
  while (unique && root->FindObject(candidate)) candidate = base + std::to_string(++n);
  obj.SetName(candidate);
  // The next object with this base starts one past the name just given.
  ++n;
}

// The cell is inserted into the row at index and then named.
TqpxTableCell* TqpxTableObject::NewCell(TqpxTableRow& row, int index, const TqpxTableCell* lookLike) {
  auto cell = std::make_unique<TqpxTableCell>();
  if (lookLike) cell->CopyAppearanceFrom(*lookLike);
  auto* raw = static_cast<TqpxTableCell*>(row.InsertChild(std::move(cell), index));
  GiveName(*raw);
  return raw;
}

void TqpxTableObject::FillRow(TqpxTableRow& row, const TqpxTableRow* lookLike) {
  // Strangers and surplus cells go; missing cells are made empty.
  for (TqpxComponent* c : row.Objects().ToVector())
    if (!dynamic_cast<TqpxTableCell*>(c)) row.DeleteChild(c);
  while (row.CellCount() > columnCount_) row.DeleteChild(row.Objects().Last());
  // New cells copy the look of the cell in the same column of lookLike, when that row has one.
  while (row.CellCount() < columnCount_) {
    const int i = row.CellCount();
    NewCell(row, i, lookLike ? lookLike->GetCell(i) : nullptr);
  }
}

// Any split in progress is ended first. Index is clamped to the column range, so -5 inserts at the
// front and a large value appends.
TqpxTableColumn* TqpxTableObject::InsertColumn(int index, std::unique_ptr<TqpxTableColumn> column) {
  if (splitting_) EndSplit();
  index = std::clamp(index, 0, columnCount_);
  CheckGrowth(static_cast<long>(columnCount_) + 1, rowCount_);
  const bool fresh = !column;
  if (fresh) {
    column = std::make_unique<TqpxTableColumn>();
    column->SetWidth(defaultCellWidth_);
  }
  auto* col = static_cast<TqpxTableColumn*>(InsertChild(std::move(column), index));
  // A supplied column keeps its name; it gets a generated one only if it has none.
  if (fresh || col->GetName().empty()) GiveName(*col);
  for (int y = 0; y < rowCount_; ++y) {
    TqpxTableRow* row = GetRow(y);
    if (!row) continue;
    // columnCount_ already counts the new column. The look comes from the left neighbour, or at
    // index 0 from the old first cell, which is still at position index because the new cell is
    // not yet in this row.
    const TqpxTableCell* look = copyAppearance_ && columnCount_ >= 2 ? row->GetCell(index > 0 ? index - 1 : index) : nullptr;
    // After the cell is inserted, spans that cross the new column grow by one. Example: a cell at
    // x=1 with span 2 covers 1 and 2; inserting at 2 gives span 3, while inserting at 3 leaves it
    // at 2.
    NewCell(*row, index, look);
    // A span that started before the new column and reached it now covers it as well.
    for (int x = 0; x < index; ++x)
      if (TqpxTableCell* c = row->GetCell(x); c && x + c->colSpan_ > index) c->colSpan_++;
  }
  // Sets the index and lays the grid out again with the new column.
  col->SetIndex(index);
  UpdateBounds();
  return col;
}

TqpxTableColumn* TqpxTableObject::AddColumn(std::unique_ptr<TqpxTableColumn> column) {
  return InsertColumn(columnCount_, std::move(column));
}

TqpxTableColumn* TqpxTableObject::CreateNewColumn(int index) { return InsertColumn(index, nullptr); }

// An unknown index does nothing.
void TqpxTableObject::DeleteColumn(int index) {
  if (splitting_) EndSplit();
  TqpxTableColumn* col = GetColumn(index);
  if (!col) return;
  for (int y = 0; y < rowCount_; ++y) {
    TqpxTableRow* row = GetRow(y);
    if (!row) continue;
    // Spans from the left that reach the deleted column shrink by one. Example: x=0 with span 3
    // and deleting column 2 gives span 2. The cell at index is then removed with whatever span it
    // had.
    for (int x = 0; x < index; ++x)
      if (TqpxTableCell* c = row->GetCell(x); c && x + c->colSpan_ > index) c->colSpan_--;
    if (TqpxTableCell* c = row->GetCell(index)) row->DeleteChild(c);
  }
  DeleteChild(col);
  UpdateBounds();
}

// Rows are children placed after all columns, so the new row goes to child position columnCount_ +
// index.
TqpxTableRow* TqpxTableObject::InsertRow(int index, std::unique_ptr<TqpxTableRow> row) {
  if (splitting_) EndSplit();
  index = std::clamp(index, 0, rowCount_);
  CheckGrowth(columnCount_, static_cast<long>(rowCount_) + 1);
  const bool fresh = !row;
  if (fresh) {
    row = std::make_unique<TqpxTableRow>();
    row->SetHeight(defaultCellHeight_);
  }
  auto* r = static_cast<TqpxTableRow*>(InsertChild(std::move(row), columnCount_ + index));
  if (fresh || r->GetName().empty()) GiveName(*r);
  // rowCount_ already counts the new row. The look comes from the row above, or for index 0 from
  // the row below, which is the old first row.
  const TqpxTableRow* look = copyAppearance_ && rowCount_ >= 2 ? GetRow(index > 0 ? index - 1 : index + 1) : nullptr;
  FillRow(*r, look);
  // Row spans that crossed the new row grow over it.
  for (int y = 0; y < index; ++y) {
    // Example: a cell in row 0 with RowSpan 3 covers rows 0 to 2; inserting at row 1 makes its
    // span 4.
    TqpxTableRow* above = GetRow(y);
    if (!above) continue;
    for (int x = 0; x < above->CellCount(); ++x)
      if (TqpxTableCell* c = above->GetCell(x); c && y + c->rowSpan_ > index) c->rowSpan_++;
  }
  r->SetIndex(index);
  UpdateBounds();
  return r;
}

TqpxTableRow* TqpxTableObject::AddRow(std::unique_ptr<TqpxTableRow> row) { return InsertRow(rowCount_, std::move(row)); }

TqpxTableRow* TqpxTableObject::CreateNewRow(int index) { return InsertRow(index, nullptr); }

// Spans from rows above that reach the deleted row shrink by one before the row and its cells go.
void TqpxTableObject::DeleteRow(int index) {
  if (splitting_) EndSplit();
  TqpxTableRow* row = GetRow(index);
  if (!row) return;
  for (int y = 0; y < index; ++y) {
    TqpxTableRow* above = GetRow(y);
    if (!above) continue;
    for (int x = 0; x < above->CellCount(); ++x)
      if (TqpxTableCell* c = above->GetCell(x); c && y + c->rowSpan_ > index) c->rowSpan_--;
  }
  DeleteChild(row);
  UpdateBounds();
}

// A negative count throws, and growth is checked before any change.
void TqpxTableObject::SetColumnCount(int n) {
  if (splitting_) EndSplit();
  if (n < 0) throw ETableError("Table \"" + GetName() + "\": a column count cannot be negative");
  CheckGrowth(n, rowCount_);
  if (n == columnCount_) return;
  while (columnCount_ < n) {
    auto col = std::make_unique<TqpxTableColumn>();
    col->SetWidth(defaultCellWidth_);
    const TqpxTableColumn* prev = GetColumn(columnCount_ - 1);
    // With copyAppearance_ and at least two existing columns, a new column takes the previous
    // column's width and AutoSize.
    if (copyAppearance_ && columnCount_ >= 2 && prev) {
      col->SetWidth(prev->GetWidth());
      col->SetAutoSize(prev->GetAutoSize());
    }
    auto* c = static_cast<TqpxTableColumn*>(InsertChild(std::move(col), columnCount_));
    GiveName(*c);
    // The notification for the new column has already raised columnCount_, so the new column is at
    // columnCount_-1 and its left neighbour gives the cells their look.
    const int at = columnCount_ - 1;
    for (int y = 0; y < rowCount_; ++y)
      if (TqpxTableRow* row = GetRow(y))
        NewCell(*row, at, copyAppearance_ && columnCount_ > 2 ? row->GetCell(at - 1) : nullptr);
  }
  // The last column's cells are removed from each row before the column itself.
  while (columnCount_ > n) {
    const int last = columnCount_ - 1;
    for (int y = 0; y < rowCount_; ++y)
      if (TqpxTableRow* row = GetRow(y))
        if (TqpxTableCell* c = row->GetCell(last)) row->DeleteChild(c);
    DeleteChild(GetColumn(last));
  }
  // Spans that now reach beyond the last column are shortened.
  for (int y = 0; y < rowCount_; ++y)
    if (TqpxTableRow* row = GetRow(y))
      for (int x = 0; x < row->CellCount(); ++x)
        if (TqpxTableCell* c = row->GetCell(x); c && x + c->colSpan_ > columnCount_)
          c->colSpan_ = std::max(1, columnCount_ - x);
  // The span pass above trims spans that ran past the new last column. Example: going from 4 to 3
  // columns, a cell at x=1 with span 3 gets span 2.
  UpdateBounds();
}

// New rows are filled with cells for every column. Shrinking deletes rows from the end.
void TqpxTableObject::SetRowCount(int n) {
  if (splitting_) EndSplit();
  if (n < 0) throw ETableError("Table \"" + GetName() + "\": a row count cannot be negative");
  CheckGrowth(columnCount_, n);
  if (n == rowCount_) return;
  while (rowCount_ < n) {
    auto row = std::make_unique<TqpxTableRow>();
    row->SetHeight(defaultCellHeight_);
    const TqpxTableRow* prev = GetRow(rowCount_ - 1);
    // Appearance is copied only with at least two rows already present; the previous row then
    // gives the height, AutoSize and cell looks.
    const bool copy = copyAppearance_ && rowCount_ >= 2 && prev;
    if (copy) {
      row->SetHeight(prev->GetHeight());
      row->SetAutoSize(prev->GetAutoSize());
    }
    auto* r = static_cast<TqpxTableRow*>(InsertChild(std::move(row), -1));
    GiveName(*r);
    FillRow(*r, copy ? prev : nullptr);
  }
  while (rowCount_ > n) DeleteChild(GetRow(rowCount_ - 1));
  // Row spans that now run past the last row are shortened, as column spans are in SetColumnCount.
  for (int y = 0; y < rowCount_; ++y)
    if (TqpxTableRow* row = GetRow(y))
      for (int x = 0; x < row->CellCount(); ++x)
        if (TqpxTableCell* c = row->GetCell(x); c && y + c->rowSpan_ > rowCount_) c->rowSpan_ = std::max(1, rowCount_ - y);
  UpdateBounds();
}

// Swaps the two columns, and the matching cells in each row, without moving the others. Example:
// children A, B, C with lo=0 and hi=2: C goes to 0 giving C, A, B, then A goes to 2 giving C, B,
// A.
void TqpxTableObject::MoveColumn(int index1, int index2) {
  if (splitting_) EndSplit();
  TqpxTableColumn* a = GetColumn(index1);
  TqpxTableColumn* b = GetColumn(index2);
  if (!a || !b || index1 == index2) return;
  const int lo = std::min(index1, index2), hi = std::max(index1, index2);
  auto exchange = [](TqpxComponent& parent, int lo, int hi) {
    TqpxComponent* first = parent.Objects()[static_cast<std::size_t>(lo)];
    TqpxComponent* second = parent.Objects()[static_cast<std::size_t>(hi)];
    parent.MoveChild(second, lo);
    parent.MoveChild(first, hi);
  };
  exchange(*this, lo, hi);
  for (int y = 0; y < rowCount_; ++y)
    if (TqpxTableRow* row = GetRow(y); row && row->CellCount() > hi) exchange(*row, lo, hi);
  UpdateBounds();
}

void TqpxTableObject::JoinSelection(int left, int top, int right, int bottom) {
  // A negative left means: join the bounding box of the selected cells, spans included. The box
  // starts from an impossible extent, and with no cell selected, right stays -1 and nothing
  // changes.
  if (left < 0) {
    left = top = kTableMaxColumns + kTableMaxRows;
    right = bottom = -1;
    for (int y = 0; y < rowCount_; ++y)
      for (int x = 0; x < columnCount_; ++x)
        if (TqpxTableCell* c = GetCell(x, y); c && c->IsSelected()) {
          left = std::min(left, x);
          top = std::min(top, y);
          right = std::max(right, x + c->colSpan_ - 1);
          bottom = std::max(bottom, y + c->rowSpan_ - 1);
        }
    if (right < 0) return;
  }
  // Clamped to the grid. Example: selected cells at (1,1) and (2,3) give the cell at (1,1) ColSpan
  // 2 and RowSpan 3.
  left = std::max(0, left);
  top = std::max(0, top);
  right = std::min(right, columnCount_ - 1);
  bottom = std::min(bottom, rowCount_ - 1);
  // Only the top-left cell gets the spans. UpdateBounds then hides the cells it covers.
  TqpxTableCell* c = GetCell(left, top);
  if (!c || right < left || bottom < top) return;
  c->colSpan_ = right - left + 1;
  c->rowSpan_ = bottom - top + 1;
  UpdateBounds();
}

// Covered cells become visible again when UpdateBounds recomputes the hidden ones.
void TqpxTableObject::SplitCell(TqpxTableCell* cell) {
  if (!cell) return;
  cell->colSpan_ = 1;
  cell->rowSpan_ = 1;
  UpdateBounds();
}

void TqpxTableObject::SplitSelected() {
  for (int y = 0; y < rowCount_; ++y)
    for (int x = 0; x < columnCount_; ++x)
      if (TqpxTableCell* c = GetCell(x, y); c && c->IsSelected()) {
        c->colSpan_ = 1;
        c->rowSpan_ = 1;
      }
  UpdateBounds();
}

// The difference is spread evenly. Example: 3 columns, 300 wide, set to 360: each grows by 20.
// Widths are held at zero or more, so a large shrink can leave the table wider than asked.
void TqpxTableObject::SetTableWidth(long double w) {
  if (!Finite(w) || w < 0 || columnCount_ == 0) return;
  const long double d = (w - GetWidth()) / columnCount_;
  for (int x = 0; x < columnCount_; ++x)
    if (TqpxTableColumn* c = GetColumn(x)) c->SetWidth(std::max<long double>(0, c->GetWidth() + d));
  UpdateBounds();
}

// Same as SetTableWidth, over the rows.
void TqpxTableObject::SetTableHeight(long double h) {
  if (!Finite(h) || h < 0 || rowCount_ == 0) return;
  const long double d = (h - GetHeight()) / rowCount_;
  for (int y = 0; y < rowCount_; ++y)
    if (TqpxTableRow* r = GetRow(y)) r->SetHeight(std::max<long double>(0, r->GetHeight() + d));
  UpdateBounds();
}

// ---- reading -----------------------------------------------------------------------------------------

void TqpxTableObject::Loaded() {
  TqpxStretcheable::Loaded();
  std::vector<std::string> errors;
  // Columns first, then rows; anything else has no place in a table.
  std::vector<TqpxComponent*> columns, rows;
  // After reading, children are reordered so that columns come first and rows next, which
  // GetColumn and GetRow rely on. Anything else is deleted and reported.
  for (TqpxComponent* c : Objects().ToVector()) {
    if (dynamic_cast<TqpxTableColumn*>(c)) columns.push_back(c);
    else if (dynamic_cast<TqpxTableRow*>(c)) rows.push_back(c);
    else {
      errors.push_back("Table \"" + GetName() + "\": " + std::string(c->ClassName()) + " \"" + c->GetName() +
                       "\" is neither a column nor a row and was dropped");
      DeleteChild(c);
    }
  }
  long at = 0;
  for (TqpxComponent* c : columns) MoveChild(c, at++);
  for (TqpxComponent* c : rows) MoveChild(c, at++);
  // Columns are now at the front, so the last column is child columnCount_-1.
  if (columnCount_ > kTableMaxColumns) {
    errors.push_back("Table \"" + GetName() + "\" has more than " + std::to_string(kTableMaxColumns) +
                     " columns; the rest were dropped");
    while (columnCount_ > kTableMaxColumns) DeleteChild(Objects()[static_cast<std::size_t>(columnCount_ - 1)]);
  }
  // The row limit also comes from the cell limit divided by the columns; with no columns, only the
  // row limit applies.
  const long maxRows = std::min<long>(kTableMaxRows, columnCount_ ? kTableMaxCells / columnCount_ : kTableMaxRows);
  if (rowCount_ > maxRows) {
    errors.push_back("Table \"" + GetName() + "\" has more than " + std::to_string(maxRows) +
                     " rows for its columns; the rest were dropped");
    while (rowCount_ > maxRows) DeleteChild(Objects().Last());
  }
  // Rows with too many or too few cells, or with other children, are rebuilt by FillRow with no
  // look to copy.
  int dropped = 0, added = 0;
  for (int y = 0; y < rowCount_; ++y) {
    TqpxTableRow* row = GetRow(y);
    if (!row) continue;
    const int n = row->CellCount();
    if (n > columnCount_) dropped += n - columnCount_;
    if (n < columnCount_) added += columnCount_ - n;
    bool strangers = false;
    for (TqpxComponent* c : row->Objects()) strangers = strangers || !dynamic_cast<TqpxTableCell*>(c);
    if (n != columnCount_ || strangers) FillRow(*row, nullptr);
  }
  if (dropped)
    errors.push_back("Table \"" + GetName() + "\": " + std::to_string(dropped) +
                     " cells beyond the last column were dropped");
  (void)added;  // missing cells are simply made empty
  // Load problems go to the template host if there is one, and are otherwise dropped.
  if (!errors.empty())
    if (TqpxTemplateHost* host = GetTemplateHost()) host->AddLoadErrors(errors);
  UpdateBounds();
}

// ---- layout -------------------------------------------------------------------------------------------

void TqpxTableObject::UpdateHiddenCells() {
  // Works out which cells lie under a merged cell. Each hidden cell records the cell that covers
  // it and that cell's column and row.
  const int cols = columnCount_, rows = rowCount_;
  // Rows are looked up once here, not for every cell visit.
  std::vector<TqpxTableRow*> rowList(static_cast<std::size_t>(rows), nullptr);
  for (int y = 0; y < rows; ++y) rowList[static_cast<std::size_t>(y)] = GetRow(y);
  auto cell = [&](int x, int y) -> TqpxTableCell* {
    TqpxTableRow* r = rowList[static_cast<std::size_t>(y)];
    return r ? r->GetCell(x) : nullptr;
  };
  // First pass: spans are clamped to the grid and every cell is made visible and ownerless.
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x)
      if (TqpxTableCell* c = cell(x, y)) {
        c->colSpan_ = std::max(1, std::min(c->colSpan_, cols - x));
        c->rowSpan_ = std::max(1, std::min(c->rowSpan_, rows - y));
        c->hidden_ = false;
        c->owner_ = nullptr;
      }
  bool overlap = false;
  // Second pass, column by column. The leftmost, then topmost, merged cell claims the cells under
  // it.
  for (int x = 0; x < cols; ++x)
    for (int y = 0; y < rows; ++y) {
      TqpxTableCell* c = cell(x, y);
      // A cell already covered does not claim others, even if it has spans.
      if (!c || c->hidden_ || (c->colSpan_ == 1 && c->rowSpan_ == 1)) continue;
      for (int yy = y; yy < y + c->rowSpan_; ++yy)
        for (int xx = x; xx < x + c->colSpan_; ++xx) {
          if (xx == x && yy == y) continue;
          TqpxTableCell* h = cell(xx, yy);
          if (!h) continue;
          // Covering a cell that is already covered or that spans itself counts as an overlap. A
          // covered cell keeps its first owner.
          if (h->hidden_ || h->colSpan_ > 1 || h->rowSpan_ > 1) overlap = true;
          if (h->hidden_) continue;
          h->hidden_ = true;
          h->owner_ = c;
          h->ownerCol_ = x;
          h->ownerRow_ = y;
        }
    }
  // Warned once per table object.
  if (overlap && !overlapWarned_) {
    overlapWarned_ = true;
    Warn("Table \"" + GetName() + "\" has overlapping merged cells; the first one in column order wins");
  }
}

// Sums the column widths from x and stops at the last column. Example: widths 50, 60 and 70 give
// SpanWidth(1, 5) = 130.
long double TqpxTableObject::SpanWidth(int x, int span) const {
  long double w = 0;
  for (int i = x; i < x + span && i < columnCount_; ++i)
    if (TqpxTableColumn* c = GetColumn(i)) w += c->GetWidth();
  return w;
}

// Sums the row heights from y and stops at the last row, as SpanWidth does for columns.
long double TqpxTableObject::SpanHeight(int y, int span) const {
  long double h = 0;
  for (int j = y; j < y + span && j < rowCount_; ++j)
    if (TqpxTableRow* r = GetRow(j)) h += r->GetHeight();
  return h;
}

// Places columns, rows and cells from running totals of the sizes, and sets the table to the full
// size.
void TqpxTableObject::UpdateBounds() {
  UpdateHiddenCells();
  const int cols = columnCount_, rows = rowCount_;
  // left[x] is the edge before column x and left[cols] is the total width. Example: widths 50 and
  // 60 give 0, 50 and 110.
  std::vector<long double> left(static_cast<std::size_t>(cols) + 1, 0), top(static_cast<std::size_t>(rows) + 1, 0);
  for (int x = 0; x < cols; ++x) {
    TqpxTableColumn* c = GetColumn(x);
    left[static_cast<std::size_t>(x) + 1] = left[static_cast<std::size_t>(x)] + (c ? c->GetWidth() : 0);
  }
  std::vector<TqpxTableRow*> rowList(static_cast<std::size_t>(rows), nullptr);
  for (int y = 0; y < rows; ++y) {
    TqpxTableRow* r = rowList[static_cast<std::size_t>(y)] = GetRow(y);
    top[static_cast<std::size_t>(y) + 1] = top[static_cast<std::size_t>(y)] + (r ? r->GetHeight() : 0);
  }
  const long double width = left.back(), height = top.back();
  for (int x = 0; x < cols; ++x)
    if (TqpxTableColumn* c = GetColumn(x)) {
      c->SetLeft(left[static_cast<std::size_t>(x)]);
      c->SetTop(0);
      // Each column spans the full table height and each row the full width.
      c->TqpxComponent::SetHeight(height);
    }
  const bool printing = IsPrinting();
  for (int y = 0; y < rows; ++y) {
    TqpxTableRow* r = rowList[static_cast<std::size_t>(y)];
    if (!r) continue;
    r->SetLeft(0);
    r->SetTop(top[static_cast<std::size_t>(y)]);
    r->TqpxComponent::SetWidth(width);
    for (int x = 0; x < cols; ++x) {
      TqpxTableCell* c = r->GetCell(x);
      if (!c) continue;
      c->TqpxComponent::SetLeft(left[static_cast<std::size_t>(x)]);
      // Cells sit in their row, so their top is 0 and their left is the column edge.
      c->TqpxComponent::SetTop(0);
      // Covered cells, and cells not printed while printing, collapse to zero size.
      if (c->hidden_ || (printing && !c->GetPrintable())) {
        c->TqpxComponent::SetWidth(0);
        c->TqpxComponent::SetHeight(0);
      } else {
        // Example: a cell at x=0 with colSpan 2 and the edges above is left[2] - left[0] = 110
        // wide.
        const std::size_t x1 = static_cast<std::size_t>(std::min(cols, x + c->colSpan_));
        const std::size_t y1 = static_cast<std::size_t>(std::min(rows, y + c->rowSpan_));
        c->TqpxComponent::SetWidth(left[x1] - left[static_cast<std::size_t>(x)]);
        c->TqpxComponent::SetHeight(top[y1] - top[static_cast<std::size_t>(y)]);
      }
    }
  }
  TqpxComponent::SetWidth(width);
  TqpxComponent::SetHeight(height);
}

// The flags are ignored.
void TqpxTableObject::AlignChildren(bool, TqpxMirrorControlModes) {
  // Cells place themselves; the objects inside a cell keep their places.
  UpdateBounds();
}

// Sizes the AutoSize columns from their cells, then widens columns for merged cells that do not
// fit.
void TqpxTableObject::CalcWidths() {
  const bool designing = IsDesigning();
  for (int x = 0; x < columnCount_; ++x) {
    TqpxTableColumn* col = GetColumn(x);
    if (!col || !col->GetAutoSize()) continue;
    // The start is the minimum width, or zero in the designer.
    long double w = designing ? 0 : col->GetMinWidth();
    for (int y = 0; y < rowCount_; ++y) {
      TqpxTableCell* c = GetCell(x, y);
      // Only visible single-column cells that are not sideways set a column's own width.
      if (!c || c->hidden_ || c->colSpan_ != 1 || Sideways(*c)) continue;
      w = std::max(w, c->CalcWidth());
    }
    // A maximum of 0 means there is no maximum.
    if (col->GetMaxWidth() > 0 && col->GetMaxWidth() < w) w = col->GetMaxWidth();
    col->SetWidth(w);
  }
  for (int y = 0; y < rowCount_; ++y)
    for (int x = 0; x < columnCount_; ++x) {
      TqpxTableCell* c = GetCell(x, y);
      if (!c || c->hidden_ || c->colSpan_ < 2) continue;
      // A merged cell that needs more than its columns give adds the shortfall to the rightmost
      // AutoSize column it covers. Example: need 150 and have 110 give that column 40 more.
      // Without an AutoSize column nothing changes.
      const long double need = c->CalcWidth(), have = SpanWidth(x, c->colSpan_);
      if (need <= have) continue;
      for (int i = std::min(columnCount_, x + c->colSpan_) - 1; i >= x; --i)
        if (TqpxTableColumn* col = GetColumn(i); col && col->GetAutoSize()) {
          col->SetWidth(col->GetWidth() + need - have);
          break;
        }
    }
  UpdateBounds();
}

// Sizes the AutoSize rows. This runs after CalcWidths, because text height depends on the width a
// cell gets.
void TqpxTableObject::CalcHeights() {
  const bool designing = IsDesigning();
  for (int y = 0; y < rowCount_; ++y) {
    TqpxTableRow* row = GetRow(y);
    if (!row || !row->GetAutoSize()) continue;
    long double h = designing ? 0 : row->GetMinHeight();
    for (int x = 0; x < columnCount_; ++x) {
      TqpxTableCell* c = row->GetCell(x);
      if (!c || c->hidden_ || c->rowSpan_ != 1) continue;
      // The cell is given its final width before it is measured, so wrapped text is measured at
      // the real width.
      c->TqpxComponent::SetWidth(SpanWidth(x, c->colSpan_));
      if (Sideways(*c)) continue;
      h = std::max(h, c->CalcHeight());
    }
    if (row->GetMaxHeight() > 0 && row->GetMaxHeight() < h) h = row->GetMaxHeight();
    row->SetHeight(h);
  }
  // Second pass: rows are grown for multi-row cells, and columns widened for sideways cells.
  for (int y = 0; y < rowCount_; ++y)
    for (int x = 0; x < columnCount_; ++x) {
      TqpxTableCell* c = GetCell(x, y);
      if (!c || c->hidden_) continue;
      if (c->rowSpan_ > 1) {
        // The shortfall goes to the lowest AutoSize row the cell covers, as with merged columns.
        c->TqpxComponent::SetWidth(SpanWidth(x, c->colSpan_));
        const long double need = c->CalcHeight(), have = SpanHeight(y, c->rowSpan_);
        if (need > have)
          for (int j = std::min(rowCount_, y + c->rowSpan_) - 1; j >= y; --j)
            if (TqpxTableRow* r = GetRow(j); r && r->GetAutoSize()) {
              r->SetHeight(r->GetHeight() + need - have);
              break;
            }
      }
      // A sideways cell is measured across its full height. Its column may widen even without
      // AutoSize.
      if (Sideways(*c)) {
        c->TqpxComponent::SetHeight(SpanHeight(y, c->rowSpan_));
        const long double need = c->CalcWidth();
        TqpxTableColumn* col = GetColumn(x);
        if (col && need > col->GetWidth()) {
          long double w = need;
          // A maximum never shrinks a column that is already wider. Example: need 120, maximum 100
          // and width 90 give min(120, max(100, 90)) = 100.
          if (col->GetMaxWidth() > 0) w = std::min(w, std::max(col->GetMaxWidth(), col->GetWidth()));
          col->SetWidth(w);
        }
      }
    }
  UpdateBounds();
}

long double TqpxTableObject::CalcHeight() {
  // measured_ is cleared whenever a column or row is added or removed.
  if (measured_) return GetHeight();
  UpdateHiddenCells();
  // Hidden cells are worked out first, because both passes skip covered cells and read the clamped
  // spans.
  CalcWidths();
  CalcHeights();
  return GetHeight();
}

// Counts the tables among this table's ancestors.
int TqpxTableObject::NestingDepth() const {
  int depth = 0;
  for (TqpxComponent* p = GetParent(); p; p = p->GetParent())
    if (dynamic_cast<TqpxTableObject*>(p)) ++depth;
  return depth;
}

// HeaderRows is added only when it differs from the other object, or when the other object is not
// a table.
std::string TqpxTableObject::Diff(const TqpxComponent& other) const {
  std::string s = TqpxStretcheable::Diff(other);
  const auto* o = dynamic_cast<const TqpxTableObject*>(&other);
  if (!o || o->headerRows_ != headerRows_) s += " HeaderRows=\"" + std::to_string(headerRows_) + "\"";
  return s;
}

}  // namespace qpx
