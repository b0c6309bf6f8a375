// Showing one band: child chains, the fit test, page and column breaks, placing it in the store,
// keep blocks and splitting what does not fit.
#include <algorithm>
#include <cmath>

#include "core/report/Report.h"
#include "core/views/Memo.h"
#include "engine/Engine.h"
#include "platform/Error.h"
#include "preview/PreviewPages.h"
#include "xml/XML.h"

namespace qpx {

namespace {

// Tolerance for every height and position comparison in long double, so rounding in stretched
// heights does not force a break; a band of 100.00005 against free space of 100 still fits.
constexpr long double kEps = 0.0001L;

// Counts how deeply ShowBand calls are nested on the engine's counter and undoes the count on
// scope exit. When the limit is passed, the constructor undoes its own increment before throwing,
// because the destructor does not run for a constructor that throws.
struct DepthGuard {
  int& depth;
  explicit DepthGuard(int& d, const TqpxBand& band) : depth(d) {
    if (++depth > TqpxEngine::kMaxOutputDepth) {
      --depth;
      throw Exception("Band \"" + band.GetName() +
                      "\" is shown inside itself too deeply (a circular child chain or a runaway script)");
    }
  }
  ~DepthGuard() { --depth; }
};

bool IsDataNumber(int n) { return n >= 6 && n <= 11; }

}  // namespace

// True only for a data band with more than one column; any other band type counts as
// single-column.
bool TqpxEngine::IsMultiColumn(const TqpxBand& band) const {
  auto* d = dynamic_cast<const TqpxDataBand*>(&band);
  return d && d->Columns > 1;
}

// Returns the band itself when its child has a row count or runs till the page ends, so the caller
// fills that child; otherwise it shows the child chain by recursion and returns nullptr. With
// KeepChild, a keep block opens before the band and closes after its child, so a page break moves
// the band and its child together.
TqpxBand* TqpxEngine::ShowBand(TqpxBand* band) {
  if (!band) return nullptr;
  DepthGuard guard(outputDepth_, *band);
  if (band->KeepChild) OpenKeep(band);
  OutputBand(*band);
  TqpxBand* result = nullptr;
  if (TqpxChild* child = band->GetChild()) {
    // Only a child with no row count and no till-page-ends mode is shown at once.
    if (child->ToNRows <= 0 && child->ToNRowsMode != rmTillPageEnds) {
      auto* data = dynamic_cast<TqpxDataBand*>(band);
      // The child follows only a visible band, or one that prints its child when invisible; for a
      // data band, only while its current column is 1 or less.
      if ((band->GetVisible() || band->PrintChildIfInvisible) && (!data || data->GetCurColumn() <= 1)) ShowBand(child);
    } else {
      result = band;
    }
  }
  if (band->KeepChild) CloseKeep(band);
  return result;
}

// Stretches the band, makes the fit test, breaks the page or column or splits the band, places it,
// then restores its design state, runs its finished-expressions, resets its totals and prints its
// subreports. Vertical bands take their own path.
void TqpxEngine::OutputBand(TqpxBand& band) {
  if (Terminated()) return;
  if (band.GetVertical()) {
    ShowVerticalBand(band);
    return;
  }
  TqpxBandLinks& links = tree_.Links(&band);
  const int n = band.BandNumber();
  bool vmaster = false;
  // Bands listed in hasVBands_ run as vertical master unless they are band number 2 or a master is
  // already running. EndMaster ends that master on every exit, including the early return below
  // and exceptions.
  if (hasVBands_.count(&band) && n != 2 && !FVMasterBand) {
    RunVerticalMaster(band);
    vmaster = true;
  }
  struct EndMaster {
    TqpxEngine& e;
    TqpxBand& b;
    bool on;
    ~EndMaster() {
      if (on) e.EndVerticalMaster(b);
    }
  } endMaster{*this, band, vmaster};
  if (!FCallFromAddPage && !FCallFromEndPage && !FOutputTo && band.GetVisible() && band.StartNewPage &&
      (!(IsDataNumber(n) || n == 12) || links.LineN != 1)) {
    FStartNewPageBand = &band;
    if (auto* gh = dynamic_cast<TqpxGroupHeader*>(&band); gh && gh->ResetPageNumbers) Store().ResetLogicalPageNumber();
    FCurBand = &band;
    NewPage();
    FStartNewPageBand = nullptr;
  }
  FCurBand = &band;
  // Height is read only after Stretch. UnStretchGuard restores the band on an early return or an
  // exception, and swallows errors because it may run while another exception unwinds.
  Stretch(&band);
  struct UnStretchGuard {
    TqpxEngine& e;
    TqpxBand& b;
    bool armed = true;
    ~UnStretchGuard() {
      if (armed) {
        try {
          e.UnStretch(&b);
        } catch (...) {
        }
      }
    }
  } unstretch{*this, band};
  links.StretchedHeight = band.GetHeight();

  bool split = false;
  auto* asChild = dynamic_cast<TqpxChild*>(&band);
  // Never break a page or column while a page starts or ends: the band would be shown again there.
  if (band.GetVisible() && !IsMultiColumn(band) && n != 17 && !pageObjectBand_ && !FCallFromAddPage && !FOutputTo &&
      !FCallFromEndPage && band.GetHeight() > FreeSpace() + kEps) {
    // A till-page-ends child that is being filled stops the chain here instead of breaking the
    // page; the caller reads FBreakShowBandTree. The guards still unstretch the band and end any
    // master.
    if (asChild && asChild->ToNRowsMode == rmTillPageEnds && fillingChild_) {
      FBreakShowBandTree = true;
      return;
    }
    // Room below the top of an empty page above the footers: with a page of 270 and footers of 20
    // it is 250, so a band of 260 is tooTall and gets split even without AllowSplit.
    const long double pageRoom = FPageHeight - FooterHeight();
    const bool tooTall = !FPage->EndlessHeight && band.GetHeight() > pageRoom + kEps;
    // The kept block plus this band would not fit an empty page either, so moving the block cannot
    // help and splitting is allowed.
    const bool keepTooBig = FKeeping && FCurY - FKeepCurY + band.GetHeight() > FPageHeight - HeaderHeight(false) - FooterHeight();
    // A band is split if it allows splitting and is not kept, or its keep is too big, or it is
    // taller than any page. The running vertical master is never split here.
    if (((band.AllowSplit && (!FKeeping || keepTooBig)) || tooTall) && &band != FVMasterBand) {
      if (!band.AllowSplit && links.LineThrough > 1 && !band.StartNewPage) {
        FCurBand = &band;
        NewColumn();
      }
      // Parts that are already output cannot move as a block, so the keep ends here.
      if (FKeeping) BreakAllKeep();
      SplitBand(band);
      split = true;
    } else {
      // Otherwise the band moves on whole; NewColumn turns into NewPage after the last column. A
      // child shown from the page header does not move on.
      if (!(asChild && FCallFromPHeader)) NewColumn();
      if (!FKeeping) {
        // Again on its new page: page numbers and suppressed repeats start afresh there.
        UnStretch(&band);
        // The new page's header and footer were current meanwhile; totals are looked up by this band.
        FCurBand = &band;
        // Set only during this second stretch, then cleared.
        FSecondScriptCall = true;
        Stretch(&band);
        FSecondScriptCall = false;
        links.StretchedHeight = band.GetHeight();
      }
      FCurBand = &band;
    }
  }
  // The row counts where it lands: after any page break it caused.
  if (IsDataNumber(n) && !Terminated()) aggregates_.AddValue(&band, 0);
  // SplitBand has already added each part to the store itself.
  if (!split && !Terminated()) PlaceBand(band);
  // Visibility and height are read before UnStretch puts back the design values; subreports are
  // laid out below the placed height.
  const bool shown = band.GetVisible();
  const long double placedHeight = band.GetHeight();
  // Disarmed because of the explicit UnStretch below; errors from it propagate.
  unstretch.armed = false;
  UnStretch(&band);
  // While FLockResetAggregates is set, finished-expressions and totals reset are both skipped.
  if (!FLockResetAggregates) {
    ProcessBandExpressions(band);
    aggregates_.Reset(&band);
  }
  if (shown && !Terminated()) RunSubreportsAfter(band, placedHeight);
}

// An invisible band is not placed and does not move the cursor. A multi-column data band is offset
// by its own left. A bottom-aligned summary drops by the space left: free space 50 and height 20
// give y plus 30, so it ends just above the footers.
void TqpxEngine::PlaceBand(TqpxBand& band) {
  if (!band.GetVisible()) return;
  long double x = FCurX;
  if (IsMultiColumn(band)) x += band.GetLeft();
  const long double h = band.GetHeight();
  long double y = FCurY;
  if (auto* s = dynamic_cast<TqpxReportSummary*>(&band); s && s->PrintAtBottom && !FPage->EndlessHeight)
    y += std::max<long double>(0, FreeSpace() - h);
  band.SetLeft(x);
  band.SetTop(y);
  // The vertical master is written through its own path, collected bands go to FOutputTo, and
  // during AddPage a band already on the store page is not added twice.
  if (&band == FVMasterBand && !FOutputTo) {
    WriteVerticalMaster(band);
  } else if (FOutputTo) {
    CollectBand(band);
  } else if (!(FCallFromAddPage && Store().BandExists(&band))) {
    if (FFinalPass) band.CreateFillMemo();
    // Counts every band added to this page; AddPage resets the count.
    if (++bandsOnPage_ > MaxBandsPerPage)
      throw Exception("clTooManyBands", "More than " + std::to_string(MaxBandsPerPage) +
                                            " bands on one prepared page; the run was stopped");
    Store().AddObject(&band);
  }
  // The cursor ends at the band's bottom, so after a bottom-aligned summary it sits at the
  // footers.
  FCurY = y + h;
}

// Maps band numbers 13, 5, 1 and 16 to their finished modes; any other band returns without
// processing. FCurBand is switched for the call so totals resolve against this band, then
// restored.
void TqpxEngine::ProcessBandExpressions(TqpxBand& band) {
  TqpxProcessAtMode mode = paDefault;
  switch (band.BandNumber()) {
    case 13: mode = paGroupFinished; break;
    case 5: mode = paDataFinished; break;
    case 1: mode = paReportPageFinished; break;
    case 16: mode = paColumnFinished; break;
    default: return;
  }
  TqpxBand* saved = FCurBand;
  FCurBand = &band;
  Store().PostProcessor().ProcessExpressions(*FReport, &band, mode);
  FCurBand = saved;
}

// A band and its child chain again at the top of a column: no fit test, no splitting, no keeping.
void TqpxEngine::ReprintBand(TqpxBand* band, long double left) {
  // The counter stops a circular child chain after kMaxOutputDepth bands.
  int guard = 0;
  for (TqpxBand* b = band; b && guard < kMaxOutputDepth; ++guard) {
    TqpxBandLinks& links = tree_.Links(b);
    // Overflow is set on both the links and the band while it is stretched and cleared after
    // UnStretch, so only this reprint sees it.
    links.Overflow = true;
    b->Overflow = true;
    FCurBand = b;
    Stretch(b);
    if (b->GetVisible()) {
      b->SetLeft(left);
      b->SetTop(FCurY);
      if (FFinalPass) b->CreateFillMemo();
      Store().AddObject(b);
      FCurY += b->GetHeight();
    }
    // Read while the stretched state is current, before UnStretch.
    const bool follow = b->GetVisible() || b->PrintChildIfInvisible;
    UnStretch(b);
    b->Overflow = false;
    links.Overflow = false;
    b = follow ? b->GetChild() : nullptr;
  }
}

// ---- splitting ---------------------------------------------------------------------------------------------

void TqpxEngine::SplitBand(TqpxBand& band) {
  // remaining is the height still to output, cycleTop the top at the start of the current part,
  // and inWork false once the object is fully output.
  struct Item {
    TqpxReportComponent* obj;
    TqpxStretcheable* s;
    long double remaining;
    long double cycleTop;
    bool inWork;
  };
  std::vector<Item> items;
  std::vector<std::pair<TqpxReportComponent*, bool>> visibility;
  // All visibilities are recorded and restored on exit; hidden objects and subreports take no part
  // in the split.
  for (TqpxComponent* c : band.Objects().ToVector()) {
    auto* rc = dynamic_cast<TqpxReportComponent*>(c);
    if (!rc) continue;
    visibility.push_back({rc, rc->GetVisible()});
    if (!rc->GetVisible() || dynamic_cast<TqpxSubreport*>(rc)) continue;
    auto* s = dynamic_cast<TqpxStretcheable*>(rc);
    if (s) s->InitPart();
    items.push_back({rc, s, rc->GetHeight(), rc->GetTop(), true});
  }
  struct RestoreVisibility {
    std::vector<std::pair<TqpxReportComponent*, bool>>& v;
    ~RestoreVisibility() {
      for (auto& [obj, visible] : v) obj->SetVisible(visible);
    }
  } restore{visibility};
  // Everything starts hidden; each cycle shows only the objects output in that part, so the store
  // records the band with just those.
  for (auto& [obj, visible] : visibility) obj->SetVisible(false);

  auto inWork = [&] {
    for (const Item& it : items)
      if (it.inWork) return true;
    return false;
  };
  // Free space in band coordinates: object tops are compared with it directly.
  long double F = FreeSpace();
  bool anyOutput = false;
  int cycles = 0;
  const long double pageRoom = FPageHeight - FooterHeight();
  do {
    if (Terminated()) break;
    ProcessMessages();
    // A fresh page or column: moving on gains no room, so something must be output here.
    const bool fresh = cycles > 0 || F >= FPageHeight - FooterHeight() - HeaderHeight(true) - kEps;
    if (fresh && F <= kEps && inWork())
      throw Exception("The page has no room for band \"" + band.GetName() + "\" below its headers");
    ++cycles;
    // moved stops an object from being pushed down twice in one cycle.
    std::vector<bool> out(items.size(), false), moved(items.size(), false);
    // Pushes down, by dy, every object still in work that starts at or below k's bottom and
    // overlaps it horizontally by more than kEps: with k at left 0 width 50 and p at left 40 width
    // 30, the overlap is 10, so p moves.
    auto moveBelow = [&](std::size_t k, long double dy) {
      const TqpxReportComponent& o = *items[k].obj;
      const long double bottom = o.GetTop() + o.GetHeight();
      for (std::size_t j = 0; j < items.size(); ++j) {
        if (j == k || !items[j].inWork || moved[j]) continue;
        TqpxReportComponent& p = *items[j].obj;
        const long double overlap =
            std::min(o.GetLeft() + o.GetWidth(), p.GetLeft() + p.GetWidth()) - std::max(o.GetLeft(), p.GetLeft());
        if (p.GetTop() >= bottom - kEps && overlap > kEps) {
          p.SetTop(p.GetTop() + dy);
          moved[j] = true;
        }
      }
    };
    for (std::size_t k = 0; k < items.size(); ++k) {
      Item& it = items[k];
      if (!it.inWork) continue;
      TqpxReportComponent& o = *it.obj;
      const long double top = o.GetTop(), h = o.GetHeight();
      if (it.s && top < F - kEps) {
        const long double room = F - top;
        // A stretchable non-memo object that fits whole and has no further part is output
        // unchanged; memos always go through DrawPart.
        if (top + it.remaining <= F + kEps && !it.s->HasNextDataPart(F) && dynamic_cast<TqpxCustomMemoView*>(it.s) == nullptr) {
          out[k] = true;
          it.inWork = false;
          continue;
        }
        // DrawPart renders what fits in the room and returns the unused height u.
        it.s->SetHeight(room);
        const long double u = it.s->DrawPart();
        if (!it.s->HasNextDataPart(F)) {
          it.s->SetHeight(std::min(it.remaining, room));
          out[k] = true;
          it.inWork = false;
          continue;
        }
        // With remaining 100, room 40 and u 5, the part shows 35 and 65 remain; objects below
        // shift down by u.
        moveBelow(k, u);
        // u equal to room means nothing fitted. On a fresh page that would repeat forever, so it
        // is forced; elsewhere the object waits at F for the next part with its full remaining
        // height.
        if (std::fabs(u - room) < kEps) {
          if (fresh) {
            // Not even one line fits a fresh page: it gets its first line, clipped.
            auto* memo = dynamic_cast<TqpxCustomMemoView*>(it.s);
            if (memo) {
              // The first line ends at the first newline, with a trailing carriage return dropped:
              // "A\r\nB" gives line "A" and rest "B". The rest is measured while it is the text,
              // then the line is set for output.
              std::string rest = memo->PartMemo;
              const std::size_t nl = rest.find('\n');
              std::string line = nl == std::string::npos ? rest : rest.substr(0, nl);
              if (!line.empty() && line.back() == '\r') line.pop_back();
              rest = nl == std::string::npos ? std::string() : rest.substr(nl + 1);
              memo->PartMemo = rest;
              memo->SetText(rest);
              const long double restHeight = rest.empty() ? 0 : memo->CalcHeight();
              memo->SetText(line);
              it.remaining = restHeight;
              if (rest.empty()) it.inWork = false;
            } else {
              it.inWork = false;
            }
            out[k] = true;
          } else {
            o.SetTop(F);
            it.s->SetHeight(it.remaining);
          }
        } else {
          out[k] = true;
          it.remaining = it.remaining - room + u;
        }
        continue;
      }
      if (it.s) continue;  // starts below the free space: waits for the next part
      // A plain object is output if it fits, if it is taller than any page, or on a fresh page
      // when it straddles F.
      if (top + h <= F + kEps || h > pageRoom + kEps || (fresh && h > F + kEps && top < F)) {
        // Fits, or fits on no page: output (clipped) rather than pushed on forever.
        out[k] = true;
        it.inWork = false;
        continue;
      }
      // A plain object straddling F moves whole to the next part, and the objects below it move by
      // the same amount.
      if (top < F) {
        moveBelow(k, F - top);
        o.SetTop(F);
      }
    }
    // The band's height for this part is the lowest bottom among the objects output in it.
    long double lowest = 0;
    bool any = false;
    for (std::size_t k = 0; k < items.size(); ++k) {
      items[k].obj->SetVisible(out[k]);
      if (out[k]) {
        any = true;
        lowest = std::max(lowest, items[k].obj->GetTop() + items[k].obj->GetHeight());
      }
    }
    if (!any && fresh && inWork()) {
      // Nothing could be placed on a fresh page: give up on the band rather than loop.
      throw Exception("Band \"" + band.GetName() + "\" cannot be split to fit the page");
    }
    // Each part is a separate band entry at the cursor, with that part's height.
    band.SetHeight(lowest);
    band.SetLeft(FCurX);
    band.SetTop(FCurY);
    if (++bandsOnPage_ > MaxBandsPerPage)
      throw Exception("clTooManyBands", "More than " + std::to_string(MaxBandsPerPage) +
                                            " bands on one prepared page; the run was stopped");
    Store().AddObject(&band);
    FCurY += lowest;
    FCurBand = &band;
    anyOutput = anyOutput || any;
    for (std::size_t k = 0; k < items.size(); ++k) items[k].obj->SetVisible(false);
    if (!inWork()) break;
    // Only when something is still in work does the next part go to a new column or page.
    NewColumn();
    for (Item& it : items) {
      if (!it.inWork) continue;
      // Tops are shifted up by F, so the cut line becomes the new top. A stretchable object keeps
      // its cycle top while nothing has been output yet, and negative tops clamp to 0.
      long double t = it.obj->GetTop() - F;
      if (it.s) {
        if (!anyOutput) t = it.cycleTop;
        it.s->SetHeight(it.remaining);
      }
      if (t < 0) t = 0;
      it.obj->SetTop(t);
      it.cycleTop = t;
    }
    // The new column or page has its own free space.
    F = FreeSpace();
  } while (inWork());
}

// ---- keep blocks ------------------------------------------------------------------------------------------

void TqpxEngine::OpenKeep(TqpxBand* band, int position) {
  // One keep at a time. The first band of a page opens none unless it is a child.
  if (FKeeping) return;
  if (FIsFirstBand && !dynamic_cast<TqpxChild*>(band)) return;
  // The cursor, store position, outline position and level and anchor position are recorded so
  // that NewPage and NewColumn can cut everything from here and paste it on the next page or
  // column. A negative position means the current store position.
  FKeepCurY = FCurY;
  FKeepBand = band;
  FKeepPosition = position >= 0 ? position : Store().GetCurPosition();
  FKeepOutline = Store().Outline().GetCurPosition();
  keepOutlineLevel_ = Store().Outline().Current();
  FKeepAnchor = Store().GetAnchorCurPosition();
  FKeeping = true;
  aggregates_.StartKeep();
}

// Only the band that opened the keep closes it.
void TqpxEngine::CloseKeep(TqpxBand* band) {
  if (!band || band != FKeepBand) return;
  BreakAllKeep();
}

// Ends the keep without moving anything; blocks already output stay where they are.
void TqpxEngine::BreakAllKeep() {
  aggregates_.EndKeep();
  FKeepCurY = 0;
  FKeeping = false;
  FKeepBand = nullptr;
  FKeepHeader = false;
}

// When keeping, the block is cut from the store before the page ends and pasted at the new page's
// cursor. For a group header keep, the current band's height is tested: FCurY 200, FKeepCurY 150
// and height 30 give 80 against an empty page's room.
void TqpxEngine::NewPage() {
  bool moveBlock = false;
  TqpxBand* droppedHeader = nullptr;
  if (FKeepBand && FKeeping) {
    const long double k = dynamic_cast<TqpxGroupHeader*>(FKeepBand) && FCurBand ? FCurBand->GetHeight() : FKeepBand->GetHeight();
    if (FCurY - FKeepCurY + k > FPageHeight - FooterHeight() - HeaderHeight(false)) {
      // Taller than a page: moving it would not help, so it stays where it is.
      FKeeping = false;
      aggregates_.EndKeep();
      // The group header is re-added at the end of the list, no longer marked as in the keep.
      if (dynamic_cast<TqpxGroupHeader*>(FKeepBand) && headerList_.Contains(FKeepBand)) {
        headerList_.RemoveItem(FKeepBand);
        headerList_.AddItem(FKeepBand, false, FPageCurX);
      }
    } else {
      moveBlock = true;
      const long double lastY = Store().GetLastY();
      Store().CutObjects(FKeepPosition);
      auto* data = dynamic_cast<TqpxDataBand*>(FCurBand);
      // The last Y changed, so the cut removed something. A data band that keeps its header has
      // the header taken off the list, so AddPage does not print it above the pasted block, and it
      // is re-added after the paste.
      if (std::fabs(lastY - Store().GetLastY()) > kEps && data && data->KeepHeader) {
        droppedHeader = tree_.Links(data).Header;
        if (droppedHeader && headerList_.Contains(droppedHeader)) headerList_.RemoveItem(droppedHeader);
        else droppedHeader = nullptr;
      }
    }
  }
  // Set during EndPage and AddPage so those can tell which band ended the page.
  FLastBandOnPage = FCurBand;
  EndPage();
  if (FPage->EndlessHeight) UpdateEndlessSize(FCurY);
  AddPage();
  FLastBandOnPage = nullptr;
  if (moveBlock) {
    // The block lands below the new page's headers; the outline and anchors move to the same top,
    // rounded to whole units.
    Store().PasteObjects(0, FCurY);
    FSubSaveCurY = FCurY;
    FSubSavePageN = Store().CurPage();
    const long top = std::lrint(static_cast<double>(FCurY));
    ShiftOutline(keepOutlineLevel_, FKeepOutline, top);
    Store().ShiftAnchors(FKeepAnchor, top, Store().CurPage());
    // The cursor continues below the pasted block.
    FCurY = std::max(FCurY, Store().GetLastY());
    if (droppedHeader && !headerList_.Contains(droppedHeader)) headerList_.AddItem(droppedHeader, false, FPageCurX);
    // The moved rows belong to this page's totals now.
    aggregates_.EndKeep();
    if (FKeeping) aggregates_.StartKeep();
  }
  // Each new page gets an outline entry at root level from the page's OutlineText.
  if (!FPage->OutlineText.empty()) {
    SyncRunValues();
    Store().Outline().LevelRoot();
    Store().Outline().AddItem(FReport->Calc(FPage->OutlineText).ToString(), 0);
  }
  // The keep flags clear on each new page, but FKeepBand stays, so CloseKeep still matches its
  // opener.
  if (FKeepBand) {
    FKeeping = false;
    FKeepHeader = false;
    FKeepCurY = 0;
  }
}

// The outline level where a moved block began may lie above the current item: its entries are
// shifted there, and the current item stays what it was.
void TqpxEngine::ShiftOutline(TqpxXMLItem* level, int from, long top) {
  // Records the child index at each step from the current item up to level: a path of [2, 0] means
  // the current item is child 2 of a parent that is child 0 of level.
  TqpxOutline& outline = Store().Outline();
  std::vector<long> path;
  TqpxXMLItem* x = outline.Current();
  while (x && x != level && x->Parent()) {
    path.push_back(x->Parent()->IndexOf(x));
    x = x->Parent();
  }
  // When level is not an ancestor, the path is cleared and items are shifted at the current item.
  if (x != level) path.clear();
  for (std::size_t i = 0; i < path.size(); ++i) outline.LevelUp();
  outline.ShiftItems(from, top, Store().CurPage());
  // Walking down the indices in reverse puts the current item back where it was.
  for (auto it = path.rbegin(); it != path.rend(); ++it) outline.LevelDown(static_cast<int>(*it));
}

// ---- columns ----------------------------------------------------------------------------------------------

int TqpxEngine::PageColumns() const {
  // Without a page there is 1 column; otherwise the count is clamped to 1 through kMaxColumns.
  if (!FPage) return 1;
  return std::clamp(FPage->GetColumns(), 1, kMaxColumns);
}

// Column 1 or lower is at 0. Otherwise the position text for that column is read with a comma
// taken as a decimal point, "95,5" giving 95.5; the whole text must parse to a finite value. A
// negative or unreadable value falls back to equal widths.
long double TqpxEngine::ColumnOffset(int column) const {
  if (!FPage || column <= 1) return 0;
  long double mm = -1;
  const auto& positions = FPage->ColumnPositions();
  if (column - 1 < positions.Count()) {
    const std::string text = positions.Lines()[static_cast<std::size_t>(column - 1)];
    std::string t = text;
    std::replace(t.begin(), t.end(), ',', '.');
    char* end = nullptr;
    const double d = std::strtod(t.c_str(), &end);
    if (end && *end == '\0' && !t.empty() && std::isfinite(d)) mm = d;
  }
  if (mm < 0) {
    // Without positions, columns of ColumnWidth, or equal ones over the printable width.
    long double width = FPage->GetColumnWidth();
    if (!(width > 0)) width = FPageWidth / qp01cm / PageColumns();
    // With a width of 60, column 3 starts at 120 before unit conversion.
    mm = (column - 1) * width;
  }
  long double x = mm * qp01cm;
  // The result is clamped to 0 through the printable width.
  if (!std::isfinite(static_cast<double>(x)) || x < 0) x = 0;
  return std::min(x, FPageWidth);
}

// After the last column this becomes a new page. A kept block is cut here and pasted at the top of
// the next column.
void TqpxEngine::NewColumn() {
  if (FCurColumn >= PageColumns()) {
    NewPage();
    return;
  }
  bool moveBlock = false;
  if (FKeepBand && FKeeping) {
    moveBlock = true;
    Store().CutObjects(FKeepPosition);
    FCurY = Store().GetLastY(FCurX);
  }
  FLastBandOnPage = FCurBand;
  // The column footer is shown with FCallFromEndPage set, so it causes no break; the flag clears
  // on any exit.
  if (TqpxBand* cf = FPage->FindBand("TqpxColumnFooter")) {
    FCallFromEndPage = true;
    struct Flag {
      bool& f;
      ~Flag() { f = false; }
    } flag{FCallFromEndPage};
    ShowBand(cf);
  }
  Store().PostProcessor().ResetDuplicates(FCurBand ? FCurBand->GetName() : std::string());
  ++FCurColumn;
  const long double offset = ColumnOffset(FCurColumn);
  // Each column starts at FFirstColumnY, below the page and column headers.
  FCurY = FFirstColumnY;
  // Iterates a copy of the header list; band number 2, the band that ended the column, and bands
  // in the keep list are not reprinted.
  if (!FKeepHeader) {
    std::vector<TqpxHeaderListItem> entries;
    for (int i = 0; i < headerList_.Count(); ++i) entries.push_back(headerList_.Items(i));
    for (const TqpxHeaderListItem& e : entries) {
      if (!e.Band || e.Band->BandNumber() == 2 || e.Band == FLastBandOnPage || e.IsInKeepList) continue;
      ReprintBand(e.Band, e.Left + offset);
    }
  }
  // FCurX is set after the reprint, which takes its left explicitly.
  FCurX = FPageCurX + offset;
  if (moveBlock) {
    Store().PasteObjects(FCurX, FCurY);
    const long top = std::lrint(static_cast<double>(FCurY));
    ShiftOutline(keepOutlineLevel_, FKeepOutline, top);
    Store().ShiftAnchors(FKeepAnchor, top, Store().CurPage());
    FCurY = std::max(FCurY, Store().GetLastY(FCurX));
  }
  FLastBandOnPage = nullptr;
}

}  // namespace qpx
