#pragma once
// The table object: a fixed grid of text cells. Its children are the columns, then the rows; a
// row's children are its cells, one per column. Cells may be merged over several columns and rows,
// columns and rows may size themselves to their contents, and a table taller than the free space
// is split between whole rows (optionally repeating its first rows as a header on every part).
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/views/Memo.h"

namespace qpx {

class TqpxTableObject;
class TqpxTableRow;

// Grid limits: beyond these a count is refused with a clear error rather than allocated.
inline constexpr int kTableMaxRows = 1000000;
inline constexpr int kTableMaxColumns = 10000;
inline constexpr long kTableMaxCells = 2000000;
// Tables inside cells of tables, deeper than this, print nothing (with a warning).
inline constexpr int kTableMaxNesting = 8;

// Inner margins of the objects a cell contains.
class TqpxContainerPadding : public Object {
public:
  std::string_view ClassName() const override { return "TqpxContainerPadding"; }
  long double GetLeft() const noexcept { return left_; }
  void SetLeft(long double v) { Set(left_, v); }
  long double GetTop() const noexcept { return top_; }
  void SetTop(long double v) { Set(top_, v); }
  long double GetRight() const noexcept { return right_; }
  void SetRight(long double v) { Set(right_, v); }
  long double GetBottom() const noexcept { return bottom_; }
  void SetBottom(long double v) { Set(bottom_, v); }
  void Assign(const TqpxContainerPadding& o) {
    left_ = o.left_;
    top_ = o.top_;
    right_ = o.right_;
    bottom_ = o.bottom_;
  }

private:
  static void Set(long double& field, long double v);
  long double left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
};

class TqpxTableCell : public TqpxCustomMemoView {
public:
  TqpxTableCell();
  std::string_view ClassName() const override { return "TqpxTableCell"; }

  int GetColSpan() const noexcept { return colSpan_; }
  int GetRowSpan() const noexcept { return rowSpan_; }
  // Below 1 becomes 1; outside template reading a span is cut to the grid.
  void SetColSpan(int v);
  void SetRowSpan(int v);
  // Stores spans as given (clamped to 1 and the grid limits), without looking at the grid.
  void SetSpansRaw(int colSpan, int rowSpan);
  TqpxContainerPadding& ContainerPadding() noexcept { return padding_; }
  const TqpxContainerPadding& ContainerPadding() const noexcept { return padding_; }
  bool Hidden() const noexcept { return hidden_; }

  TqpxTableRow* Row() const noexcept;
  TqpxTableObject* Table() const noexcept;
  // Place in the row (the column index); -1 outside a row.
  int ColumnIndex() const;

  // Cells are always visible.
  void SetVisible(bool) override;
  bool IsAcceptAsChild(TqpxComponent* parent) override;
  bool IsLeftStored() const override { return false; }
  bool IsTopStored() const override { return false; }
  bool IsWidthStored() const override { return false; }
  bool IsHeightStored() const override { return false; }

