/*
 * RunExport prepares the filter and its output transport, reads the page selection, starts the
 * filter, walks the pages, finishes the filter, and turns each failure into a report error. The
 * page walk lives in PageLoop. It holds every selected page through a TqpxExportPlacement and
 * gives each object to ExportOne: first a generated background picture, then each top-level
 * object, then that object's direct children. Termination travels as an EExportTerminated thrown
 * out of ExportOne. The filter's address is then kept in a static set that LastExportTerminated
 * reads. For each page, StartPage comes before its objects, and FinishPage runs even when an
 * exception leaves the page.
 */
#include "export/base/ExportRun.h"

#include <memory>
#include <set>

#include "core/pages/Page.h"
#include "core/report/Report.h"
#include "core/views/Memo.h"
#include "core/views/View.h"
#include "export/base/ExportFilter.h"
#include "export/base/PageSelection.h"
#include "platform/CairoCanvas.h"
#include "preview/PreviewPages.h"

namespace qpx {

namespace {

// Filters whose last run was terminated, keyed by address. RunExport erases the filter's entry at
// its start and inserts it only after a terminated page loop.
std::set<const TqpxCustomExportFilter*>& TerminatedFilters() {
  static std::set<const TqpxCustomExportFilter*> s;
  return s;
}

// Keeps the path up to and including the last '/': "out/a.csv" gives "out/" and "a.csv" gives "",
// after which RunExport falls back to the default path.
std::string DirectoryOf(const std::string& path) {
  const auto cut = path.find_last_of('/');
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

class PageLoop {
public:
  PageLoop(TqpxReport& report, TqpxCustomExportFilter& filter, TqpxCustomPreviewPages& pages,
           const TqpxPageSelection& selection)
      : report_(report), filter_(filter), pages_(pages), selection_(selection) {}

  // Store indices are 0-based and the selection is 1-based, hence i + 1. With 3 pages and
  // selection "2", only index 1 is exported, and count stays 3 for the memos' TotalPages.
  void Run() {
    const int count = pages_.GetCount();
    for (int i = 0; i < count; ++i) {
      if (!selection_.Contains(static_cast<long>(i) + 1)) continue;
      ExportPage(i, count);
    }
  }

private:
  void ExportPage(int i, int count) {
    // Store entries that are not report pages are skipped before any lock or StartPage.
    auto* page = dynamic_cast<TqpxReportPage*>(pages_.GetPage(i));
    if (!page) return;
    // Declared outside the try, so its destructor unlocks the page and restores its place after
    // FinishPage on both the normal path and the exception path.
    TqpxExportPlacement placed(pages_, i, *page);
    // Progress is reported only outside thread-safe mode, matching the start and stop in
    // RunExport.
    if (!threadSafe()) report_.InternalOnProgress(1, i + 1);
    filter_.StartPage(page, i);
    try {
      // The top margin is converted to units: 10 mm gives 37.7953.
      placed.Place(page->GetTopMargin() * kUnitsPerMillimetre);
      // The background is built after Place, so its bounds take the page's printable origin; it is
      // destroyed when the try block ends.
      std::unique_ptr<TqpxPictureView> background = MakePageBackground(*page);
      // Not a child of the page: its position is absolute already.
      ExportOne(background.get(), count);

      const bool suppress = filter_.GetSuppressPageHeadersFooters();
      std::vector<TqpxComponent*> objects;
      // The loop below walks this copy, not the live object list.
      for (std::size_t k = 0; k < page->Objects().Count(); ++k) objects.push_back(page->Objects()[k]);
      for (TqpxComponent* obj : objects) {
        // Suppression tests store indices, not the selection: with pages 2-3 of 3 selected,
        // neither page gets a header and only page 3 keeps its footer.
        if (suppress && dynamic_cast<TqpxPageHeader*>(obj) && i > 0) continue;
        if (suppress && dynamic_cast<TqpxPageFooter*>(obj) && i != count - 1) continue;
        ExportOne(obj, count);
        std::vector<TqpxComponent*> children;
        // Only one level of children is exported; grandchildren are not visited.
        for (std::size_t k = 0; k < obj->Objects().Count(); ++k) children.push_back(obj->Objects()[k]);
        for (TqpxComponent* child : children) ExportOne(child, count);
      }
    } catch (...) {
      // The page is closed in the filter before the exception goes on to RunExport.
      filter_.FinishPage(page, i);
      throw;
    }
    filter_.FinishPage(page, i);
  }

  void ExportOne(TqpxComponent* obj, int count) {
    // In data-only mode, an object passes only when its direct parent is a data band.
    if (filter_.GetDataOnly() && !dynamic_cast<TqpxDataBand*>(obj->GetParent())) return;
    if (auto* v = dynamic_cast<TqpxView*>(obj); v && !v->GetVisibility().Contains(vsExport)) return;
    if (auto* m = dynamic_cast<TqpxCustomMemoView*>(obj)) {
      // Memos see the whole store's page count and a first copy, and their macros are expanded
      // before export.
      m->TotalPages = count;
      m->CopyNo = 1;
      m->ExtractMacros();
      if (m->GetAutoWidth()) {
        // Drawing settles the width of an auto-width text.
        CairoCanvas scratch(1, 1);
        // The 1x1 canvas is thrown away; only the width the drawing settles is kept.
        m->Draw(scratch, 1, 1, 0, 0);
      }
    }
    // An object whose ExportInternal returns true has handled itself; any other goes to the
    // filter's ExportObject.
    if (!obj->ExportInternal(&filter_)) filter_.ExportObject(obj);
    // Checked after every object, so a termination stops the run within the page rather than at
    // its end.
    if (report_.Terminated) throw EExportTerminated();
  }

  bool threadSafe() const { return report_.EngineOptions().EnableThreadSafe; }

  TqpxReport& report_;
  TqpxCustomExportFilter& filter_;
  TqpxCustomPreviewPages& pages_;
  const TqpxPageSelection& selection_;
};

}  // namespace

// Keeps the page's current Left and Top for the destructor and takes the store lock for this
// object's whole life.
TqpxExportPlacement::TqpxExportPlacement(TqpxCustomPreviewPages& pages, int index, TqpxReportPage& page)
    : pages_(pages), page_(page), index_(index), left_(page.GetLeft()), top_(page.GetTop()) {
  pages_.LockPage(index);
}

void TqpxExportPlacement::Place(long double top) {
  // Odd indices are the second, fourth, … pages; only those take the right margin when
  // MirrorMargins is set.
  const bool mirrored = page_.MirrorMargins && (index_ % 2) == 1;
  page_.SetLeft((mirrored ? page_.GetRightMargin() : page_.GetLeftMargin()) * kUnitsPerMillimetre);
  page_.SetTop(top);
}

TqpxExportPlacement::~TqpxExportPlacement() {
  page_.SetLeft(left_);
  page_.SetTop(top_);
  pages_.UnlockPage();
}

std::unique_ptr<TqpxPictureView> MakePageBackground(TqpxReportPage& page) {
  auto bg = std::make_unique<TqpxPictureView>();
  bg->SetName("_pagebackground");
  const TqpxPictureView& src = page.BackPictureView();
  bg->SetColor(page.GetColor());
  bg->SetFrame(src.Frame());
  if (src.HasPicture()) bg->SetPicture(src.GetPicture());
  bg->SetStretched(true);
  bg->SetKeepAspectRatio(false);
  if (!page.BackPicturePrintable) bg->SetPrintable(false);
  const long double w = page.GetWidth() - (page.GetLeftMargin() + page.GetRightMargin()) * kUnitsPerMillimetre;
  const long double h = page.GetHeight() - (page.GetTopMargin() + page.GetBottomMargin()) * kUnitsPerMillimetre;
  bg->SetBounds(page.GetLeft(), page.GetTop(), w, h);
  return bg;
}

bool LastExportTerminated(const TqpxCustomExportFilter& filter) { return TerminatedFilters().count(&filter) > 0; }

bool RunExport(TqpxReport& report, TqpxCustomExportFilter& filter, TqpxCustomPreviewPages* store) {
  // Cleared first, so LastExportTerminated reports only this run.
  TerminatedFilters().erase(&filter);
  TqpxCustomPreviewPages& pages = store ? *store : report.PreviewPages();
  if (auto* prepared = dynamic_cast<TqpxPreviewPages*>(&pages)) prepared->CopyNo = 0;
  filter.SetCreationTime(ExportCreationTime());
  filter.SetReport(&report);
  filter.SetPreviewPages(&pages);
  filter.DiscardDefaultIOTransport();
  if (filter.OnBeforeExport) filter.OnBeforeExport(filter);
  // A cancelled dialog returns false before the transport is touched.
  if (filter.GetShowDialog() && filter.ShowModal() != mrOk) return false;

  TqpxIOTransportBase& transport = filter.Transport();
  transport.DefaultPath = filter.GetDefaultPath();
  transport.DefaultExt = filter.GetDefaultExt();
  transport.FileName = filter.GetFileName();
  transport.Report = &report;
  transport.FilterString = filter.GetFilterDesc();
  transport.OverwritePrompt = filter.GetOverwritePrompt();
  transport.BasePath = DirectoryOf(filter.GetFileName());
  // A file name with no '/' leaves the base path as the default path.
  if (transport.BasePath.empty()) transport.BasePath = filter.GetDefaultPath();
  transport.FilterAccess = faWrite;
  // From here on, CloseFilter runs on every return and exception, including when OpenFilter fails.
  struct Close {
    TqpxIOTransportBase& t;
    ~Close() { t.CloseFilter(); }
  } close{transport};
  if (!transport.OpenFilter()) return false;
  // The transport may have asked the user for the name.
  if (!transport.FileName.empty()) filter.SetFileName(transport.FileName);
  // Without a preview window the page shown is the first one.
  if (filter.GetCurPage()) filter.SetPageNumbers("1");

  bool result = true;
  report.Terminated = false;
  TqpxPageSelection selection;
  try {
    // A bad selection is reported and ends the run before the filter starts; the transport is
    // still closed by the guard.
    selection.Parse(filter.GetPageNumbers(), pages.GetCount());
  } catch (const std::exception& e) {
    report.AddError(e.what());
    report.ReportErrors();
    return false;
  }

  if (filter.OnBeginExport) filter.OnBeginExport(filter);
  bool started = false;
  try {
    started = filter.DoStart();
  } catch (const std::exception& e) {
    filter.ClearStartError();
    report.AddError(e.what());
    transport.TransferFailed();
    report.ReportErrors();
    return false;
  }
  // A filter that does all its work in Start skips the page loop; its result is true only when it
  // left no start error.
  if (!started && filter.StartDoesAllWork()) return filter.StartError().empty();
  if (!started) {
    // Nothing was exported: say why instead of claiming success.
    const std::string why = filter.StartError().empty()
                                ? "The export to \"" + filter.GetFileName() + "\" could not start"
                                : filter.StartError();
    report.AddError(why);
    transport.TransferFailed();
    report.ReportErrors();
    return false;
  }

  const bool threadSafe = report.EngineOptions().EnableThreadSafe;
  const bool progressEvents = !threadSafe;
  // Progress start and stop come in a pair around the page loop, and only outside thread-safe
  // mode.
  if (progressEvents) report.InternalOnProgressStart(1);
  std::string error;
  bool terminated = false;
  try {
    PageLoop(report, filter, pages, selection).Run();
  } catch (const EExportTerminated&) {
    terminated = true;
  } catch (const std::exception& e) {
    error = e.what();
    // An exception with an empty message still has to mark the run as failed.
    if (error.empty()) error = "Export failed";
  }
  if (progressEvents) report.InternalOnProgressStop(1);
  // An incomplete output never replaces the target.
  if (!error.empty() || terminated) transport.TransferFailed();
  try {
    // DoFinish runs after an error or a termination too; its own error is kept only when the page
    // loop had none.
    filter.DoFinish();
  } catch (const std::exception& e) {
    transport.TransferFailed();
    if (error.empty()) error = e.what();
  }
  // A terminated run still returns true; callers tell it apart through LastExportTerminated.
  if (terminated) TerminatedFilters().insert(&filter);
  if (!error.empty()) {
    result = false;
    report.AddError(error);
    report.ReportErrors();
  }
  return result;
}

}  // namespace qpx
