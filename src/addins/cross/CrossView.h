#pragma once
// The cross-tab object: rows and columns collected while the report runs, one or more aggregated
// values per cell, subtotals and grand totals, written into the prepared pages in pieces.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/views/Memo.h"
#include "core/views/View.h"
#include "meta/Strings.h"
#include "meta/Value.h"
#include "platform/Error.h"

namespace qpx {

class TqpxCustomEngine;
class TqpxNullBand;

enum TqpxCrossFunction { cfNone, cfSum, cfMin, cfMax, cfAvg, cfCount };
enum TqpxCrossSortOrder { soAscending, soDescending, soNone, soGrouping };

constexpr int kCrossMaxLevels = 64;

// "Cross-tab is not valid" and the other failures of filling a cross-tab.
class ECrossError : public Exception {
public:
  using Exception::Exception;
};

// The state of one value level of a cell: the aggregate so far and the non-null values seen.
struct TqpxCrossCellState {
  Value value = Value::Null();
  std::int64_t count = 0;
  bool used = false;
};

// One row or column of the matrix: its value per level. Rows hold their cells, addressed by the
// columns' creation numbers.
struct TqpxCrossIndexItem {
  std::vector<Value> values;
  int cellIndex = -1;
  std::vector<std::int32_t> slots;           // cell index -> first state, -1 when absent
  std::vector<TqpxCrossCellState> states;    // cell levels consecutive per cell
  TqpxCrossCellState* Cell(int ci, int levels, bool create);
};

// An ordered collection of rows or columns; lookups go through a hash of the values whatever
// the order, so unsorted levels cost no more than sorted ones.
class TqpxCrossIndex {
public:
  TqpxCrossIndex(int levels, std::vector<TqpxCrossSortOrder> sorts) : levels_(levels), sorts_(std::move(sorts)) {}
  TqpxCrossIndexItem* FindOrInsert(const std::vector<Value>& values, bool& created);
  int Count() const noexcept { return static_cast<int>(items_.size()); }
  TqpxCrossIndexItem* Items(int i) const { return items_[static_cast<std::size_t>(i)].get(); }
  int Levels() const noexcept { return levels_; }
  int NextCellIndex() const noexcept { return nextCellIndex_; }
  // Orders two values of one level: nulls, then booleans, numbers, dates, texts, others.
  static int CompareValues(const Value& a, const Value& b);

private:
  int Compare(const std::vector<Value>& a, const std::vector<Value>& b) const;
  int levels_;
  std::vector<TqpxCrossSortOrder> sorts_;
  std::vector<std::unique_ptr<TqpxCrossIndexItem>> items_;
  std::unordered_map<std::string, TqpxCrossIndexItem*> byKey_;
  int nextCellIndex_ = 0;
};

// An item of a header tree (a column, a row, a subtotal, a caption of a value level).
class TqpxCrossHeader {
public:
  virtual ~TqpxCrossHeader() = default;
  Value value = Value::Null();
  TqpxCustomMemoView* memo = nullptr;
  TqpxCrossHeader* parent = nullptr;
  std::vector<std::unique_ptr<TqpxCrossHeader>> children;
  int level = -1;            // -1 for the root
  bool isTotal = false;
  int totalIndex = 0;        // 0 for data, levels - level for totals
  int index = -1;            // terminal position
  int cellIndex = -1;        // value level of a caption item
  bool isCellHeader = false;
  bool visible = true;
  long double width = 0, height = 0;
  long double left = 0, top = 0, boundsWidth = 0, boundsHeight = 0;
  // Terminals: the data row or column; totals: their storage (a column cell index or a total row).
  TqpxCrossIndexItem* item = nullptr;
  int cellStore = -1;
  int groupFirst = -1;       // totals: first terminal position of the group they close
  TqpxCrossHeader* AddChild(std::unique_ptr<TqpxCrossHeader> child);
  bool IsTerminal() const noexcept { return children.empty(); }
  int Level() const noexcept { return level; }
};

class TqpxCrossColumnHeader : public TqpxCrossHeader {};
class TqpxCrossRowHeader : public TqpxCrossHeader {};
class TqpxCrossCorner : public TqpxCrossHeader {};

// A cut piece: a band of objects and the range of lines it covers.
struct TqpxCrossPiece {
  int first = 0, last = -1;
  long double start = 0, size = 0;
};

class TqpxCustomCrossView : public TqpxView {
public:
  TqpxCustomCrossView();
  ~TqpxCustomCrossView() override;
  std::string_view ClassName() const override { return "TqpxCustomCrossView"; }