  // The text height, or the lowest contained object plus the bottom padding when that is lower.
  long double CalcHeight() override;
  void BeforePrint() override;
  void AfterPrint() override;
  // Runs the contained objects through the engine (data, stretching) once per print.
  void PrepareContents();
  std::string Diff(const TqpxComponent& other) const override;
  // Copies the look (font, frame, fill, alignment, rotation, wrapping) of another cell.
  void CopyAppearanceFrom(const TqpxTableCell& other);

private:
  friend class TqpxTableObject;
  int colSpan_ = 1, rowSpan_ = 1;
  TqpxContainerPadding padding_;
  bool hidden_ = false;
  // The visible cell whose span covers this hidden one, and where it starts.
  TqpxTableCell* owner_ = nullptr;
  int ownerRow_ = -1, ownerCol_ = -1;
  bool inEngine_ = false;     // the engine is stretching the contents: its calls back are ignored
  bool contentsReady_ = false;
  bool printing_ = false;  // BeforePrint ran; AfterPrint restores the text
};

// Columns and rows. They are components with no look of their own; they derive from the view only
// so that prepared pages, which hold nothing but bands and views, can keep a part of a table.
class TqpxTableRowColumnBase : public TqpxView {
public:
  std::string_view ClassName() const override { return "TqpxTableRowColumnBase"; }
  bool GetAutoSize() const noexcept { return autoSize_; }
  void SetAutoSize(bool v) { autoSize_ = v; }
  int GetIndex() const noexcept { return index_; }
  void SetIndex(int v) { index_ = v; }
  TqpxTableObject* Table() const noexcept;
  bool IsAcceptAsChild(TqpxComponent* parent) override;
  bool IsLeftStored() const override { return false; }
  bool IsTopStored() const override { return false; }

protected:
  // Negative and NaN sizes are refused: the old value stays.
  static bool SaneSize(long double v) { return v == v && v >= 0 && v <= 1e7L; }

private:
  bool autoSize_ = false;
  int index_ = 0;
};

class TqpxTableColumn : public TqpxTableRowColumnBase {
public:
  TqpxTableColumn();
  std::string_view ClassName() const override { return "TqpxTableColumn"; }
  void SetWidth(long double v) override;
  long double GetMinWidth() const noexcept { return minWidth_; }
  void SetMinWidth(long double v);
  long double GetMaxWidth() const noexcept { return maxWidth_; }
  void SetMaxWidth(long double v);
  bool IsHeightStored() const override { return false; }

private:
  long double minWidth_ = 0, maxWidth_ = 75.5906L;
};

class TqpxTableRow : public TqpxTableRowColumnBase {
public:
  TqpxTableRow();
  std::string_view ClassName() const override { return "TqpxTableRow"; }
  void SetHeight(long double v) override;
  long double GetMinHeight() const noexcept { return minHeight_; }
  void SetMinHeight(long double v);
  long double GetMaxHeight() const noexcept { return maxHeight_; }
  void SetMaxHeight(long double v);
  bool IsWidthStored() const override { return false; }
  int CellCount() const noexcept { return static_cast<int>(Objects().Count()); }
  std::string Diff(const TqpxComponent& other) const override;
  TqpxTableCell* GetCell(int index) const;

private:
  long double minHeight_ = 0, maxHeight_ = 0;
};

// Thrown for counts beyond the grid limits and grid operations with impossible arguments.
class ETableError : public Exception {
public:
  using Exception::Exception;
};

class TqpxTableObject : public TqpxStretcheable {
public:
  TqpxTableObject();
  ~TqpxTableObject() override;
  std::string_view ClassName() const override { return "TqpxTableObject"; }

  // ---- properties ----
  int ColumnCount() const noexcept { return columnCount_; }
  int RowCount() const noexcept { return rowCount_; }
  void SetColumnCount(int n);
  void SetRowCount(int n);
  long double GetDefaultCellWidth() const noexcept { return defaultCellWidth_; }
  void SetDefaultCellWidth(long double v);
  long double GetDefaultCellHeight() const noexcept { return defaultCellHeight_; }
  void SetDefaultCellHeight(long double v);
  bool GetCopyAppearance() const noexcept { return copyAppearance_; }
  void SetCopyAppearance(bool v) { copyAppearance_ = v; }
  int GetHeaderRows() const noexcept { return headerRows_; }
  void SetHeaderRows(int v) { headerRows_ = v < 0 ? 0 : v; }

  // ---- grid ----
  TqpxTableColumn* GetColumn(int index) const;
  TqpxTableRow* GetRow(int index) const;
  TqpxTableCell* GetCell(int x, int y) const;
  TqpxTableColumn* AddColumn(std::unique_ptr<TqpxTableColumn> column = nullptr);
  TqpxTableColumn* InsertColumn(int index, std::unique_ptr<TqpxTableColumn> column = nullptr);
  void DeleteColumn(int index);
  TqpxTableRow* AddRow(std::unique_ptr<TqpxTableRow> row = nullptr);
  TqpxTableRow* InsertRow(int index, std::unique_ptr<TqpxTableRow> row = nullptr);
  void DeleteRow(int index);
  TqpxTableColumn* CreateNewColumn(int index);
  TqpxTableRow* CreateNewRow(int index);
  void MoveColumn(int index1, int index2);
  // Merges the rectangle (inclusive); with left < 0 the rectangle around the selected cells.
  void JoinSelection(int left = -1, int top = -1, int right = -1, int bottom = -1);
  void SplitCell(TqpxTableCell* cell);
  void SplitSelected();
  long double GetTableWidth() const { return GetWidth(); }
  long double GetTableHeight() const { return GetHeight(); }
  void SetTableWidth(long double w);
  void SetTableHeight(long double h);

