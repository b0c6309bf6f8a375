// The run of the band engine: initialising, the passes, report pages and their page runs, dialogs,
// and the finalisation that always runs.
#include <chrono>
#include <cmath>
#include <ctime>

#include "core/data/DataSet.h"
#include "core/report/Report.h"
#include "engine/Engine.h"
#include "platform/Error.h"
#include "platform/Texts.h"
#include "preview/PreviewPages.h"
#include "xml/XML.h"

namespace qpx {

namespace {

// Days since 1899-12-30, local time.
double LocalNowDays() {
  // Adds the local offset to the Unix time and converts it to days: t 0 with an offset of 3600
  // gives 0.0417 plus 25569.
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  const double seconds = static_cast<double>(t) + static_cast<double>(tm.tm_gmtoff);
  return seconds / 86400.0 + 25569.0;
}

// Six significant digits: 210.0 gives "210" and 297.123456 gives "297.123".
std::string NumberText(long double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6Lg", v);
  return buf;
}

}  // namespace

// Removes only the first entry for the band.
void TqpxHeaderList::RemoveItem(TqpxBand* band) {
  for (auto it = items_.begin(); it != items_.end(); ++it)
    if (it->Band == band) {
      items_.erase(it);
      return;
    }
}

bool TqpxHeaderList::Contains(const TqpxBand* band) const {
  for (const auto& it : items_)
    if (it.Band == band) return true;
  return false;
}

// The stretcher calls back into the engine to print subreports that print on their parent.
TqpxEngine::TqpxEngine(TqpxReport* report) : TqpxCustomEngine(report), stretcher_(report), aggregates_(report) {
  stretcher_.OnPrintOnParentSubreports = [this](TqpxReportComponent& container) { PrintOnParent(container); };
}

TqpxEngine::~TqpxEngine() = default;

// Throws rather than returning a null store.
TqpxPreviewPages& TqpxEngine::Store() {
  if (!store_) throw Exception("the band engine needs a prepared-pages store");
  return *store_;
}

// With no report there is nothing to stop.
bool TqpxEngine::Terminated() const { return FReport && FReport->Terminated.load(); }

// Skipped in thread-safe mode; otherwise the host callback runs and progress reports the prepared
// page count.
void TqpxEngine::ProcessMessages() {
  if (!FReport || FReport->EngineOptions().EnableThreadSafe) return;
  if (OnProcessMessages) OnProcessMessages(*FReport);
  FReport->InternalOnProgress(0, store_ ? store_->GetCount() : 0);
}

// Stops the run once the store holds more than MaxPreparedPages.
void TqpxEngine::CheckCaps() {
  if (store_ && store_->GetCount() > MaxPreparedPages)
    throw Exception("clTooManyPages", "The report has more than " + std::to_string(MaxPreparedPages) +
                                          " prepared pages; the run was stopped");
}

// Copies the engine counters into the script's run values so that scripts and expressions see the
// current page and line; a negative current page reads as 0.
void TqpxEngine::SyncRunValues() {
  TqpxRunValues& rv = FReport->ReportScript().RunValues();
  rv.startDate = FStartDate;
  rv.startTime = FStartTime;
  if (store_) {
    rv.curPage = store_->CurPage() < 0 ? 0 : store_->CurPage();
    rv.page = store_->GetLogicalPageNo();
    rv.totalPages = store_->GetLogicalTotalPages();
  }
  rv.engineTotalPages = FTotalPages;
  rv.curLine = FCurLine;
  rv.curLineThrough = FCurLineThrough;
  rv.curTableRow = FCurTableRow;
  rv.curTableColumn = FCurTableColumn;
}

// Report pages in object order; dialog pages and other objects are skipped.
std::vector<TqpxReportPage*> TqpxEngine::ReportPages() const {
  std::vector<TqpxReportPage*> pages;
  for (TqpxComponent* c : FReport->Objects().ToVector())
    if (auto* p = dynamic_cast<TqpxReportPage*>(c)) pages.push_back(p);
  return pages;
}

// ---- initialise and finalise ---------------------------------------------------------------------------

bool TqpxEngine::Initialize() {
  // The store is FPreviewPages if that is a TqpxPreviewPages, else the report's own; Store()
  // throws if neither is.
  FPrevFooterHeight = 0;
  store_ = dynamic_cast<TqpxPreviewPages*>(FPreviewPages);
  if (!store_) store_ = dynamic_cast<TqpxPreviewPages*>(&FReport->PreviewPages());
  FPreviewPages = store_;
  Store().Initialize();
  Store().AddPageAction = apAdd;
  const double now = LocalNowDays();
  FStartDate = std::floor(now);
  FStartTime = now;
  FRunning = true;
  FKeeping = false;
  FKeepBand = nullptr;
  FKeepHeader = FKeepFooter = false;
  FCurVColumn = 0;
  FCurBand = FLastBandOnPage = FStartNewPageBand = nullptr;
  headerList_.Clear();
  tree_.Clear();
  groupValues_.clear();
  FHBandNamesTree.clear();
  FOutputTo = nullptr;
  subreportDepth_ = 0;
  ClearWarnings();

  std::vector<std::string> errors;
  for (TqpxReportPage* page : ReportPages()) {
    for (TqpxComponent* c : page->Objects().ToVector()) {
      auto* band = dynamic_cast<TqpxBand*>(c);
      if (!band) continue;
      // Design geometry is saved once per band and put back by Finalize.
      if (!savedBands_.count(band))
        savedBands_[band] = {band->GetLeft(), band->GetTop(), band->GetWidth(), band->GetHeight(), band->GetVisible()};
      if (!band->GetVertical()) stretcher_.ShiftEngine().PrepareShiftTree(*band);
      auto* data = dynamic_cast<TqpxDataBand*>(band);
      // A data band with no dataset but a row count gets a dataset ending after that many rows.
      if (data && !data->GetDataSet() && data->GetRowCount() > 0) {
        auto ds = std::make_unique<TqpxUserDataSet>();
        ds->SetRangeEnd(reCount);
        ds->SetRangeEndCount(data->GetRowCount());
        virtualDataSets_[band] = std::move(ds);
      }
    }
    tree_.Prepare(*page, errors);
    tree_.Prepare(*page, errors, true);
  }
  CheckSubreports(errors);
  aggregates_.Clear();
  for (TqpxReportPage* page : ReportPages()) aggregates_.AddItems(*page, tree_);
  // After the totals are registered: cells are registered under the bands they are written in.
  for (TqpxReportPage* page : ReportPages()) MoveCellsIntoVerticalBands(*page);
  // Aggregate calls from scripts name the band either as an object or by name; an unknown name
  // passes nullptr.
  FReport->ReportScript().OnAggregate = [this](const std::string& fn, const std::string& expr, const Value& band,
                                               int flags) {
    TqpxBand* b = nullptr;
    if (band.IsObject()) b = dynamic_cast<TqpxBand*>(band.GetObject());
    else if (band.IsString()) b = dynamic_cast<TqpxBand*>(FReport->FindObject(band.GetString()));
    return GetAggregateValue(fn, expr, b, flags);
  };
  for (const auto& e : errors) FReport->AddError(e);

  // Only the first conflict on each page is reported. The result is false if any error was
  // recorded, including those from tree preparation.
  TqpxDataSet* reportDs = FReport->GetDataSet();
  for (TqpxReportPage* page : ReportPages()) {
    TqpxDataSet* pageDs = page->GetDataSet();
    std::string hit;
    if (reportDs && pageDs == reportDs) hit = "Cannot use the same dataset for Report.DataSet and Page.DataSet";
    for (TqpxComponent* c : page->Objects().ToVector()) {
      if (!hit.empty()) break;
      auto* data = dynamic_cast<TqpxDataBand*>(c);
      if (!data || !data->GetDataSet()) continue;
      if (reportDs && data->GetDataSet() == reportDs)
        hit = "Cannot use the same dataset for Report.DataSet and Band.DataSet";
      else if (pageDs && data->GetDataSet() == pageDs)
        hit = "Cannot use the same dataset for Page.DataSet and Band.DataSet";
    }
    if (!hit.empty()) FReport->AddError(hit);
  }
  return FReport->Errors().empty();
}

// Always runs after a run, successful or not. A dataset that fails to finalize is logged, and the
// others still finalize.
void TqpxEngine::Finalize() {
  ReturnCellsToTheirBands();
  stretcher_.VerticalMaster = nullptr;
  FVMasterBand = nullptr;
  for (int i = 0; i < FReport->DataSets().Count(); ++i)
    if (TqpxDataSet* ds = FReport->DataSets().Items(i).GetDataSet()) {
      try {
        ds->Finalize();
      } catch (const std::exception& e) {
        FReport->AddError(e.what());
      }
    }
  for (auto& [band, g] : savedBands_) {
    auto* c = const_cast<TqpxComponent*>(band);
    c->SetBounds(g.left, g.top, g.width, g.height);
    c->SetVisible(g.visible);
    // Data bands go back to column 1; their left is set again after SetCurColumn.
    if (auto* d = dynamic_cast<TqpxDataBand*>(c)) d->SetCurColumn(1), c->SetLeft(g.left);
  }
  savedBands_.clear();
  virtualDataSets_.clear();
  FReport->ReportScript().OnAggregate = nullptr;
  lastShownRow_.clear();
  headerList_.Clear();
  FKeeping = false;
  FKeepBand = nullptr;
  FRunning = false;
  if (store_) {
    store_->Run.Running = false;
    store_->Finish();
  }
  stretcher_.ShiftEngine().Clear();
  outputDepth_ = 0;
  summaryShowing_ = false;
}

// ---- the run ----------------------------------------------------------------------------------------------

namespace {
// Runs an event handler whose failure must not hide the run's own outcome.
template <class F>
void Guarded(TqpxReport& report, F&& f) {
  // Failures are recorded on the report rather than thrown, so the caller's cleanup still runs.
  try {
    f();
  } catch (const std::exception& e) {
    report.AddError(e.what());
  }
}
}  // namespace

// Any exception becomes a report error. OnStopReport and Finalize run in every case, and the
// result is true only with no recorded errors.
bool TqpxEngine::Run(bool runDialogs, bool clearLast, TqpxComponent* page) {
  bool ok = false;
  FReport->InternalOnProgressStart(0);
  try {
    store_ = dynamic_cast<TqpxPreviewPages*>(FPreviewPages);
    if (!store_) store_ = dynamic_cast<TqpxPreviewPages*>(&FReport->PreviewPages());
    if (clearLast && store_) store_->Clear();
    if (Initialize()) {
      for (int i = 0; i < FReport->DataSets().Count(); ++i)
        if (TqpxDataSet* ds = FReport->DataSets().Items(i).GetDataSet()) ds->Initialize();
      FReport->DoNotifyEvent(FReport, FReport->OnStartReport);
      if (!runDialogs || RunDialogs()) {
        auto* only = dynamic_cast<TqpxReportPage*>(page);
        for (TqpxReportPage* p : ReportPages())
          if (!only || p == only) Store().AddSourcePage(p);
        const bool doublePass = FReport->EngineOptions().DoublePass;
        // A single pass is final. With DoublePass, the first pass only counts pages into
        // FTotalPages; its pages, group values and aggregate values are cleared before the final
        // pass.
        FFinalPass = !doublePass;
        FTotalPages = 0;
        Store().Run.Running = true;
        Store().Run.DoublePass = doublePass;
        Store().Run.FinalPass = FFinalPass;
        Store().Run.TotalPages = 0;
        Store().BeginPass();
        RunReportPages(only);
        Store().ResetLogicalPageNumber();
        if (doublePass && !Terminated()) {
          FTotalPages = Store().GetCount();
          Store().Run.TotalPages = FTotalPages;
          Store().SetCurPage(Store().GetCount() - 1);
          Store().ClearFirstPassPages();
          FFinalPass = true;
          Store().Run.FinalPass = true;
          groupValues_.clear();
          aggregates_.ClearValues();
          RunReportPages(only);
        }
        ok = true;
      }
    }
  } catch (const std::exception& e) {
    FReport->AddError(e.what());
    ok = false;
  }
  Guarded(*FReport, [&] { FReport->DoNotifyEvent(FReport, FReport->OnStopReport); });
  Finalize();
  FReport->InternalOnProgressStop(0);
  return ok && FReport->Errors().empty();
}

bool TqpxEngine::RunDialogs() {
  // The handler gets one true argument, which it may change; an empty argument list counts as
  // refusal.
  if (!FReport->OnRunDialogs.empty()) {
    std::vector<Value> args{Value(true)};
    FReport->DoParamEvent(FReport->OnRunDialogs, args);
    return !args.empty() && args[0].ToBoolean();
  }
  for (TqpxComponent* c : FReport->Objects().ToVector()) {
    auto* dialog = dynamic_cast<TqpxDialogPage*>(c);
    if (!dialog || !dialog->GetVisible() || dialog->Objects().Count() == 0) continue;
    bool accepted = true;
    // Without a host that shows it, a dialog page is taken as answered OK.
    if (FOnRunDialog) FOnRunDialog(*dialog, accepted);
    // One refused dialog stops the run.
    if (!accepted) return false;
  }
  return true;
}

void TqpxEngine::RunReportPages(TqpxReportPage* only) {
  FFirstReportPage = true;
  tree_.ResetCounters();
  auto sequence = [&] {
    for (TqpxReportPage* page : ReportPages()) {
      if (Terminated()) break;
      // A requested page runs even if invisible or a subreport; otherwise those are skipped.
      if (only ? page != only : (!page->GetVisible() || page->IsSubReport())) continue;
      RunPage(*page);
      FFirstReportPage = false;
    }
  };
  TqpxDataSet* ds = FReport->GetDataSet();
  // With a report dataset, every page runs once per record; the page cap is checked after each
  // record.
  if (ds && !only) {
    ds->First();
    while (!ds->Eof() && !Terminated()) {
      sequence();
      CheckCaps();
      ds->Next();
    }
  } else {
    sequence();
  }
}

void TqpxEngine::RunPage(TqpxReportPage& page) {
  FPage = &page;
  FIsFirstBand = true;
  FReport->DoNotifyEvent(&page, page.OnBeforePrint);
  TqpxDataSet* ds = page.GetDataSet();
  const bool printIfEmpty = page.PrintIfEmpty && FReport->EngineOptions().PrintIfEmpty;
  // The page is skipped when no sub band with a dataset has a row with data and printIfEmpty is
  // off; printIfEmpty needs both the page and the engine option. Bands without a dataset do not
  // count as data.
  auto once = [&] {
    bool hasData = false;
    for (TqpxBand* b : tree_.PageSubBands(&page)) {
      TqpxDataSet* bds = DataSetOf(b);
      if (!bds) continue;
      bds->First();
      while (!bds->Eof() && !hasData) {
        if (HasData(b, 0)) hasData = true;
        else bds->Next();
      }
      if (hasData) break;
    }
    if (!hasData && !printIfEmpty) return;
    StartPage();
    ShowPageObjects();
    if (!page.OnManualBuild.empty()) FReport->DoNotifyEvent(&page, page.OnManualBuild);
    else RunDataBands(tree_.PageSubBands(&page), 0);
    FIsLastPage = true;
    UpdateEndlessSize(GetPageHeight());
    EndPage();
    FIsLastPage = false;
    Store().PostProcessor().ProcessExpressions(*FReport, nullptr, paReportPageFinished);
  };
  if (ds) {
    ds->First();
    while (!ds->Eof() && !Terminated()) {
      once();
      CheckCaps();
      ds->Next();
    }
  } else {
    // Without a dataset, the page runs GetPageCount times, at least once.
    const int count = std::max(1, page.GetPageCount());
    for (int i = 0; i < count && !Terminated(); ++i) {
      once();
      CheckCaps();
    }
  }
  FReport->DoNotifyEvent(&page, page.OnAfterPrint);
}

// Objects lying on the page outside bands, shown through a band as large as the page.
void TqpxEngine::ShowPageObjects() {
  // The loose objects are moved into a temporary band covering the page. Restore returns them to
  // their original indices and deletes the band on any exit.
  std::vector<TqpxComponent*> loose;
  for (TqpxComponent* c : FPage->Objects().ToVector())
    if (!c->IsBand() && dynamic_cast<TqpxReportComponent*>(c)) loose.push_back(c);
  if (loose.empty()) return;
  auto holder = std::make_unique<TqpxNullBand>();
  TqpxNullBand* band = holder.get();
  band->SetBounds(0, 0, FPageWidth, FPageHeight);
  FPage->InsertChild(std::move(holder));
  std::vector<long> places;
  for (TqpxComponent* c : loose) places.push_back(FPage->Objects().IndexOf(c));
  struct Restore {
    TqpxReportPage* page;
    TqpxNullBand* band;
    std::vector<TqpxComponent*>& loose;
    std::vector<long>& places;
    ~Restore() {
      for (std::size_t i = 0; i < loose.size(); ++i) {
        if (loose[i]->GetParent() != page) loose[i]->SetParent(page);
        page->MoveChild(loose[i], places[i]);
      }
      page->DeleteChild(band);
    }
  } restore{FPage, band, loose, places};
  for (TqpxComponent* c : loose) c->SetParent(band);
  const long double y = FCurY;
  // Set while the band is stretched so no fit test runs; the cursor is restored afterwards, so
  // page objects take no vertical room.
  pageObjectBand_ = true;
  struct Flag {
    bool& f;
    ~Flag() { f = false; }
  } flag{pageObjectBand_};
  Stretch(band);
  band->SetBounds(0, 0, FPageWidth, FPageHeight);
  if (band->GetVisible()) Store().AddObject(band);
  UnStretch(band);
  FCurY = y;
}

// ---- pages ----------------------------------------------------------------------------------------------------

void TqpxEngine::StartPage() {
  // Title and page header enter the header list in the order TitleBeforeHeader gives; AddPage
  // shows the list.
  headerList_.Clear();
  TqpxBand* title = FPage->FindBand("TqpxReportTitle");
  TqpxBand* header = FPage->FindBand("TqpxPageHeader");
  if (FPage->TitleBeforeHeader) {
    if (title) headerList_.AddItem(title, false, 0);
    if (header) headerList_.AddItem(header, false, 0);
  } else {
    if (header) headerList_.AddItem(header, false, 0);
    if (title) headerList_.AddItem(title, false, 0);
  }
  auto sane = [](long double mm) { return std::isfinite(static_cast<double>(mm)) ? mm : 0.0L; };
  // Printable size is paper minus margins, converted by qp01cm: 297 less two margins of 10 gives
  // 277. A non-finite value counts as 0 and a negative result clamps to 0.
  FPageHeight = std::max<long double>(
      0, (sane(FPage->GetPaperHeight()) - sane(FPage->GetTopMargin()) - sane(FPage->GetBottomMargin())) * qp01cm);
  FPageWidth = std::max<long double>(
      0, (sane(FPage->GetPaperWidth()) - sane(FPage->GetLeftMargin()) - sane(FPage->GetRightMargin())) * qp01cm);
  FCurX = FCurY = 0;
  FCurColumn = 1;
  FPageCurX = 0;
  FIsFirstPage = true;
  FIsLastPage = false;
  Store().Outline().LevelRoot();
  if (FPage->ResetPageNumbers) Store().ResetLogicalPageNumber();
  // PrintOnPreviousPage continues the last prepared page at its last Y, showing the title directly
  // instead of adding a page.
  if (FPage->PrintOnPreviousPage && Store().GetCount() > 0) {
    Store().SetCurPage(Store().GetCount() - 1);
    FCurX = 0;
    FCurColumn = 1;
    FCurY = Store().GetLastY(0);
    FFirstColumnY = FCurY;
    if (title) {
      headerList_.RemoveItem(title);
      ShowBand(title);
      FFirstColumnY = FCurY;
    }
  } else {
    AddPage();
    FFirstColumnY = FCurY;
  }
  if (FFirstReportPage) Store().FirstPage = Store().CurPage();
  // The column header is shown now and listed for reprint in later columns and pages; the title is
  // not, since it is removed below.
  if (TqpxBand* ch = FPage->FindBand("TqpxColumnHeader")) {
    ShowBand(ch);
    headerList_.AddItem(ch, false, 0);
  }
  if (title) headerList_.RemoveItem(title);
  if (!FPage->OutlineText.empty()) {
    SyncRunValues();
    Store().Outline().AddItem(FReport->Calc(FPage->OutlineText).ToString(), 0);
  }
}

void TqpxEngine::AddPage() {
  // Checked twice: CheckCaps stops above the cap, and this check refuses the page that would
  // exceed it.
  CheckCaps();
  if (Store().GetCount() >= MaxPreparedPages)
    throw Exception("clTooManyPages", "The report has more than " + std::to_string(MaxPreparedPages) +
                                          " prepared pages; the run was stopped");
  FPrevFooterHeight = 0;
  bandsOnPage_ = 0;
  Store().AddPage(FPage);
  // A page visited again (beside a subreport, across from a vertical master) keeps its one number.
  TqpxXMLItem* numbers = Store().Document().Root().FindItem("logicalpagenumbers");
  // The logical number grows only for a page past the entries that are already numbered.
  if (!numbers || Store().CurPage() >= static_cast<int>(numbers->Count())) Store().IncLogicalPageNumber();
  ProcessMessages();
  const long double savedX = FCurX;
  FCurY = 0;
  // Overlay not on top is drawn first, under the headers.
  ShowOverlay(false);
  FCurY = 0;
  FFirstColumnY = 0;
  FCallFromAddPage = true;
  struct Flag {
    bool& f;
    ~Flag() { f = false; }
  } flag{FCallFromAddPage};
  // A copy: showing a title removes it from the list.
  std::vector<TqpxHeaderListItem> entries;
  for (int i = 0; i < headerList_.Count(); ++i) entries.push_back(headerList_.Items(i));
  for (const TqpxHeaderListItem& e : entries) {
    TqpxBand* band = e.Band;
    if (!band || band == FStartNewPageBand) continue;
    const int n = band->BandNumber();
    // On the first page, a page header without PrintOnFirstPage is skipped, or is replaced by its
    // child when it prints its child while invisible.
    if (FIsFirstPage && n == 2) {
      auto* ph = static_cast<TqpxPageHeader*>(band);
      if (!ph->PrintOnFirstPage) {
        if (band->PrintChildIfInvisible && band->GetChild()) band = band->GetChild();
        else continue;
      }
    }
    if (FKeeping && FKeepBand && e.Band == tree_.Links(FKeepBand).Header && FKeepHeader && !FKeepFooter) continue;
    if (e.IsInKeepList && FKeeping && !FKeepFooter) continue;
    if (FDontShowHeaders && (n == 4 || n == 12)) continue;
    if (n == 4 && band == FLastBandOnPage) continue;
    TqpxBandLinks& links = tree_.Links(band);
    // Line counters are swapped for the band's own during its reprint and restored after.
    const int line = FCurLine, through = FCurLineThrough;
    FCurLine = links.LineN;
    FCurLineThrough = links.LineThrough;
    FCurX = e.Left;
    links.Overflow = true;
    band->Overflow = true;
    FCallFromPHeader = n == 2;
    ShowBand(band);
    FCallFromPHeader = false;
    band->Overflow = false;
    links.Overflow = false;
    FCurLine = line;
    FCurLineThrough = through;
    if (n == 0) {
      headerList_.RemoveItem(e.Band);
      if (FIsFirstBand) FTitlePrinted = true;
    }
    // Columns start below the page header.
    if (n == 2) FFirstColumnY = FCurY;
  }
  FCurX = savedX;
}

void TqpxEngine::UpdateEndlessSize(long double height) {
  if (!FPage || !store_ || (!FPage->EndlessHeight && !FPage->EndlessWidth) || Store().CurPage() < 0) return;
  TqpxXMLItem* pages = Store().Document().Root().FindItem("previewpages");
  if (!pages || Store().CurPage() >= static_cast<int>(pages->Count())) return;
  TqpxXMLItem& item = (*pages)[static_cast<std::size_t>(Store().CurPage())];
  long double h = FPage->GetPaperHeight(), w = FPage->GetPaperWidth();
  // The page height becomes the content height plus margins: content of 150 with margins of 10 and
  // 10 gives 170, clamped to 1 through kMaxPaperMillimetres.
  if (FPage->EndlessHeight) h = height / qp01cm + FPage->GetTopMargin() + FPage->GetBottomMargin();
  if (FPage->EndlessWidth) w = FPageWidth / qp01cm + FPage->GetLeftMargin() + FPage->GetRightMargin();
  h = std::clamp<long double>(h, 1, TqpxPreviewPages::kMaxPaperMillimetres);
  w = std::clamp<long double>(w, 1, TqpxPreviewPages::kMaxPaperMillimetres);
  item.SetProp("PaperSize", std::to_string(kCustomPaperSize));
  item.SetProp("PaperWidth", NumberText(w));
  item.SetProp("PaperHeight", NumberText(h));
}

void TqpxEngine::EndPage() {
  TqpxBand* columnFooter = FPage->FindBand("TqpxColumnFooter");
  if (!summaryShowing_ && columnFooter) {
    const long double x = FCurX;
    // The column footer is shown relative to the page's left.
    FCurX = x - FPageCurX;
    FCallFromEndPage = true;
    ShowBand(columnFooter);
    FCallFromEndPage = false;
    FCurX = x;
  }
  if (!FIsLastPage) {
    FCurX = FPageCurX;
    FCurColumn = 1;
  }
  // The summary is shown once, on the last page; summaryShowing_ stops a page break inside it from
  // showing it again. Without a summary, report-finished expressions run here.
  if (FIsLastPage && !summaryShowing_) {
    if (TqpxBand* summary = FPage->FindBand("TqpxReportSummary")) {
      summaryShowing_ = true;
      struct Flag {
        bool& f;
        ~Flag() { f = false; }
      } flag{summaryShowing_};
      ShowBand(summary);
      if (FPage->EndlessHeight) UpdateEndlessSize(GetPageHeight());
    } else {
      Store().PostProcessor().ProcessExpressions(*FReport, nullptr, paReportFinished);
    }
  }
  ShowPageFooter();
  ShowOverlay(true);
  FIsFirstPage = false;
}

void TqpxEngine::ShowPageFooter() {
  auto* footer = dynamic_cast<TqpxPageFooter*>(FPage->FindBand("TqpxPageFooter"));
  if (!footer) return;
  // The footer sits at the page bottom; on the last page with a footer and no summary running, its
  // height replaces the design footer height in FreeSpace.
  FCurY = GetPageHeight() - footer->GetHeight();
  FPrevFooterHeight = (FIsLastPage && footer->PrintOnLastPage && !summaryShowing_) ? footer->GetHeight() : 0;
  bool print = true;
  if (FIsFirstPage && !footer->PrintOnFirstPage) print = false;
  if (FIsLastPage && !footer->PrintOnLastPage && !summaryShowing_) print = false;
  // A single page prints the footer when PrintOnSinglePage is set, whatever the first and last
  // rules say.
  if (FIsFirstPage && FIsLastPage && footer->PrintOnSinglePage) print = true;
  FCurBand = footer;
  SyncRunValues();
  Stretch(footer);
  if (footer->GetVisible() && print) {
    footer->SetLeft(0);
    footer->SetTop(FCurY);
    // Added only once per page.
    if (!Store().BandExists(footer)) {
      if (FFinalPass) footer->CreateFillMemo();
      Store().AddObject(footer);
    }
    FCurY += footer->GetHeight();
  }
  UnStretch(footer);
  if (print) Store().PostProcessor().ProcessExpressions(*FReport, footer, paPageFinished);
  // Every page starts its page totals afresh, printed or not.
  aggregates_.Reset(footer);
}

void TqpxEngine::ShowOverlay(bool onTop) {
  auto* overlay = dynamic_cast<TqpxOverlay*>(FPage ? FPage->FindBand("TqpxOverlay") : nullptr);
  // Drawn from the top; after an underlay the cursor stays at 0, and after an overlay it returns
  // to where it was.
  if (!overlay || overlay->PrintOnTop != onTop) return;
  const long double y = FCurY;
  FCurY = 0;
  ShowBand(overlay);
  FCurY = onTop ? y : 0;
}

// ---- sizes -----------------------------------------------------------------------------------------------------

long double TqpxEngine::BandHeightWithChildren(TqpxBand* band) {
  // Sums the visible heights along the child chain, stopping after kMaxOutputDepth bands.
  long double h = 0;
  int guard = 0;
  for (TqpxBand* b = band; b && guard < kMaxOutputDepth; b = b->GetChild(), ++guard)
    if (b->GetVisible()) h += b->GetHeight();
  return h;
}

long double TqpxEngine::HeaderHeight(bool addReprintOnNewPage) {
  if (!FPage) return 0;
  long double h = BandHeightWithChildren(FPage->FindBand("TqpxPageHeader")) +
                  BandHeightWithChildren(FPage->FindBand("TqpxColumnHeader"));
  if (addReprintOnNewPage)
    for (int i = 0; i < headerList_.Count(); ++i) {
      TqpxBand* b = headerList_.Items(i).Band;
      // Reprinted bands count too, except numbers 2, 15 and 0.
      if (b && b->BandNumber() != 2 && b->BandNumber() != 15 && b->BandNumber() != 0) h += BandHeightWithChildren(b);
    }
  return h;
}

long double TqpxEngine::FooterHeight() {
  if (!FPage) return 0;
  // Design heights of the two footers only, without their children.
  long double h = 0;
  for (const char* cls : {"TqpxColumnFooter", "TqpxPageFooter"})
    if (TqpxBand* b = FPage->FindBand(cls)) h += b->GetHeight();
  return h;
}

long double TqpxEngine::FreeSpace() {
  if (FPage && FPage->EndlessHeight) return 1000000;
  // Page 2770, footers 100 and cursor 2500 leave 170; a nonzero FPrevFooterHeight replaces the
  // footer height. An endless page always reports a fixed large space.
  return FPageHeight - (FPrevFooterHeight != 0 ? FPrevFooterHeight : FooterHeight()) - FCurY;
}

long double TqpxEngine::GetPageHeight() {
  // An endless page is as tall as its content plus footers.
  if (FPage && FPage->EndlessHeight) return FooterHeight() + FCurY;
  return FPageHeight;
}

// ---- small services -----------------------------------------------------------------------------------------

void TqpxEngine::Stretch(TqpxReportComponent* container) {
  if (!container) return;
  stretcher_.FinalPass = FFinalPass;
  // Scripts see the container's name and current run values while it stretches.
  FReport->CurObject = container->GetName();
  SyncRunValues();
  stretcher_.Stretch(*container);
}

void TqpxEngine::UnStretch(TqpxReportComponent* container) {
  if (container) stretcher_.UnStretch(*container);
}

void TqpxEngine::PrepareShiftTree(TqpxReportComponent* container) {
  if (container) stretcher_.ShiftEngine().PrepareShiftTree(*container);
}

Value TqpxEngine::GetAggregateValue(const std::string& name, const std::string& expression, TqpxBand* band,
                                    int flags) {
  return aggregates_.GetValue(FCurBand, FCurVColumn, name, expression, band, flags);
}

void TqpxEngine::AddAnchor(const std::string& text) {
  if (!store_) return;
  Store().Run.CurY = FCurY;
  Store().AddAnchor(text);
}

// Without a store the page is 1.
int TqpxEngine::GetAnchorPage(const std::string& text) { return store_ ? Store().GetAnchorPage(text) : 1; }

Object* TqpxEngine::GetPostProcessor() { return nullptr; }

void TqpxEngine::ProcessObject(TqpxReportComponent* obj) {
  if (obj && store_) Store().PostProcessor().ProcessObject(*FReport, *obj);
}

void TqpxEngine::ShowBandOfClass(std::string_view className) {
  if (!FPage) return;
  if (TqpxBand* b = FPage->FindBand(className)) ShowBand(b);
}

void TqpxEngine::ShowBandByName(const std::string& bandName) {
  if (auto* b = dynamic_cast<TqpxBand*>(FReport->FindObject(bandName))) ShowBand(b);
}

void RegisterEngine() {
  // Each report gets its own TqpxEngine.
  RegisterEngineFactory([](TqpxReport& report) -> std::unique_ptr<TqpxCustomEngine> {
    return std::make_unique<TqpxEngine>(&report);
  });
}

}  // namespace qpx