  // ---- published properties ----
  long double GetAddHeight() const noexcept { return addHeight_; }
  void SetAddHeight(long double v) { addHeight_ = v; }
  long double GetAddWidth() const noexcept { return addWidth_; }
  void SetAddWidth(long double v) { addWidth_ = v; }
  bool GetAllowDuplicates() const noexcept { return allowDuplicates_; }
  void SetAllowDuplicates(bool v) { allowDuplicates_ = v; }
  bool GetAutoSize() const noexcept { return autoSize_; }
  void SetAutoSize(bool v) { autoSize_ = v; }
  bool GetBorder() const noexcept { return border_; }
  void SetBorder(bool v) { border_ = v; }
  int GetCellLevels() const noexcept { return cellLevels_; }
  virtual void SetCellLevels(int v);
  int GetColumnLevels() const noexcept { return columnLevels_; }
  virtual void SetColumnLevels(int v);
  int GetRowLevels() const noexcept { return rowLevels_; }
  virtual void SetRowLevels(int v);
  int GetDefHeight() const noexcept { return defHeight_; }
  void SetDefHeight(int v) { defHeight_ = v; }
  bool GetDownThenAcross() const noexcept { return downThenAcross_; }
  void SetDownThenAcross(bool v) { downThenAcross_ = v; }
  int GetGapX() const noexcept { return gapX_; }
  void SetGapX(int v) { gapX_ = v; }
  int GetGapY() const noexcept { return gapY_; }
  void SetGapY(int v) { gapY_ = v; }
  bool GetJoinEqualCells() const noexcept { return joinEqualCells_; }
  void SetJoinEqualCells(bool v) { joinEqualCells_ = v; }
  bool GetKeepTogether() const noexcept { return keepTogether_; }
  void SetKeepTogether(bool v) { keepTogether_ = v; }
  bool GetKeepRowsTogether() const noexcept { return keepRowsTogether_; }
  void SetKeepRowsTogether(bool v) { keepRowsTogether_ = v; }
  int GetMaxWidth() const noexcept { return maxWidth_; }
  void SetMaxWidth(int v) { maxWidth_ = v; }
  int GetMinWidth() const noexcept { return minWidth_; }
  void SetMinWidth(int v) { minWidth_ = v; }
  TqpxCustomCrossView* GetNextCross() const noexcept { return nextCross_.As<TqpxCustomCrossView>(); }
  void SetNextCross(TqpxCustomCrossView* v) { nextCross_ = ObjectRef(v == this ? nullptr : v); }
  long double GetNextCrossGap() const noexcept { return nextCrossGap_; }
  void SetNextCrossGap(long double v) { nextCrossGap_ = v; }
  bool GetPlainCells() const noexcept { return plainCells_; }
  void SetPlainCells(bool v) { plainCells_ = v; }
  bool GetRepeatHeaders() const noexcept { return repeatHeaders_; }
  void SetRepeatHeaders(bool v) { repeatHeaders_ = v; }
  bool GetShowColumnHeader() const noexcept { return showColumnHeader_; }
  void SetShowColumnHeader(bool v) { showColumnHeader_ = v; }
  bool GetShowRowHeader() const noexcept { return showRowHeader_; }
  void SetShowRowHeader(bool v) { showRowHeader_ = v; }
  bool GetShowColumnTotal() const noexcept { return showColumnTotal_; }
  void SetShowColumnTotal(bool v) { showColumnTotal_ = v; }
  bool GetShowRowTotal() const noexcept { return showRowTotal_; }
  void SetShowRowTotal(bool v) { showRowTotal_ = v; }
  bool GetShowCorner() const noexcept { return showCorner_; }
  void SetShowCorner(bool v) { showCorner_ = v; }
  bool GetShowTitle() const noexcept { return showTitle_; }
  void SetShowTitle(bool v) { showTitle_ = v; }
  bool GetShowCellBreak() const noexcept { return showCellBreak_; }
  void SetShowCellBreak(bool v) { showCellBreak_ = v; }
  bool GetSuppressNullRecords() const noexcept { return suppressNullRecords_; }
  void SetSuppressNullRecords(bool v) { suppressNullRecords_ = v; }
  std::string OnCalcHeight, OnCalcWidth, OnPrintCell, OnPrintColumnHeader, OnPrintRowHeader;

  // ---- unpublished state ----
  bool ClearBeforePrint = true;
  TqpxCrossFunction GetCellFunctions(int i) const;
  void SetCellFunctions(int i, TqpxCrossFunction f);
  TqpxCrossSortOrder GetColumnSort(int i) const;
  void SetColumnSort(int i, TqpxCrossSortOrder s);
  TqpxCrossSortOrder GetRowSort(int i) const;
  void SetRowSort(int i, TqpxCrossSortOrder s);

