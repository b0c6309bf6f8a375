#pragma once
// Totals of a run: every SUM, AVG, MIN, MAX and COUNT call written in the texts of footer-type bands
// is registered before the run with one accumulator, fed with each shown row of its data band and
// reset once its footer has been printed.
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/script/ReportScript.h"
#include "meta/Value.h"

namespace qpx {

class TqpxBand;
class TqpxBandTree;
class TqpxCustomMemoView;
class TqpxDataBand;
class TqpxReport;
class TqpxReportPage;

enum TqpxAggregateFunction { agSum = 0, agAvg = 1, agMin = 2, agMax = 3, agCount = 4 };

class TqpxAggregateItem {
public:
  TqpxAggregateFunction FAggregateFunction = agSum;
  std::string FExpression;
  TqpxDataBand* FBand = nullptr;
  TqpxBand* FParentBand = nullptr;
  bool FCountInvisibleBands = false;
  bool FDontReset = false;
  bool FIsPageFooter = false;
  std::string FOriginalName;
  std::string FMemoName;
  Value FItemsValue = Value::Null();
  int FItemsCount = 0;
  Value FLastValue = Value::Null();
  int FLastCount = 0;
  Value FSavedValue = Value::Null();
  int FSavedCount = 0;
  bool FKeeping = false;
  Value FTempItemsValue = Value::Null();
  int FTempItemsCount = 0;
  // The state of the temporary values before the latest row, so a row can leave a keep block too.
  Value FLastTempValue = Value::Null();
  int FLastTempCount = 0;
  bool FLastWasKept = false;
  // Per vertical column; grown on demand, so any column number has its own entry.
  std::vector<Value> FItemsArray;
  std::vector<int> FItemsCountArray;
  int FVColumn = 0;
  TqpxReport* FReport = nullptr;
  // A plain field reference is read straight from its dataset (0: not looked at yet, 1: a field,
  // 2: anything else, evaluated by the report).
  int FDirectState = 0;
  TqpxReportScript::DirectField FDirect;

  // Adds the current row; `given` is the row's value when another item of the same expression
  // already evaluated it, and `computed` receives the value this item evaluated.
  void Calc(const Value* given = nullptr, Value* computed = nullptr);
  void DeleteValue();
  void Reset();
  void ResetAll();
  void StartKeep();
  void EndKeep();
  Value GetValue() const;
};

class TqpxAggregateList {
public:
  explicit TqpxAggregateList(TqpxReport* report) : report_(report) {}

  // Registers the calls of one source page; the tree must be prepared for the page.
  void AddItems(TqpxReportPage& page, TqpxBandTree& tree);
  void AddValue(const TqpxBand* band, int vColumn = 0);
  void DeleteValue(const TqpxBand* band);
  void Reset(const TqpxBand* parentBand);
  void ClearValues();
  void StartKeep();
  void EndKeep();
  // A keep block opened behind the band's latest row: that row leaves the page totals for the block.
  void KeepLastRow(const TqpxBand* band);
  void SaveValue(const TqpxBand* band);
  void RestoreValue(const TqpxBand* band);
  Value GetValue(const TqpxBand* parentBand, const std::string& complexName, int vColumn = 0);
  Value GetValue(const TqpxBand* parentBand, int vColumn, const std::string& name, const std::string& expression,
                 const TqpxBand* band, int flags);
  void Clear() { items_.clear(); }
  int Count() const noexcept { return static_cast<int>(items_.size()); }
  TqpxAggregateItem& Items(int i) { return *items_.at(static_cast<std::size_t>(i)); }

  // Bounds of the registration scan: bad templates must not make it run away.
  static constexpr int kMaxScanDepth = 64;
  static constexpr std::size_t kMaxItems = 100000;

private:
  void ScanBand(TqpxBand* band, TqpxDataBand* dataBand, TqpxBand* parentOverride = nullptr);
  void ScanMemo(TqpxCustomMemoView& memo, TqpxBand* parent, TqpxDataBand* dataBand);
  void ScanExpression(const std::string& text, TqpxCustomMemoView& memo, TqpxBand* parent, TqpxDataBand* dataBand,
                      int depth);
  void AddItem(const std::string& call, TqpxCustomMemoView& memo, TqpxBand* parent, TqpxDataBand* dataBand);
  void ScanDataBand(TqpxDataBand* band, TqpxBandTree& tree, int depth);

  TqpxReport* report_;
  std::vector<std::unique_ptr<TqpxAggregateItem>> items_;
  // Variables already followed in the current text (a variable naming itself is read once).
  std::unordered_set<std::string> seenVariables_;
  std::unordered_set<const TqpxBand*> scannedBands_;
  // Values of the current row by expression, shared by the items of one band (kept for its capacity).
  std::vector<std::pair<const std::string*, Value>> evaluated_;
  int addValueDepth_ = 0;
};

}  // namespace qpx
