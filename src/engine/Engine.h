#pragma once
// The band engine: walks the report pages, iterates the datasets of their data bands in master-detail
// order, shows every band where it belongs (titles, headers, rows, footers, summaries), breaks pages
// and columns, keeps blocks together, splits what fits on no page, and writes the finished bands into
// the prepared-pages store.
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/pages/Page.h"
#include "core/report/Engine.h"
#include "engine/Aggregate.h"
#include "engine/BandTree.h"
#include "engine/Stretch.h"

namespace qpx {

class TqpxDataSet;
class TqpxPreviewPages;
class TqpxUserDataSet;
class TqpxXMLItem;

struct TqpxHeaderListItem {
  TqpxBand* Band = nullptr;
  long double Left = 0;
  bool IsInKeepList = false;
};

// Bands reprinted at the top of every page or column.
class TqpxHeaderList {
public:
  void AddItem(TqpxBand* band, bool inKeepList, long double left) { items_.push_back({band, left, inKeepList}); }
  void RemoveItem(TqpxBand* band);
  void Clear() { items_.clear(); }
  int Count() const noexcept { return static_cast<int>(items_.size()); }
  TqpxHeaderListItem& Items(int i) { return items_.at(static_cast<std::size_t>(i)); }
  bool Contains(const TqpxBand* band) const;

private:
  std::vector<TqpxHeaderListItem> items_;
};

class TqpxEngine : public TqpxCustomEngine {
public:
  // Runaway runs end with an error at this many prepared pages.
  static inline int MaxPreparedPages = 100000;
  // Bands written onto one prepared page (zero-height bands never break a page).
  static inline int MaxBandsPerPage = 200000;
  // Nesting of band output (child chains, keep and split re-entry) and of data levels.
  static constexpr int kMaxOutputDepth = 64;
  // Page columns considered at most; more are treated as this many.
  static constexpr int kMaxColumns = 1000;
  // Subreports running inside subreports, at most.
  static constexpr int kMaxSubreportDepth = 32;
  // Copies one vertical master may get from its vertical bands, at most.
  static inline int kMaxVerticalCells = 200000;

  explicit TqpxEngine(TqpxReport* report);
  ~TqpxEngine() override;
  std::string_view ClassName() const override { return "TqpxEngine"; }

  bool Run(bool runDialogs, bool clearLast, TqpxComponent* page) override;
  bool Initialize() override;
  void Finalize() override;

  TqpxBand* ShowBand(TqpxBand* band) override;
  void ShowBandOfClass(std::string_view className) override;
  void ShowBandByName(const std::string& bandName) override;
  void Stretch(TqpxReportComponent* container) override;
  void UnStretch(TqpxReportComponent* container) override;
  void PrepareShiftTree(TqpxReportComponent* container) override;

  void NewPage() override;
  void NewColumn() override;
  void EndPage() override;
  void BreakAllKeep() override;
  long double HeaderHeight(bool addReprintOnNewPage = true) override;
  long double FooterHeight() override;
  long double FreeSpace() override;
  long double GetPageHeight() override;

  Value GetAggregateValue(const std::string& name, const std::string& expression, TqpxBand* band,
                          int flags) override;
  void AddAnchor(const std::string& text) override;
  int GetAnchorPage(const std::string& text) override;
  Object* GetPostProcessor() override;
  void ProcessObject(TqpxReportComponent* obj) override;

  // Let the host process its pending messages (unless EnableThreadSafe): at the start of every
  // data-band run and every split step.
  std::function<void(TqpxReport&)> OnProcessMessages;

  TqpxBandTree& Tree() noexcept { return tree_; }
  TqpxHeaderList& HeaderList() noexcept { return headerList_; }
  TqpxAggregateList& Aggregates() noexcept { return aggregates_; }
  const std::vector<std::pair<std::string, int>>& HBandNamesTree() const noexcept { return FHBandNamesTree; }
  // Drill names of the drill-down groups the user toggled; kept from run to run.
  std::set<std::string> DrillState;

  // ---- state of the page being built ----
  bool FCallFromAddPage = false, FCallFromEndPage = false, FCallFromPHeader = false;
  TqpxBand* FCurBand = nullptr;
  TqpxBand* FLastBandOnPage = nullptr;
  bool FDontShowHeaders = false;
  bool FFirstReportPage = false;
  long double FFirstColumnY = 0;
  bool FIsFirstBand = false, FIsFirstPage = false, FIsLastPage = false, FTitlePrinted = false;
  std::vector<std::pair<std::string, int>> FHBandNamesTree;
  TqpxBand* FKeepBand = nullptr;
  bool FKeeping = false, FKeepHeader = false, FKeepFooter = false;
  long double FKeepCurY = 0;
  int FKeepPosition = 0, FKeepOutline = -1, FKeepAnchor = -1;
  long double FPrevFooterHeight = 0;
  TqpxReportPage* FPage = nullptr;
  long double FPageCurX = 0;
  TqpxBand* FStartNewPageBand = nullptr;
  int FSubSavePageN = 0;
  long double FSubSaveCurY = 0;
  bool FBreakShowBandTree = false;
  bool FLockResetAggregates = false;
  // While subreports printed on their parent run, bands are copied in here instead of the store.
  TqpxNullBand* FOutputTo = nullptr;
  // The vertical master being laid out, its reprinted vertical headers and its page boundaries.
  TqpxBand* FVMasterBand = nullptr;
  TqpxHeaderList FVHeaderList;
  std::vector<int> FVPageList;

private:
  friend struct EngineRunGuard;
  TqpxPreviewPages& Store();
  void CheckTerminated() const;
  bool Terminated() const;
  void ProcessMessages();
  void SyncRunValues();
  void CheckCaps();