  // Host callbacks, after the script events of the same name and with the same arguments.
  std::function<void(long, const Value& rowValues, long double& height)> OnBeforeCalcHeight;
  std::function<void(long, const Value& columnValues, long double& width)> OnBeforeCalcWidth;
  std::function<void(TqpxCustomMemoView&, long row, long column, long cell, const Value& rowValues,
                     const Value& columnValues, const Value& value)>
      OnBeforePrintCell;
  std::function<void(TqpxCustomMemoView&, const Value& indexes, const Value& values, const Value& value)>
      OnBeforePrintColumnHeader, OnBeforePrintRowHeader;

  // ---- template memos (made on first use) ----
  TqpxCustomMemoView& CellMemo(int index);
  TqpxCustomMemoView& CellHeaderMemo(int index);
  TqpxCustomMemoView& ColumnMemo(int index);
  TqpxCustomMemoView& ColumnTotalMemo(int index);
  TqpxCustomMemoView& RowMemo(int index);
  TqpxCustomMemoView& RowTotalMemo(int index);
  TqpxCustomMemoView& CornerMemo(int index);
  // Memo of value level `cell` for a row of total kind `rowTotal` and a column of kind `colTotal`.
  TqpxCustomMemoView& CellMemoFor(int cell, int rowTotal, int colTotal) {
    return CellMemo(cellLevels_ * (rowTotal + colTotal * (rowLevels_ + 1)) + cell);
  }
  // The memos made so far, per list (for tests and the designer).
  int MadeMemos(int list) const { return static_cast<int>(memos_[static_cast<std::size_t>(list)].size()); }
  enum MemoList { mlCell, mlCellHeader, mlColumn, mlColumnTotal, mlRow, mlRowTotal, mlCorner, mlCount };

  // The Memos block: an XML document with root "cross".
  std::string WriteMemos();
  // Throws FormatError on a damaged block.
  void ReadMemos(const std::string& xml);
  const std::string& MemosError() const noexcept { return memosError_; }
  void WriteExtraProperties(TqpxPropDataWriter& writer) const override;
  void ReadExtraProperty(const TqpxPropDataRecord& record) override;

  // ---- the matrix ----
  void BeginMatrix();
  void AddValue(const std::vector<Value>& rows, const std::vector<Value>& columns, const std::vector<Value>& cells);
  virtual void FillMatrix() {}
  virtual bool IsCrossValid() const { return true; }
  // Headers, totals and sizes.
  void EndMatrix();
  bool HasMatrix() const noexcept { return rows_ != nullptr; }

  // After EndMatrix: lines of the table, totals included.
  int ColCount() const { return static_cast<int>(colTerms_.size()); }
  int RowCount() const { return static_cast<int>(rowTerms_.size()); }
  bool IsGrandTotalColumn(int index) const;
  bool IsGrandTotalRow(int index) const;
  bool IsTotalColumn(int index) const;
  bool IsTotalRow(int index) const;
  Value GetValue(int row, int column, int cell) const;
  Value GetColumnIndexes(int column) const;
  Value GetRowIndexes(int row) const;
  long double RowHeaderWidth() const;
  long double ColumnHeaderHeight() const;
  // The laid-out table (after EndMatrix) for tests: column lefts and widths, row tops and heights.
  const std::vector<long double>& ColumnLefts() const noexcept { return colLeft_; }
  const std::vector<long double>& ColumnWidths() const noexcept { return colWidth_; }
  const std::vector<long double>& RowTops() const noexcept { return rowTop_; }
  const std::vector<long double>& RowHeights() const noexcept { return rowHeight_; }

  // ---- life cycle ----
  void BeforeStartReport() override;
  void BeforePrint() override;
  void GetData() override;
  void AfterPrint() override;
  void Draw(Canvas& canvas, long double scaleX, long double scaleY, long double offsetX, long double offsetY) override;

  // What the output wrote last (for tests): pieces across and down, pages used.
  int LastColumnPieces() const noexcept { return lastColumnPieces_; }
  int LastRowPieces() const noexcept { return lastRowPieces_; }

  // Cell memos made at the start of a run (for scripts) when there are no more than this many.
  static constexpr int kEagerCellMemos = 4096;
  // Names of the lists of the Memos block, in their order.
  static const char* const kMemoElements[10];

protected:
  TStrings rowFields_, columnFields_, cellFields_;

private:
  friend class TqpxCrossOutput;
  TqpxCustomMemoView& Memo(MemoList list, int index);
  void InitMemo(MemoList list, int index, TqpxCustomMemoView& m);
  void ResetMemo(TqpxCustomMemoView& m);
  int MemoCount(MemoList list) const;

  // Matrix steps.
  void Accumulate(TqpxCrossCellState& s, TqpxCrossFunction f, const Value& v);
  void BuildHeader(TqpxCrossHeader& root, TqpxCrossIndex& index, bool isColumn, bool hasLevels);
  void ComputeTotals();
  void ComputeSizes();
  void LayoutHeaders();
  Value FinalValue(const TqpxCrossCellState* s, int level, bool isTotal) const;
  const TqpxCrossCellState* CellAt(int row, int column, int level) const;
  std::string FormatValue(TqpxCustomMemoView& memo, const Value& v);
  void Measure(TqpxCustomMemoView& memo, const std::string& text, long double& w, long double& h);
  bool TotalMemoVisible(bool isColumn, int level) const;
  Value LevelValues(const TqpxCrossHeader* terminal, int levels) const;

