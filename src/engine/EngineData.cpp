// Data bands: iterating datasets in master-detail order, the has-data rule, filters, group changes,
// outline entries, multi-column rows and child bands that fill rows after the data.
#include <algorithm>
#include <cmath>

#include "core/data/DBDataSet.h"
#include "core/data/DataSet.h"
#include "core/report/Report.h"
#include "engine/Engine.h"
#include "platform/Error.h"
#include "preview/PreviewPages.h"

namespace qpx {

namespace {

constexpr long double kEps = 0.0001L;

// A missing value on only one side counts as a change; two missing values count as the same group.
bool SameGroupValue(const Value& a, const Value& b) {
  if (a.IsEmptyOrNull() || b.IsEmptyOrNull()) return a.IsEmptyOrNull() == b.IsEmptyOrNull();
  // Present values are compared by their text, so a number and a text that read the same stay in
  // one group.
  return a.Kind() == b.Kind() ? a.ToString() == b.ToString() : a.ToString() == b.ToString();
}

// Puts a dataset back on the last row its band showed while footers are shown, and afterwards where
// it was. Rows skipped by a filter or the has-data rule are never read this way; a dataset that cannot
// be positioned stays where it is.
class LastShownRow {
public:
  // Only a database dataset whose effective source is active, and whose band has a remembered row,
  // is moved. In every other case src_ is null and the destructor does nothing.
  LastShownRow(TqpxDataSet* ds, const std::unordered_map<const TqpxBand*, long long>& rows, const TqpxBand* band) {
    auto* db = dynamic_cast<TqpxDBDataset*>(ds);
    src_ = db ? db->EffectiveSource() : nullptr;
    auto it = rows.find(band);
    if (!src_ || !src_->Active() || it == rows.end()) {
      src_ = nullptr;
      return;
    }
    try {
      // At the end of the data, no bookmark is taken; the destructor walks the source back to its
      // end instead.
      atEnd_ = src_->Eof();
      if (!atEnd_) here_ = src_->GetBookmark();
      src_->GotoBookmark(it->second);
    } catch (const std::exception&) {
      // A source refreshed meanwhile forgets its marks: the footers read the current row then.
      if (!atEnd_ && here_ >= 0) src_->GotoBookmark(here_);
      src_ = nullptr;
    }
  }
  // Errors are swallowed here because a destructor must not throw.
  ~LastShownRow() {
    if (!src_) return;
    try {
      if (atEnd_) {
        while (!src_->Eof()) src_->Next();
      } else {
        // The saved bookmark is freed after returning to it, so each constructed guard releases
        // its own mark once.
        src_->GotoBookmark(here_);
        src_->FreeBookmark(here_);
      }
    } catch (...) {
    }
  }
  // Copies are deleted so that the bookmark cannot be freed twice.
  LastShownRow(const LastShownRow&) = delete;
  LastShownRow& operator=(const LastShownRow&) = delete;

private:
  TqpxRecordSource* src_ = nullptr;
  TqpxRecordSource::Bookmark here_ = -1;
  bool atEnd_ = false;
};

}  // namespace

// A band's own dataset takes precedence; otherwise the virtual dataset registered for that band is
// used.
TqpxDataSet* TqpxEngine::DataSetOf(TqpxBand* band) {
  auto* data = dynamic_cast<TqpxDataBand*>(band);
  if (!data) return nullptr;
  if (TqpxDataSet* ds = data->GetDataSet()) return ds;
  auto it = virtualDataSets_.find(band);
  return it == virtualDataSets_.end() ? nullptr : it->second.get();
}

bool TqpxEngine::FilterPasses(TqpxDataBand& band) {
  std::string filter = band.Filter;
  // Leading whitespace is trimmed, so a filter that is blank or only spaces lets every row pass.
  filter.erase(0, filter.find_first_not_of(" \t\r\n"));
  if (filter.empty()) return true;
  FReport->CurObject = band.GetName();
  SyncRunValues();
  // Only a boolean true passes; a number, a text or a null result rejects the row.
  const Value v = FReport->Calc(filter);
  return v.IsBoolean() && v.GetBoolean();
}

// Non-data bands, bands with PrintIfDetailEmpty, and bands without sub-bands always have data.
// Otherwise this returns true as soon as some nested data band has a row, within its row count,
// that itself has data. The walk moves the detail datasets, so RunDataBand positions them again
// with First.
bool TqpxEngine::HasData(TqpxBand* band, int depth) {
  auto* data = dynamic_cast<TqpxDataBand*>(band);
  if (!data || data->PrintIfDetailEmpty) return true;
  const std::vector<TqpxBand*>& subs = tree_.Links(band).SubBands;
  if (subs.empty()) return true;
  if (depth > kMaxOutputDepth) throw Exception("Data bands are nested too deeply under \"" + band->GetName() + "\"");
  for (TqpxBand* sub : subs) {
    auto* sd = dynamic_cast<TqpxDataBand*>(sub);
    if (!sd) continue;
    // The event runs before First so the detail can follow the master's current row.
    if (!sd->OnMasterDetail.empty()) FReport->DoNotifyEvent(sd, sd->OnMasterDetail);
    TqpxDataSet* ds = DataSetOf(sub);
    if (!ds) continue;
    ds->First();
    int n = 0;
    while (!ds->Eof() && !Terminated()) {
      // With a RowCount of 2, rows 1 and 2 are tested and the third ends the scan.
      if (sd->GetRowCount() > 0 && ++n > sd->GetRowCount()) break;
      if (HasData(sub, depth + 1)) return true;
      ds->Next();
    }
  }
  return false;
}

void TqpxEngine::RunDataBands(const std::vector<TqpxBand*>& bands, int depth) {
  ProcessMessages();
  // A copy: scripts may change the tree's lists while rows are shown.
  const std::vector<TqpxBand*> list = bands;
  for (TqpxBand* b : list) {
    if (Terminated()) break;
    if (auto* data = dynamic_cast<TqpxDataBand*>(b); data && DataSetOf(b)) RunDataBand(*data, depth);
  }
}

std::vector<TqpxGroupHeader*> TqpxEngine::GroupChain(TqpxDataBand& band) {
  std::vector<TqpxGroupHeader*> chain;
  // The first header's SubBands is the chain that Prepare recorded, ordered from the outermost
  // group to the innermost.
  if (TqpxGroupHeader* first = tree_.Links(&band).Group)
    for (TqpxBand* b : tree_.Links(first).SubBands)
      if (auto* gh = dynamic_cast<TqpxGroupHeader*>(b)) chain.push_back(gh);
  return chain;
}

bool TqpxEngine::AddOutline(TqpxBand& band) {
  // It returns false for empty text or a hidden band, so the caller does not leave an outline
  // level it never entered.
  if (band.OutlineText.empty() || !band.GetVisible()) return false;
  FReport->CurObject = band.GetName();
  SyncRunValues();
  const std::string text = FReport->Calc(band.OutlineText).ToString();
  const long double h = band.Stretched ? tree_.Links(&band).StretchedHeight : band.GetHeight();
  // The item is placed at the band's top: the current Y less its stretched or plain height,
  // rounded.
  Store().Outline().AddItem(text, std::lrint(static_cast<double>(FCurY - h)));
  return true;
}

// Each drill-down group shows or hides what it holds by its own drill name; a collapsed level hides
// everything inside it, so the walk ends there.
void TqpxEngine::ApplyDrillDown(TqpxDataBand& band, std::vector<TqpxGroupHeader*>& chain, std::size_t from) {
  std::string path;
  // Each open data row adds its name and row number. For example, ("Master", 3) gives "Master.3.",
  // and a header G with LineThrough 5 at a level being shown gives the drill name "Master.3.G.5".
  for (const auto& [name, row] : FHBandNamesTree) path += name + "." + std::to_string(row) + ".";
  for (std::size_t j = 0; j < chain.size(); ++j) {
    TqpxGroupHeader* gh = chain[j];
    if (!gh->DrillDown) continue;
    TqpxBandLinks& links = tree_.Links(gh);
    // Levels about to be shown take their next number; the levels outside them stay in their group.
    const int group = j >= from ? links.LineThrough : std::max(1, links.LineThrough - 1);
    gh->DrillName = path + gh->GetName() + "." + std::to_string(group);
    const bool toggled = DrillState.count(gh->DrillName) > 0;
    // A toggled name inverts the group's default ExpandDrillDown.
    const bool expanded = toggled != gh->ExpandDrillDown;
    if (TqpxChild* child = gh->GetChild(); child && !gh->ShowChildIfDrillDown) child->SetVisible(expanded);
    for (std::size_t k = j + 1; k < chain.size(); ++k) {
      chain[k]->SetVisible(expanded);
      if (TqpxBand* f = tree_.Links(chain[k]).Footer) f->SetVisible(expanded);
    }
    // Each level visited sets the band's visibility, and a collapsed level ends the loop, so the
    // data band ends up hidden when any drill-down level above it is collapsed.
    band.SetVisible(expanded);
    if (TqpxBand* f = links.Footer; f && !gh->ShowFooterIfDrillDown) f->SetVisible(expanded);
    if (!expanded) break;
  }
}

void TqpxEngine::ShowGroupHeaders(std::vector<TqpxGroupHeader*>& chain, std::size_t from, bool firstRow) {
  for (std::size_t j = from; j < chain.size() && !Terminated(); ++j) {
    TqpxGroupHeader* gh = chain[j];
    TqpxBandLinks& links = tree_.Links(gh);
    // Levels inside the changed one start counting again.
    if (firstRow || j > from) links.LineN = 1;
    FReport->CurObject = gh->GetName();
    SyncRunValues();
    // The stored condition value is what CheckGroups compares each later row against.
    groupValues_[gh] = FReport->Calc(gh->Condition);
    gh->LastValue = groupValues_[gh];
    if (gh->KeepTogether) OpenKeep(gh);
    Store().PostProcessor().EnterGroup();
    // Each group's deferred texts are its own, even when their source texts are alike.
    Store().PostProcessor().ResetDuplicates(gh->GetName());
    ShowBand(gh);
    TqpxHeaderList& reprint = gh->GetVertical() ? FVHeaderList : headerList_;
    // A header is added to the reprint list only once, together with whether it was inside a keep
    // block and the current page X.
    if (gh->ReprintOnNewPage && !reprint.Contains(gh)) reprint.AddItem(gh, FKeeping, FPageCurX);
    // The outline result is remembered so the footer pass leaves exactly the levels that were
    // entered.
    groupOutline_[gh] = AddOutline(*gh);
    ++links.LineN;
    ++links.LineThrough;
  }
}

void TqpxEngine::ShowGroupFooters(TqpxDataBand& band, std::vector<TqpxGroupHeader*>& chain, std::size_t from) {
  // Footers are shown from the innermost group outward, down to level `from`.
  for (std::size_t j = chain.size(); j-- > from && !Terminated();) {
    TqpxGroupHeader* gh = chain[j];
    TqpxBand* footer = tree_.Links(gh).Footer;
    if (footer) {
      auto* gf = dynamic_cast<TqpxGroupFooter*>(footer);
      // The data band's LineN starts at 1 and is incremented after every row, so a value below 3
      // means the group showed one row.
      if (gf && gf->HideIfSingleDataRecord && tree_.Links(&band).LineN < 3) {
        // Hidden after a one-row group, yet its deferred texts and totals are finished all the same.
        if (!FLockResetAggregates) {
          ProcessBandExpressions(*footer);
          aggregates_.Reset(footer);
        }
      } else {
        ShowBand(footer);
      }
    }
    (gh->GetVertical() ? FVHeaderList : headerList_).RemoveItem(gh);
    if (gh->KeepTogether) CloseKeep(gh);
    if (groupOutline_[gh]) Store().Outline().LevelUp();
    groupOutline_[gh] = false;
    // Processing the group's finished texts leaves its level: the footer's processing when it has one.
    if (FLockResetAggregates) Store().PostProcessor().LeaveGroup();
    else if (!footer) {
      TqpxBand* saved = FCurBand;
      // The header stands in as the current band while its finished texts are processed, and the
      // previous band is restored afterwards.
      FCurBand = gh;
      Store().PostProcessor().ProcessExpressions(*FReport, gh, paGroupFinished);
      FCurBand = saved;
      aggregates_.Reset(gh);
    }
  }
}

// Only the outermost changed level matters: from there inward, footers close and headers reopen,
// then the method returns.
void TqpxEngine::CheckGroups(TqpxDataBand& band, std::vector<TqpxGroupHeader*>& chain) {
  for (std::size_t i = 0; i < chain.size(); ++i) {
    FReport->CurObject = chain[i]->GetName();
    SyncRunValues();
    const Value v = FReport->Calc(chain[i]->Condition);
    if (SameGroupValue(v, groupValues_[chain[i]])) continue;
    {
      // The footers belong to the rows before the change.
      LastShownRow back(DataSetOf(&band), lastShownRow_, &band);
      ShowGroupFooters(band, chain, i);
    }
    ApplyDrillDown(band, chain, i);
    ShowGroupHeaders(chain, i, false);
    // Row numbers of the data band restart inside the new group.
    tree_.Links(&band).LineN = 1;
    Store().PostProcessor().ResetDuplicates(band.GetName());
    return;
  }
}

void TqpxEngine::AdvanceColumn(TqpxDataBand& band, long double rowStartY, int rowStartPos) {
  // In multi-column mode, rows fill the columns of one line left to right. Each row but the last
  // in a line returns to rowStartY, and the tallest row so far is tracked in MaxY.
  if (!IsMultiColumn(band)) return;
  const int col = band.GetCurColumn();
  // A hidden band only moves on to the next column.
  if (!band.GetVisible()) {
    band.SetCurColumn(col + 1);
    return;
  }
  band.MaxY = std::max(band.MaxY, FCurY);
  if (col < band.Columns) {
    FCurY = rowStartY;
  } else {
    // After the last column, the line is checked against the space above the page footer; endless
    // pages and collected output never break.
    const long double bottom = FPageHeight - FooterHeight();
    if (!FPage->EndlessHeight && !FOutputTo && bottom - band.MaxY <= kEps) {
      // A kept block taller than the usable page cannot fit in any column, so every keep block is
      // broken first.
      if (FKeeping && FCurY - FKeepCurY > bottom - HeaderHeight(false)) BreakAllKeep();
      if (FKeeping) {
        NewColumn();
      } else {
        int from = rowStartPos;
        long double startY = rowStartY;
        // The line moves together with its kept header when the two would fit within a fresh
        // column's height.
        if (keptHeaderPos_ >= 0 && band.MaxY - keptHeaderY_ < bottom) {
          from = keptHeaderPos_;
          startY = keptHeaderY_;
          if (band.KeepHeader) {
            // The header moved with the rows is removed from the reprint list, along with its
            // group header if it has one.
            headerList_.RemoveItem(tree_.Links(&band).Header);
            if (TqpxGroupHeader* g = tree_.Links(&band).Group) headerList_.RemoveItem(g);
          }
        }
        // The height is taken before cutting, because after the paste FCurY must advance by
        // exactly the moved height.
        const long double rowHeight = band.MaxY - startY;
        Store().CutObjects(from);
        NewColumn();
        Store().PasteObjects(FCurX, FCurY);
        FCurY += rowHeight;
      }
    } else {
      // When the line fits, the next line starts below its tallest row.
      FCurY = band.MaxY;
    }
    // A kept header position applies only to the first line after the header.
    keptHeaderPos_ = -1;
  }
  band.SetCurColumn(col + 1);
}

void TqpxEngine::RunDataBand(TqpxDataBand& band, int depth) {
  if (depth > kMaxOutputDepth) throw Exception("Data bands are nested too deeply at \"" + band.GetName() + "\"");
  TqpxDataSet* ds = DataSetOf(&band);
  TqpxBandLinks& links = tree_.Links(&band);
  // The detail event runs only for nested bands, whose datasets follow a master row.
  if (depth > 0 && !band.OnMasterDetail.empty()) FReport->DoNotifyEvent(&band, band.OnMasterDetail);
  ds->First();
  links.LineN = 1;
  band.SetCurColumn(1);
  Store().PostProcessor().ResetDuplicates(band.GetName());
  Store().PostProcessor().EnterData();
  std::vector<TqpxGroupHeader*> chain = GroupChain(band);
  bool shownAny = false;
  bool keepWithHeader = false;
  TqpxBand* childFill = nullptr;
  int keepFooterPos = -1;
  long double rowStartY = FCurY;
  int rowStartPos = Store().GetCurPosition();
  keptHeaderPos_ = -1;
  while (!ds->Eof()) {
    if (Terminated()) break;
    // With a positive row count, only that many shown rows are printed; LineN counts shown rows,
    // not filtered ones.
    if (band.GetRowCount() > 0 && links.LineN > band.GetRowCount()) break;
    // A header kept with the first row is released once a second row is about to be shown.
    if (keepWithHeader && shownAny) {
      CloseKeep(&band);
      keepWithHeader = false;
    }
    // Filtered rows, and rows whose details are all empty, are skipped without touching the
    // counters.
    if (!FilterPasses(band) || !HasData(&band, depth)) {
      ds->Next();
      continue;
    }
    if (!shownAny) {
      TqpxBand* header = links.Header;
      if (band.KeepHeader && header) {
        if (FIsFirstBand && FTitlePrinted) FIsFirstBand = false;
        // The report's very first band does not keep its header, unless a title has already been
        // printed.
        FKeepHeader = !FIsFirstBand;
        if (IsMultiColumn(band) && band.GetCurColumn() == 1) {
          keptHeaderPos_ = Store().GetCurPosition();
          keptHeaderY_ = FCurY;
        }
        OpenKeep(&band);
        // keepWithHeader is true only when this band opened the keep; an outer block already in
        // progress is left as it is.
        keepWithHeader = FKeeping && FKeepBand == &band;
      }
      if (header) {
        ShowBand(header);
        if (auto* h = dynamic_cast<TqpxHeader*>(header); h && h->ReprintOnNewPage && !headerList_.Contains(header))
          headerList_.AddItem(header, false, FPageCurX);
      }
      if (band.KeepTogether && !FKeeping) OpenKeep(&band);
      ApplyDrillDown(band, chain, 0);
      ShowGroupHeaders(chain, 0, true);
    } else {
      // Without groups, KeepTogether keeps each row with its details; with groups, one block spans
      // all rows and closes after the footers.
      if (band.KeepTogether && chain.empty()) OpenKeep(&band);
      CheckGroups(band, chain);
    }
    // The row's start position is recorded so a KeepFooter block can take this last row along with
    // the footer.
    if (band.KeepFooter) keepFooterPos = Store().GetCurPosition();
    // In multi-column mode, the start is recorded only at the first column, so a whole line can be
    // moved.
    if (!IsMultiColumn(band) || band.GetCurColumn() == 1) {
      rowStartY = FCurY;
      rowStartPos = Store().GetCurPosition();
    }
    FCurLine = links.LineN;
    FCurLineThrough = links.LineThrough;
    // The band's child, when one is returned, is filled after the data ends.
    if (TqpxBand* r = ShowBand(&band)) childFill = r;
    RememberShownRow(band);
    FKeepHeader = false;
    // After the first row, the header keep is closed unless the footer must stay with the rows.
    if (!shownAny && keepWithHeader && !(band.KeepFooter && links.Footer)) {
      CloseKeep(&band);
      keepWithHeader = false;
    }
    // The row stays on the name path while its details run, so drill names inside it include it.
    FHBandNamesTree.emplace_back(band.GetName(), links.LineThrough);
    ++links.LineN;
    ++links.LineThrough;
    AdvanceColumn(band, rowStartY, rowStartPos);
    const bool outlined = AddOutline(band);
    RunDataBands(links.SubBands, depth + 1);
    FHBandNamesTree.pop_back();
    if (outlined) Store().Outline().LevelUp();
    FIsFirstBand = false;
    shownAny = true;
    if (band.FooterAfterEach && links.Footer) {
      ShowDataFooter(band, links.Footer, keepFooterPos, true);
    }
    if (band.KeepTogether && chain.empty()) CloseKeep(&band);
    CheckCaps();
    ds->Next();
  }
  // A partly filled last line is finished as if it reached the last column.
  if (shownAny && IsMultiColumn(band) && band.GetCurColumn() != 1) {
    band.SetCurColumn(band.Columns);
    AdvanceColumn(band, rowStartY, rowStartPos);
  }
  const int storePages = Store().GetCount();
  int pos = -1, outline = -1, anchor = -1;
  TqpxXMLItem* outlineLevel = nullptr;
  // When a child will fill rows, the store, outline and anchor positions are saved. The footers
  // printed next are cut and pasted after the child rows. Totals are locked so those footers do
  // not reset them.
  if (childFill) {
    pos = Store().GetCurPosition();
    outline = Store().Outline().GetCurPosition();
    outlineLevel = Store().Outline().Current();
    anchor = Store().GetAnchorCurPosition();
    FLockResetAggregates = true;
  }
  if (shownAny) {
    // The footers read the last shown row, not the row after the data.
    LastShownRow back(ds, lastShownRow_, &band);
    ShowGroupFooters(band, chain, 0);
    if (FKeeping) headerList_.RemoveItem(links.Header);
    if (!band.FooterAfterEach && links.Footer) {
      ShowDataFooter(band, links.Footer, keepFooterPos, !keepWithHeader);
    }
    headerList_.RemoveItem(links.Header);
    if (band.KeepTogether && !chain.empty()) CloseKeep(&band);
  }
  if (keepWithHeader) CloseKeep(&band);
  FLockResetAggregates = false;
  // This happens after FLockResetAggregates is cleared, so totals and deferred texts can be
  // finished after the child rows.
  if (childFill) FillChildRows(band, storePages, pos, outline, anchor, outlineLevel);
  Store().PostProcessor().LeaveData();
  FIsFirstBand = false;
}

void TqpxEngine::RememberShownRow(TqpxDataBand& band) {
  auto* db = dynamic_cast<TqpxDBDataset*>(DataSetOf(&band));
  TqpxRecordSource* src = db ? db->EffectiveSource() : nullptr;
  if (!src || !src->Active() || src->Eof()) return;
  auto it = lastShownRow_.find(&band);
  // The previous bookmark is freed first, so each band holds at most one mark. Rows at the end of
  // the data are not remembered.
  if (it != lastShownRow_.end()) src->FreeBookmark(it->second);
  lastShownRow_[&band] = src->GetBookmark();
}

void TqpxEngine::FillChildRows(TqpxDataBand& band, int storePages, int position, int outline, int anchor,
                               TqpxXMLItem* outlineLevel) {
  TqpxChild* child = band.GetChild();
  TqpxBandLinks& links = tree_.Links(&band);
  // Collected output is in no page: nothing to cut or paste, and no page end to fill to.
  const bool collecting = FOutputTo != nullptr;
  // Filling happens only while the data's last page is still current; a new page since then leaves
  // the footers as they were. Filling to the page end is also skipped while output is being
  // collected.
  if (child && Store().GetCount() == storePages && !(collecting && child->ToNRowsMode == rmTillPageEnds)) {
    if (!collecting) {
      Store().CutObjects(position);
      // The cut output's height plus the footer height is kept in FPrevFooterHeight while the
      // child rows are laid out. It is cleared after the paste.
      FPrevFooterHeight = FCurY - Store().GetLastY() + FooterHeight();
      FCurY = Store().GetLastY();
    }
    FBreakShowBandTree = false;
    const bool tillPageEnds = child->ToNRowsMode == rmTillPageEnds;
    // In add-to-count mode, ToNRows extra rows are added. Otherwise the count continues from the
    // data. For example, after 3 data rows LineN is 4; with ToNRows 5, rows 4 and 5 give two child
    // rows, while add-to-count gives five.
    long long row = child->ToNRowsMode == rmAddToCount ? 1 : links.LineN;
    tree_.Links(child).LineN = 1;
    fillingChild_ = true;
    struct Flag {
      bool& f;
      // The flag is cleared on every exit, including exceptions.
      ~Flag() { f = false; }
    } flag{fillingChild_};
    // An endless page never ends, so it is not filled to its end.
    while (!Terminated() && !(tillPageEnds && FPage->EndlessHeight)) {
      if (!tillPageEnds && row > child->ToNRows) break;
      // FBreakShowBandTree is cleared before the loop, and filling to the page end stops once it
      // is set.
      if (tillPageEnds && FBreakShowBandTree) break;
      FCurLine = links.LineN;
      FCurLineThrough = links.LineThrough;
      const long double before = FCurY;
      const int pages = Store().GetCount();
      OutputBand(*child);
      ++row;
      ++links.LineN;
      ++links.LineThrough;
      // A child that adds nothing would be repeated without end.
      if (FCurY - before <= kEps && pages == Store().GetCount() && (tillPageEnds || !child->GetVisible())) break;
      CheckCaps();
    }
    if (!collecting) {
      Store().PasteObjects(FCurX, FCurY);
      // After the paste, outline items and anchors recorded from the saved positions move to the
      // new top.
      const long top = std::lrint(static_cast<double>(FCurY));
      ShiftOutline(outlineLevel, outline, top);
      Store().ShiftAnchors(anchor, top, Store().CurPage());
      FCurY = std::max(FCurY, Store().GetLastY(FCurX));
    }
    FPrevFooterHeight = 0;
  }
  // The footer's data-finished texts are processed whether or not child rows were filled.
  if (TqpxBand* footer = links.Footer) Store().PostProcessor().ProcessExpressions(*FReport, footer, paDataFinished);
}

void TqpxEngine::ShowDataFooter(TqpxDataBand& band, TqpxBand* footer, int keepFooterPos, bool openKeep) {
  if (band.KeepFooter && openKeep) {
    // The keep block starts at the last row, so that row moves together with the footer.
    // KeepLastRow also takes the row out of the page totals for the block.
    OpenKeep(&band, keepFooterPos);
    if (FKeeping && FKeepBand == &band) aggregates_.KeepLastRow(&band);
  }
  // FKeepFooter is set only for the duration of the footer's ShowBand call.
  FKeepFooter = true;
  ShowBand(footer);
  FKeepFooter = false;
  if (band.KeepFooter) CloseKeep(&band);
}

}  // namespace qpx