  // ---- object model hooks ----
  bool IsAcceptAsChild(TqpxComponent* parent) override;
  void UpdateBounds() override;
  void AlignChildren(bool ignoreInvisible = false, TqpxMirrorControlModes mirrorModes = {}) override;
  void Loaded() override;
  long double CalcHeight() override;
  void GetData() override;
  void BeforePrint() override;
  void AfterPrint() override;
  void InitPart() override;
  long double DrawPart() override;
  bool HasNextDataPart(long double freeSpace) override;
  bool ExportInternal(Object* filter) override;
  void Draw(Canvas& canvas, long double scaleX, long double scaleY, long double offsetX, long double offsetY) override;
  std::string Diff(const TqpxComponent& other) const override;

  // Re-applies the spans (cut to the grid) and marks the cells under spans hidden.
  void UpdateHiddenCells();
  // Automatic column widths and row heights (steps of CalcHeight).
  void CalcWidths();
  void CalcHeights();
  // Number of tables this one lies in (0 for a table on a band).
  int NestingDepth() const;
  // The row the next part starts with while the table is split.
  int BreakRow() const noexcept { return breakRow_; }

protected:
  void HandleChildListChange(TqpxComponent* child, TqpxListNotification action) override;

private:
  TqpxTableCell* NewCell(TqpxTableRow& row, int index, const TqpxTableCell* lookLike);
  void FillRow(TqpxTableRow& row, const TqpxTableRow* lookLike);
  long double SpanWidth(int x, int span) const;
  long double SpanHeight(int y, int span) const;
  void CheckGrowth(long columns, long rows) const;
  void Warn(const std::string& text) const;
  void GiveName(TqpxComponent& obj);
  bool PageIsEmpty(long double freeHeight) const;
  // Height from the table's top to the foot of an empty page; negative without an engine.
  long double PageRoom() const;
  // Splitting: the rows are moved out of the children once and put back part by part.
  void BeginSplit();
  void ReturnPartRows();
  void EndSplit();
  void InsertPartRow(std::size_t source);

  int columnCount_ = 0, rowCount_ = 0;
  long double defaultCellWidth_ = 75.5906L, defaultCellHeight_ = 18.89765L;
  bool copyAppearance_ = false;
  int headerRows_ = 0;
  bool measured_ = false;  // the layout of this print is done
  bool drawCells_ = false;
  bool overlapWarned_ = false;
  bool tooDeep_ = false;
  TqpxComponent* nameRoot_ = nullptr;
  std::map<std::string, long> nameCounters_;

  // State of a split run.
  int breakRow_ = 0;
  bool splitting_ = false;
  long double engineRemaining_ = 0;
  std::vector<std::unique_ptr<TqpxComponent>> stash_;
  std::vector<long double> stashHeights_;
  std::vector<long double> stashRest_;  // height of the rows from each row to the end
  std::vector<std::pair<int, int>> stashSpans_;   // spans of every cell before splitting
  std::vector<std::pair<int, int>> stashOwners_;  // column and row of the span covering a hidden cell
  std::vector<std::size_t> partRows_;
  struct Replaced {
    TqpxTableRow* row;
    int column;
    std::unique_ptr<TqpxComponent> original;
  };
  std::vector<Replaced> replaced_;
  // Sizes before printing: auto sizes are restored afterwards.
  std::vector<long double> savedColumnWidths_, savedRowHeights_;
};

// Registers the table classes with the class registry (after the view classes). Safe to call more
// than once.
void RegisterTableClasses();

}  // namespace qpx