  long double addHeight_ = 0, addWidth_ = 0;
  bool allowDuplicates_ = true, autoSize_ = true, border_ = true;
  int cellLevels_ = 1, columnLevels_ = 1, rowLevels_ = 1, defHeight_ = 0;
  bool downThenAcross_ = false;
  int gapX_ = 3, gapY_ = 3;
  bool joinEqualCells_ = false, keepTogether_ = false, keepRowsTogether_ = false;
  int maxWidth_ = 200, minWidth_ = 0;
  ObjectRef nextCross_;
  long double nextCrossGap_ = 0;
  bool plainCells_ = false, repeatHeaders_ = true, showColumnHeader_ = true, showRowHeader_ = true;
  bool showColumnTotal_ = true, showRowTotal_ = true, showCorner_ = true, showTitle_ = true;
  bool showCellBreak_ = true, suppressNullRecords_ = true;

  std::vector<TqpxCrossFunction> functions_;
  std::vector<TqpxCrossSortOrder> columnSort_, rowSort_;
  std::vector<std::unique_ptr<TqpxCustomMemoView>> memos_[mlCount];
  std::string memosError_;

  // Matrix and headers.
  bool noRows_ = false, noColumns_ = false;
  std::unique_ptr<TqpxCrossIndex> rows_, columns_;
  std::vector<std::unique_ptr<TqpxCrossIndexItem>> totalRows_;
  std::unique_ptr<TqpxCrossColumnHeader> columnHeader_;
  std::unique_ptr<TqpxCrossRowHeader> rowHeader_;
  std::unique_ptr<TqpxCrossCorner> corner_;
  std::vector<TqpxCrossHeader*> colTerms_, rowTerms_;
  bool built_ = false;
  // Lines of the laid-out table: one per terminal, or per terminal and value level.
  std::vector<long double> colLeft_, colWidth_, rowTop_, rowHeight_;
  std::vector<int> colLineTerm_, colLineLevel_, rowLineTerm_, rowLineLevel_;
  std::vector<long double> rowLevelWidth_, colLevelHeight_;
  // Captions of the value levels, one per line when shown.
  std::vector<std::unique_ptr<TqpxCrossHeader>> colCaptions_, rowCaptions_;
  long double rowHeaderWidth_ = 0, columnHeaderHeight_ = 0, tableWidth_ = 0, tableHeight_ = 0;
  bool cornerVisible_ = false;
  long double titleHeight_ = 0, captionSize_ = 0;
  std::unordered_map<std::string, std::pair<long double, long double>> measureCache_;
  bool printedHidden_ = false, savedVisible_ = true;
  // While the table is written, a new page may show this object's band again (a title at the top
  // of every page): that showing must neither restart nor rewrite the matrix.
  bool writing_ = false;
  int lastColumnPieces_ = 0, lastRowPieces_ = 0;
  int prevCrossLastPage_ = -1;
};

// Filled by the script with AddValue.
class TqpxCrossView : public TqpxCustomCrossView {
public:
  TqpxCrossView();
  std::string_view ClassName() const override { return "TqpxCrossView"; }
  void SetCellLevels(int v) override;
  void SetColumnLevels(int v) override;
  void SetRowLevels(int v) override;
  bool IsCrossValid() const override;
  const TStrings& RowFields() const noexcept { return rowFields_; }
  const TStrings& ColumnFields() const noexcept { return columnFields_; }
  const TStrings& CellFields() const noexcept { return cellFields_; }

private:
  void Rename();
};

// Fills itself from a dataset: one line per level, a field name or an expression.
class TqpxDBCrossView : public TqpxCustomCrossView {
public:
  TqpxDBCrossView() = default;
  std::string_view ClassName() const override { return "TqpxDBCrossView"; }
  TStrings& RowFields() noexcept { return rowFields_; }
  TStrings& ColumnFields() noexcept { return columnFields_; }
  TStrings& CellFields() noexcept { return cellFields_; }
  const TStrings& RowFields() const noexcept { return rowFields_; }
  const TStrings& ColumnFields() const noexcept { return columnFields_; }
  const TStrings& CellFields() const noexcept { return cellFields_; }
  void FillMatrix() override;
  bool IsCrossValid() const override;
  // The dataset set, or the one of that user name.
  TqpxDataSet* Source() const;
};

// Registers the cross-tab classes and their script members. Safe to call more than once.
void RegisterCrossClasses();

}  // namespace qpx