  // run
  void RunReportPages(TqpxReportPage* only);
  void RunPage(TqpxReportPage& page);
  bool RunDialogs();
  void ShowPageObjects();
  void StartPage();
  void AddPage();
  // Fixes the current prepared page's size on endless pages (`height`: used height in report units).
  void UpdateEndlessSize(long double height);
  std::vector<TqpxReportPage*> ReportPages() const;

  // data bands
  TqpxDataSet* DataSetOf(TqpxBand* band);
  void RunDataBands(const std::vector<TqpxBand*>& bands, int depth);
  void RunDataBand(TqpxDataBand& band, int depth);
  bool HasData(TqpxBand* band, int depth);
  bool FilterPasses(TqpxDataBand& band);
  std::vector<TqpxGroupHeader*> GroupChain(TqpxDataBand& band);
  void ApplyDrillDown(TqpxDataBand& band, std::vector<TqpxGroupHeader*>& chain, std::size_t from);
  void ShowGroupHeaders(std::vector<TqpxGroupHeader*>& chain, std::size_t from, bool firstRow);
  void ShowGroupFooters(TqpxDataBand& band, std::vector<TqpxGroupHeader*>& chain, std::size_t from);
  void CheckGroups(TqpxDataBand& band, std::vector<TqpxGroupHeader*>& chain);
  void RememberShownRow(TqpxDataBand& band);
  // Adds the band's outline item; true when one was added (the caller leaves its level later).
  bool AddOutline(TqpxBand& band);
  void AdvanceColumn(TqpxDataBand& band, long double rowStartY, int rowStartPos);
  void FillChildRows(TqpxDataBand& band, int storePages, int position, int outline, int anchor,
                     TqpxXMLItem* outlineLevel);
  void ShiftOutline(TqpxXMLItem* level, int from, long top);

  // band output
  TqpxBand* ShowBandAt(TqpxBand* band, int depth);
  void OutputBand(TqpxBand& band);
  void PlaceBand(TqpxBand& band);
  void ProcessBandExpressions(TqpxBand& band);
  void ReprintBand(TqpxBand* band, long double left);
  void SplitBand(TqpxBand& band);
  bool IsMultiColumn(const TqpxBand& band) const;

  // keep blocks
  void OpenKeep(TqpxBand* band, int position = -1);
  void CloseKeep(TqpxBand* band);
  // A data band's footer; with `openKeep` a KeepFooter band keeps it with its last row.
  void ShowDataFooter(TqpxDataBand& band, TqpxBand* footer, int keepFooterPos, bool openKeep);

  // subreports
  void CheckSubreports(std::vector<std::string>& errors);
  void RunSubreportPage(TqpxSubreport& sub);
  void PrintOnParent(TqpxReportComponent& container);
  void CollectBand(TqpxBand& band);
  void RunSubreportsAfter(TqpxBand& band, long double height);

  // vertical bands
  void MoveCellsIntoVerticalBands(TqpxReportPage& page);
  void ReturnCellsToTheirBands();
  void RunVerticalMaster(TqpxBand& master);
  void RunVerticalBands(const std::vector<TqpxBand*>& bands, int depth);
  void ShowVerticalBand(TqpxBand& band);
  void WriteVerticalMaster(TqpxBand& master);
  void EndVerticalMaster(TqpxBand& master);

  // pages and columns
  long double ColumnOffset(int column) const;
  int PageColumns() const;
  long double BandHeightWithChildren(TqpxBand* band);
  void ShowPageFooter();
  void ShowOverlay(bool onTop);

  TqpxStretcher stretcher_;
  TqpxBandTree tree_;
  TqpxHeaderList headerList_;
  TqpxAggregateList aggregates_;
  // Rows last shown per data band, so that group footers can read the finished group's last row.
  std::unordered_map<const TqpxBand*, long long> lastShownRow_;
  std::unordered_map<const TqpxBand*, std::unique_ptr<TqpxUserDataSet>> virtualDataSets_;
  struct SavedGeometry {
    long double left, top, width, height;
    bool visible;
  };
  std::unordered_map<const TqpxComponent*, SavedGeometry> savedBands_;
  std::unordered_map<const TqpxGroupHeader*, Value> groupValues_;
  std::unordered_map<const TqpxGroupHeader*, bool> groupOutline_;
  TqpxPreviewPages* store_ = nullptr;
  int outputDepth_ = 0;
  bool summaryShowing_ = false;
  bool pageObjectBand_ = false;
  // Kept-header position for multi-column bands (Algorithms 12).
  int keptHeaderPos_ = -1;
  long double keptHeaderY_ = 0;
  bool fillingChild_ = false;
  TqpxXMLItem* keepOutlineLevel_ = nullptr;
  int bandsOnPage_ = 0;
  int subreportDepth_ = 0;
  struct MovedCell {
    TqpxReportComponent* obj;
    TqpxBand* home;
    TqpxBand* vband;
    long index;
  };
  std::vector<MovedCell> movedCells_;
  std::unordered_set<const TqpxBand*> hasVBands_;
  bool vMasterAllowSplit_ = false;
  int vMasterPage_ = 0;
  long double vMasterPageWidth_ = 0;
  int vCellsThisMaster_ = 0;
  bool reshowingVHeaders_ = false;
};

// Makes every report's engine a TqpxEngine from now on.
void RegisterEngine();

}  // namespace qpx
