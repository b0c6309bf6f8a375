// Vertical bands: the rows of a vertical data band become columns. The cells of a horizontal band
// lying across a vertical band move into it for the run; when that band (the vertical master) is
// output, it gets one copy of the cells per vertical row, side by side, and is written page by page
// where the copies run past the page's width.
#include <algorithm>

#include "core/data/DataSet.h"
#include "core/report/Report.h"
#include "engine/Engine.h"
#include "meta/ClassInfo.h"
#include "platform/Error.h"
#include "preview/PreviewPages.h"
#include "xml/XML.h"

namespace qpx {

namespace {
// Runs a vertical master: cells of horizontal bands lying across a vertical band are moved into it
// and put back afterwards, and while a master runs, its vertical bands add copies of those cells
// to it. RunVerticalMaster sets up the shared state (FVMasterBand, FVPageList, FVHeaderList,
// FCurX) and runs the vertical bands through RunVerticalBands. ShowVerticalBand does nothing
// unless FVMasterBand is set, so RunVerticalMaster must come first. WriteVerticalMaster then
// splits the master's objects into pages by FVPageList. EndVerticalMaster clears FVPageList, so it
// must come last; MoveCellsIntoVerticalBands and ReturnCellsToTheirBands wrap the whole run.
constexpr long double kEps = 0.0001L;
// Band numbers 6 to 11 inclusive each open a new vertical column and feed the aggregates; 5 or 12
// do not.
bool IsDataNumber(int n) { return n >= 6 && n <= 11; }
}  // namespace

// A cell moves only if its page-relative span fits inside a vertical band's span within kEps, and
// the first such band in page order takes it. Example: home left 10, cell left 5, width 20 gives
// 15..35; a vertical band at left 10, width 30 covers 10..40, so the cell moves with a new left of
// 5.
void TqpxEngine::MoveCellsIntoVerticalBands(TqpxReportPage& page) {
  std::vector<TqpxBand*> vbands, hbands;
  for (TqpxComponent* c : page.Objects().ToVector())
    if (auto* b = dynamic_cast<TqpxBand*>(c)) (b->GetVertical() ? vbands : hbands).push_back(b);
  if (vbands.empty()) return;
  for (TqpxBand* home : hbands) {
    // Bands numbered 17 keep their cells.
    if (home->BandNumber() == 17) continue;
    const std::vector<TqpxComponent*> objects = home->Objects().ToVector();
    for (std::size_t i = 0; i < objects.size(); ++i) {
      auto* obj = dynamic_cast<TqpxReportComponent*>(objects[i]);
      if (!obj) continue;
      const long double left = home->GetLeft() + obj->GetLeft(), right = left + obj->GetWidth();
      for (TqpxBand* v : vbands) {
        if (left < v->GetLeft() - kEps || right > v->GetLeft() + v->GetWidth() + kEps) continue;
        // The index inside the home band is kept so the cell can be put back at its place.
        movedCells_.push_back({obj, home, v, static_cast<long>(i)});
        obj->SetOriginalBand(home);
        obj->SetParent(v);
        obj->SetLeft(left - v->GetLeft());
        // hasVBands_ records each horizontal band that lost cells.
        hasVBands_.insert(home);
        break;
      }
    }
  }
}

void TqpxEngine::ReturnCellsToTheirBands() {
  // Moves are undone last first.
  for (auto it = movedCells_.rbegin(); it != movedCells_.rend(); ++it) {
    // Page position minus the home band's left. Example: vertical band left 10, cell left 5, home
    // left 10 gives 5 again.
    const long double left = it->vband->GetLeft() + it->obj->GetLeft() - it->home->GetLeft();
    it->obj->SetParent(it->home);
    it->home->MoveChild(it->obj, it->index);
    it->obj->SetLeft(left);
    it->obj->SetOriginalBand(nullptr);
  }
  movedCells_.clear();
  hasVBands_.clear();
}

// The master's copies: before it is stretched, the page's vertical bands run across it.
void TqpxEngine::RunVerticalMaster(TqpxBand& master) {
  const long double x = FCurX;
  FReport->CurObject = master.GetName();
  master.BeforePrint();
  FReport->DoBeforePrint(&master);
  FVMasterBand = &master;
  stretcher_.VerticalMaster = &master;
  // Objects at index 0 up to this count are the master's own; copies are appended after them.
  master.SetOriginalObjectsCount(static_cast<int>(master.Objects().Count()));
  vMasterAllowSplit_ = master.AllowSplit;
  // The master may not split during the run; EndVerticalMaster restores the saved value.
  master.AllowSplit = false;
  FVHeaderList.Clear();
  // The first page's objects start at index 0; each page break in ShowVerticalBand adds the object
  // count at that moment, and the final count is appended after the run.
  FVPageList.assign(1, 0);
  FCurVColumn = 0;
  // Copies are placed from the master's left edge, so FCurX restarts at 0 and is restored from x
  // afterwards.
  FCurX = 0;
  TqpxBandLinks& links = tree_.Links(&master);
  FCurLine = links.LineN;
  FCurLineThrough = links.LineThrough;
  Store().AddPageAction = apAdd;
  // Page breaks across move the store forward; it returns to this page once the vertical bands are
  // done.
  vMasterPage_ = Store().CurPage();
  vMasterPageWidth_ = FPageWidth;
  RunVerticalBands(tree_.PageVSubBands(FPage), 0);
  FVPageList.push_back(static_cast<int>(master.Objects().Count()));
  Store().SetCurPage(vMasterPage_);
  Store().AddPageAction = apAdd;
  FCurLine = links.LineN;
  FCurLineThrough = links.LineThrough;
  FCurX = x;
  FCurVColumn = 0;
}

void TqpxEngine::RunVerticalBands(const std::vector<TqpxBand*>& bands, int depth) {
  if (depth > kMaxOutputDepth) throw Exception("Vertical bands are nested too deeply");
  const std::vector<TqpxBand*> list = bands;
  for (TqpxBand* b : list) {
    if (Terminated()) break;
    auto* band = dynamic_cast<TqpxDataBand*>(b);
    TqpxDataSet* ds = band ? DataSetOf(b) : nullptr;
    if (!ds) continue;
    TqpxBandLinks& links = tree_.Links(band);
    ds->First();
    // Row numbers restart at 1 on every run of the band.
    links.LineN = links.LineThrough = 1;
    FCurLine = FCurLineThrough = 1;
    Store().PostProcessor().ResetDuplicates(band->GetName());
    std::vector<TqpxGroupHeader*> chain = GroupChain(*band);
    bool shown = false;
    while (!ds->Eof() && !Terminated()) {
      // A positive row count caps the rows: with 3, the loop stops when LineN reaches 4.
      if (band->GetRowCount() > 0 && links.LineN > band->GetRowCount()) break;
      // Header and group headers are shown once, before the first row; later rows only check
      // whether a group changed.
      if (!shown) {
        if (TqpxBand* header = links.Header) {
          ShowBand(header);
          // A header to be reprinted on each new page enters FVHeaderList once, and leaves it when
          // its data ends.
          if (auto* h = dynamic_cast<TqpxHeader*>(header); h && h->ReprintOnNewPage && !FVHeaderList.Contains(header))
            FVHeaderList.AddItem(header, false, 0);
        }
        ShowGroupHeaders(chain, 0, true);
      } else if (!chain.empty()) {
        CheckGroups(*band, chain);
      }
      FCurLine = links.LineN;
      FCurLineThrough = links.LineThrough;
      ShowBand(band);
      RememberShownRow(*band);
      ++links.LineN;
      ++links.LineThrough;
      shown = true;
      RunVerticalBands(links.SubBands, depth + 1);
      if (band->FooterAfterEach && links.Footer) ShowBand(links.Footer);
      ds->Next();
    }
    if (shown) {
      ShowGroupFooters(*band, chain, 0);
      FVHeaderList.RemoveItem(links.Header);
      if (!band->FooterAfterEach && links.Footer) ShowBand(links.Footer);
    }
  }
}

void TqpxEngine::ShowVerticalBand(TqpxBand& band) {
  TqpxBand* master = FVMasterBand;
  if (!master) return;  // a vertical band shown by name outside a master has nothing to go into
  const int n = band.BandNumber();
  // FCurVColumn counts data columns and keys the master's aggregates.
  if (IsDataNumber(n)) ++FCurVColumn;
  // Bands numbered 5 or 13 are the current band themselves; any other band works on behalf of the
  // master.
  FCurBand = (n == 5 || n == 13) ? &band : master;
  FReport->CurObject = band.GetName();
  SyncRunValues();
  band.BeforePrint();
  FReport->DoBeforePrint(&band);
  const bool visible = band.GetVisible();
  const long double width = std::max<long double>(0, band.GetWidth());
  if (visible) {
    // StartNewPage applies only from the second row on.
    const bool startNew = band.StartNewPage && tree_.Links(&band).LineThrough > 1;
    // Never across from the left edge, nor while headers are shown again: a band wider than the page
    // would break forever.
    if ((FPageWidth < FCurX + width - kEps || startNew) && FCurX > kEps && !reshowingVHeaders_) {
      // An endless page widens by the band instead of breaking.
      if (FPage->EndlessWidth && !startNew) {
        FPageWidth += width;
      } else {
        if (FPage->EndlessWidth) {
          UpdateEndlessSize(GetPageHeight());
          FPageWidth = FPage->GetPaperWidth() * qp01cm;
        }
        // An existing next page is reused before a new one is added.
        if (Store().CurPage() < Store().GetCount() - 1) Store().SetCurPage(Store().CurPage() + 1);
        else Store().AddPage(FPage);
        CheckCaps();
        FCurX = 0;
        FVPageList.push_back(static_cast<int>(master->Objects().Count()));
        // While headers are shown again this flag blocks further breaks; the Flag guard clears it
        // when the block ends, even on an exception.
        reshowingVHeaders_ = true;
        struct Flag {
          bool& f;
          ~Flag() { f = false; }
        } flag{reshowingVHeaders_};
        std::vector<TqpxHeaderListItem> entries;
        // The entries are copied first so showing them cannot change the list being walked.
        for (int i = 0; i < FVHeaderList.Count(); ++i) entries.push_back(FVHeaderList.Items(i));
        for (const TqpxHeaderListItem& e : entries) ShowBand(e.Band);
      }
    }
  }
  for (TqpxComponent* c : band.Objects().ToVector()) {
    auto* obj = dynamic_cast<TqpxReportComponent*>(c);
    // Only cells moved here from the master itself are copied.
    if (!obj || obj->GetOriginalBand() != master) continue;
    FReport->CurObject = obj->GetName();
    obj->BeforePrint();
    if (visible) FReport->DoBeforePrint(obj);
    if (obj->GetVisible()) {
      obj->GetData();
      if (!obj->OnAfterData.empty()) FReport->DoNotifyEvent(obj, obj->OnAfterData);
    }
    if (visible && obj->GetVisible()) {
      // The count is reset by EndVerticalMaster, so the cap holds per master.
      if (++vCellsThisMaster_ > kMaxVerticalCells)
        throw Exception("Vertical bands give band \"" + master->GetName() + "\" more than " +
                        std::to_string(kMaxVerticalCells) + " cells; the run was stopped");
      const ClassInfo* info = Registry().Find(obj->ClassName());
      std::unique_ptr<Object> made = info ? info->Create() : nullptr;
      auto* copy = dynamic_cast<TqpxComponent*>(made.get());
      if (copy) {
        made.release();
        std::unique_ptr<TqpxComponent> owned(copy);
        copy->AssignAllWithOriginals(*obj);
        // Names are unique in a report; the copy's source is known by its alias.
        copy->SetName("");
        // The copy's left is shifted by FCurX, putting each row's cells to the right of the
        // previous ones.
        copy->SetLeft(obj->GetLeft() + FCurX);
        master->InsertChild(std::move(owned));
      }
    }
    if (visible) FReport->DoAfterPrint(obj);
    obj->AfterPrint();
  }
  // Only visible bands take up width.
  if (visible) FCurX += width;
  FReport->DoAfterPrint(&band);
  band.AfterPrint();
  if (IsDataNumber(n)) {
    SyncRunValues();
    aggregates_.AddValue(master, FCurVColumn);
  }
  if ((n == 5 || n == 13) && !FLockResetAggregates) {
    ProcessBandExpressions(band);
    aggregates_.Reset(&band);
  }
}

// The master goes onto as many pages as its copies reached: each page gets the copies that belong
// to it (the first also the master's own objects), at the same height.
void TqpxEngine::WriteVerticalMaster(TqpxBand& master) {
  const int startPage = Store().CurPage();
  const long double y = FCurY, x = FCurX;
  const bool firstPage = FIsFirstPage;
  std::vector<std::unique_ptr<TqpxComponent>> objects;
  while (master.Objects().Count() > 0) objects.push_back(master.Objects().Last()->Detach());
  std::reverse(objects.begin(), objects.end());
  // Whatever happens, the master ends with its objects back in order and any copies placed on a
  // page dropped.
  struct Restore {
    TqpxBand& master;
    std::vector<std::unique_ptr<TqpxComponent>>& objects;
    ~Restore() {
      while (master.Objects().Count() > 0) master.Objects().Last()->Detach().reset();
      for (auto& o : objects)
        if (o) master.InsertChild(std::move(o));
    }
  } restore{master, objects};
  // Bounds are clamped to the object count, repeated or falling ones dropped, and the last one set
  // to the total. Example: {0, 4, 4, 15} with 12 objects becomes {0, 4, 12}, giving pages [0,4)
  // and [4,12).
  std::vector<int> bounds = FVPageList;
  for (int& b : bounds) b = std::clamp(b, 0, static_cast<int>(objects.size()));
  std::vector<int> kept;
  for (int b : bounds)
    if (kept.empty() || b > kept.back()) kept.push_back(b);
  if (kept.size() < 2) kept = {0, static_cast<int>(objects.size())};
  kept.back() = static_cast<int>(objects.size());
  // The master is written over pages that already exist rather than added after them.
  Store().AddPageAction = apWriteOver;
  for (std::size_t k = 0; k + 1 < kept.size(); ++k) {
    if (k > 0) {
      // AddPage runs without headers here; the Flag guard clears the flag afterwards.
      FDontShowHeaders = true;
      struct Flag {
        bool& f;
        ~Flag() { f = false; }
      } flag{FDontShowHeaders};
      AddPage();
    }
    std::vector<TqpxComponent*> placed;
    // The page's objects go into the master only while it is added to the store, then return to
    // their slots in objects.
    for (int i = kept[k]; i < kept[k + 1]; ++i) placed.push_back(master.InsertChild(std::move(objects[i])));
    master.SetLeft(0);
    master.SetTop(y);
    Store().AddObject(&master);
    for (std::size_t i = 0; i < placed.size(); ++i) objects[kept[k] + i] = placed[i]->Detach();
    if (k > 0) {
      // Pages reached only across are ended here; the master's own page goes on below it.
      FCurY = y + master.GetHeight();
      // The master's own page is still being filled: its page totals go on after this footer.
      std::vector<std::pair<Value, int>> pageTotals;
      // Every aggregate's value and count are saved, but only page-footer ones are put back after
      // EndPage.
      for (int i = 0; i < aggregates_.Count(); ++i)
        pageTotals.emplace_back(aggregates_.Items(i).FItemsValue, aggregates_.Items(i).FItemsCount);
      EndPage();
      for (int i = 0; i < aggregates_.Count(); ++i)
        if (aggregates_.Items(i).FIsPageFooter) {
          aggregates_.Items(i).FItemsValue = pageTotals[static_cast<std::size_t>(i)].first;
          aggregates_.Items(i).FItemsCount = pageTotals[static_cast<std::size_t>(i)].second;
        }
    }
  }
  // Output goes on below the master on its first page.
  Store().SetCurPage(startPage);
  Store().AddPageAction = apAdd;
  FIsFirstPage = firstPage;
  FCurY = y;
  FCurX = x;
}

void TqpxEngine::EndVerticalMaster(TqpxBand& master) {
  // Only the running master is ended.
  if (FVMasterBand != &master) return;
  master.AllowSplit = vMasterAllowSplit_;
  stretcher_.VerticalMaster = nullptr;
  FVMasterBand = nullptr;
  FVHeaderList.Clear();
  FVPageList.clear();
  vCellsThisMaster_ = 0;
  // The page width keeps whichever is larger, so widening is never undone by a smaller saved
  // width.
  FPageWidth = vMasterPageWidth_ > FPageWidth ? vMasterPageWidth_ : FPageWidth;
}

}  // namespace qpx
