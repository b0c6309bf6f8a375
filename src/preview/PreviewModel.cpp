/*
 * Drives an interactive report preview. TqpxPreview owns the shown pages (one per tab) and their
 * state: zoom, current page, find results and outline. It also holds two TqpxPreviewWorkspace
 * objects, the main page area and a thumbnail strip. Each workspace lays pages out as pixel
 * rectangles and turns mouse, wheel and scroll input into calls back on the preview. Scrolling the
 * main workspace reports back through WorkspaceScrolled, which picks the current page from the
 * scroll position unless SavedPageNo is set. Methods that scroll to a chosen page set SavedPageNo
 * around the scroll and restore it afterwards. Zoom and page changes go through UpdatePages, which
 * rebuilds both page lists and does nothing while locked_ is set.
 */
#include "preview/PreviewModel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "core/pages/Page.h"
#include "core/report/Report.h"
#include "core/views/View.h"
#include "platform/AsciiCase.h"
#include "platform/Texts.h"
#include "platform/Utf8.h"
#include "preview/PreviewPages.h"
#include "xml/XML.h"

namespace qpx {

namespace {

// Pixels subtracted from the client width (and, for the whole-page zoom, the client height) before
// pages are laid out or fitted.
constexpr int kMargin = 26;  // what the page area keeps free beside the pages

// NaN is the only value for which v == v is false, so it yields 0. Other values round to the
// nearest integer in the current rounding mode, which by default sends halves to even (2.5 becomes
// 2).
std::int64_t Round64(long double v) {
  if (!(v == v)) return 0;
  return static_cast<std::int64_t>(std::llrint(static_cast<double>(v)));
}

// Whole decimal numbers only: page indices from a file are used only when they are numbers.
bool StrictLong(const std::string& s, long& v) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size();
}

// The innermost object holding the point, the one drawn last first; the page itself is none.
TqpxComponent* HitTest(TqpxComponent& parent, long double x, long double y, int depth = 0) {
  // The nesting cap returns null below 64 levels. Children are tried from last to first, and each
  // child's descendants are tried before the child itself, so the deepest, topmost object wins.
  // The parent passed in is never returned.
  if (depth > 64) return nullptr;
  const auto children = parent.Objects().ToVector();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (TqpxComponent* inner = HitTest(**it, x, y, depth + 1)) return inner;
    if ((*it)->IsContain(x, y)) return *it;
  }
  return nullptr;
}

}  // namespace

// ---- workspace ------------------------------------------------------------------------------------------

std::int64_t TqpxPreviewWorkspace::AreaWidth() const {
  // Without a view the area is 0 wide, and layout and hit tests work on that width.
  if (!view_) return 0;
  return static_cast<std::int64_t>(view_->ClientWidth()) - view_->ScrollBarWidth() - kMargin;
}

// Page sizes are in report units, scaled by zoom and rounded to whole pixels: a page 794 wide at
// zoom 1.5 becomes 1191. Without pages the list stays empty.
void TqpxPreviewWorkspace::Rebuild(long double zoom) {
  zoom_ = zoom;
  pageList_.Clear();
  TqpxCustomPreviewPages* pages = owner_.PreviewPages();
  const int n = pages ? pages->GetCount() : 0;
  pageList_.Reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    long double w = 0, h = 0;
    pages->GetPageSize(i, w, h);
    pageList_.Add(Round64(w * zoom), Round64(h * zoom));
  }
  CalcBounds();
}

// The clamping must come after the layout, because MaxHorz and MaxVert read the new scroll size; a
// shrunken layout would otherwise leave the position past the end.
void TqpxPreviewWorkspace::CalcBounds() {
  pageList_.CalcBounds(AreaWidth());
  if (view_) view_->ScrollRangesChanged(pageList_.ScrollWidth(), pageList_.ScrollHeight());
  horz_ = std::clamp<std::int64_t>(horz_, 0, MaxHorz());
  vert_ = std::clamp<std::int64_t>(vert_, 0, MaxVert());
  if (view_) view_->Repaint();
}

TqpxPixelRect TqpxPreviewWorkspace::GetPageBounds(int index) const {
  return pageList_.GetPageBounds(index, AreaWidth(), zoom_, RTL);
}

// Client coordinates plus the scroll offsets give content coordinates; callers treat a negative
// result as no page.
int TqpxPreviewWorkspace::PageAtClient(int x, int y) const {
  return pageList_.FindPageAt(x + horz_, y + vert_, AreaWidth(), RTL);
}

// Content width minus the visible width (client minus scroll bar), never below 0. With a scroll
// width of 1200, a client width of 1000 and a bar of 17, the result is 217.
std::int64_t TqpxPreviewWorkspace::MaxHorz() const {
  const std::int64_t client = view_ ? view_->ClientWidth() - view_->ScrollBarWidth() : 0;
  return std::max<std::int64_t>(0, pageList_.ScrollWidth() - client);
}

std::int64_t TqpxPreviewWorkspace::MaxVert() const {
  const std::int64_t client = view_ ? view_->ClientHeight() : 0;
  return std::max<std::int64_t>(0, pageList_.ScrollHeight() - client);
}

void TqpxPreviewWorkspace::SetHorzPosition(std::int64_t v) {
  v = std::clamp<std::int64_t>(v, 0, MaxHorz());
  if (v == horz_) return;
  horz_ = v;
  if (view_) view_->Repaint();
}

// The owner is told even when the position did not change, so it can re-derive the current page
// after a relayout.
void TqpxPreviewWorkspace::SetVertPosition(std::int64_t v) {
  v = std::clamp<std::int64_t>(v, 0, MaxVert());
  if (v != vert_) {
    vert_ = v;
    if (view_) view_->Repaint();
  }
  owner_.WorkspaceScrolled(*this);
}

// Only a left press can drag. Shift with a left press starts a zero-size selection rectangle in
// content coordinates, which MouseMove grows. Thumbnails never pass the pointer to report objects.
void TqpxPreviewWorkspace::MouseDown(int x, int y, TqpxMouseButton button, TqpxPreviewModifiers mods) {
  down_ = button == mbLeft;
  dragged_ = false;
  shiftDown_ = mods.Shift;
  lastX_ = downX_ = x;
  lastY_ = downY_ = y;
  if (down_ && mods.Shift) selectRect_ = TqpxPixelRect{x + horz_, y + vert_, x + horz_, y + vert_};
  if (!isThumbnail_) {
    TqpxShiftState shift;
    if (mods.Shift) shift.Include(ssShift);
    owner_.ObjectOver(x, y, button, shift, false, false, false);
  }
}

void TqpxPreviewWorkspace::MouseMove(int x, int y, TqpxPreviewModifiers mods) {
  if (down_) {
    // A move of more than 2 pixels from the press point on either axis marks a drag, and the
    // release then no longer counts as a click.
    if (std::abs(x - downX_) > 2 || std::abs(y - downY_) > 2) dragged_ = true;
    if (selectRect_) {
      const std::int64_t px = x + horz_, py = y + vert_;
      selectRect_->Right = px;
      selectRect_->Bottom = py;
      if (view_) view_->Repaint();
    } else {
      // The page follows the mouse.
      SetHorzPosition(horz_ - (x - lastX_));
      SetVertPosition(vert_ - (y - lastY_));
    }
    lastX_ = x;
    lastY_ = y;
    return;
  }
  if (!isThumbnail_) {
    TqpxShiftState shift;
    if (mods.Shift) shift.Include(ssShift);
    owner_.ObjectOver(x, y, mbLeft, shift, true, false, false);
  }
}

// The page under the release is reported for both workspaces before the thumbnail returns; for the
// thumbnail this is what navigates.
void TqpxPreviewWorkspace::MouseUp(int x, int y, TqpxMouseButton button, TqpxPreviewModifiers mods,
                                   std::int64_t timeMs) {
  const bool wasDown = down_;
  down_ = false;
  const int page = PageAtClient(x, y);
  if (page >= 0) owner_.WorkspaceReleased(*this, page);
  if (isThumbnail_) return;
  TqpxShiftState shift;
  if (mods.Shift) shift.Include(ssShift);
  if (selectRect_) {
    owner_.SelectInRect(*selectRect_);
    selectRect_.reset();
    if (view_) view_->Repaint();
    return;
  }
  // A drag never becomes a click, so panning a page does not trigger the object under the pointer.
  if (wasDown && dragged_) return;
  // The sentinel stored below makes the next difference far larger than the double-click time, so
  // three quick clicks give one double and one single.
  const bool isDouble = timeMs - lastClickTime_ <= DoubleClickTimeMs;
  // A double click ends the pair: a third click starts a new one.
  lastClickTime_ = isDouble ? -1000000 : timeMs;
  owner_.ObjectOver(x, y, button, shift, false, true, isDouble);
}

void TqpxPreviewWorkspace::MouseLeave() {
  if (!isThumbnail_) owner_.LeaveObjects();
}

// Ctrl with the wheel zooms by 0.1 per notch: zoom 1.0 and 3 notches give 1.3, and the result is
// never below kMinWheelZoom. Otherwise each notch scrolls 20 pixels, and positive notches move up
// or left.
void TqpxPreviewWorkspace::MouseWheel(int notches, TqpxPreviewModifiers mods, bool horizontal) {
  if (mods.Ctrl && !isThumbnail_) {
    const long double z = std::max(TqpxPreview::kMinWheelZoom, owner_.GetZoom() + 0.1L * notches);
    owner_.SetZoom(std::max(z, TqpxPreview::kMinWheelZoom));
    return;
  }
  if (horizontal) SetHorzPosition(horz_ - 20L * notches);
  else SetVertPosition(vert_ - 20L * notches);
}

// ---- preview --------------------------------------------------------------------------------------------

TqpxPreview::TqpxPreview() = default;
TqpxPreview::~TqpxPreview() = default;

TqpxReport* TqpxPreview::Report() const { return pages_ ? pages_->Report() : nullptr; }

// Replaces every tab with a single unnamed tab for pages. A null pages pointer leaves no tabs and
// an empty page area.
void TqpxPreview::SetPreviewPages(TqpxCustomPreviewPages* pages, std::string caption) {
  tabs_.clear();
  currentTab_ = -1;
  if (pages) {
    tabs_.push_back({"", caption, "", pages, nullptr});
    ShowTab(0);
  } else {
    pages_ = nullptr;
    workspace_.Rebuild(zoom_);
    outline_.clear();
  }
  if (OnTabsChanged) OnTabsChanged();
}

int TqpxPreview::PageCount() const { return pages_ ? pages_->GetCount() : 0; }

// The page number is kept in 1..max(1, count), so with no pages it stays 1 and nothing scrolls.
// OnPageChanged fires only on a real change. Both workspaces then put the page's top kGap pixels
// below the view's top.
void TqpxPreview::SetPageNo(int n) {
  const int count = PageCount();
  n = std::clamp(n, 1, std::max(1, count));
  const bool changed = n != pageNo_;
  pageNo_ = n;
  if (changed && OnPageChanged) OnPageChanged(n);
  if (count == 0) return;
  // The scroll must not pick another page by the one-fifth rule.
  const int saved = SavedPageNo;
  SavedPageNo = n;
  workspace_.SetVertPosition(workspace_.GetPageBounds(n - 1).Top - TqpxPageList::kGap);
  thumbnail_.SetVertPosition(thumbnail_.GetPageBounds(n - 1).Top - TqpxPageList::kGap);
  SavedPageNo = saved;
}

void TqpxPreview::WorkspaceScrolled(TqpxPreviewWorkspace& ws) {
  // Only the main workspace sets the current page from scrolling. SavedPageNo of -1 means no
  // scroll to a chosen page is under way.
  if (&ws != &workspace_ || SavedPageNo != -1 || PageCount() == 0) return;
  // FindCurrent returns a 0-based index, hence the +1.
  const int n = workspace_.PageList().FindCurrent(workspace_.GetVertPosition()) + 1;
  if (n != pageNo_) {
    pageNo_ = n;
    if (OnPageChanged) OnPageChanged(n);
  }
}

// A release on a thumbnail moves to that page. A release in the main area only adopts the page
// under the pointer as current, without scrolling.
void TqpxPreview::WorkspaceReleased(TqpxPreviewWorkspace& ws, int pageIndex) {
  if (&ws == &thumbnail_) {
    SetPageNo(pageIndex + 1);
    return;
  }
  if (pageIndex + 1 != pageNo_) {
    pageNo_ = pageIndex + 1;
    if (OnPageChanged) OnPageChanged(pageNo_);
  }
}

void TqpxPreview::Message(const std::string& text) {
  if (workspace_.View()) workspace_.View()->ShowMessage(text);
}

// ---- zoom -----------------------------------------------------------------------------------------------

void TqpxPreview::SetZoom(long double zoom) {
  // NaN is ignored. A numeric zoom drops any fit mode and is clamped to kMinZoom..kMaxZoom.
  if (!(zoom == zoom)) return;
  ApplyZoomChange(zmDefault, std::clamp(zoom, kMinZoom, kMaxZoom));
}

void TqpxPreview::SetZoomMode(TqpxZoomMode mode) { ApplyZoomChange(mode, zoom_); }

// The top position is read in report units before the zoom changes and restored afterwards, so the
// same content stays at the top. Whole-page mode skips this because UpdatePages already puts the
// page at the top.
void TqpxPreview::ApplyZoomChange(TqpxZoomMode mode, long double zoom) {
  // Keep the place in the page that was at the top.
  const bool keep = PageCount() > 0 && !locked_;
  const long double top = keep ? GetTopPosition() : 0;
  zoomMode_ = mode;
  zoom_ = zoom;
  UpdatePages();
  if (keep && zoomMode_ != zmWholePage) SetPosition(pageNo_, top);
}

// Fit modes use the current page's size. A page of zero height leaves the layout as it was.
void TqpxPreview::UpdatePages() {
  if (locked_) return;
  if (!pages_ || PageCount() == 0) {
    workspace_.Rebuild(zoom_);
    thumbnail_.Rebuild(0.1L);
    return;
  }
  long double w = 0, h = 0;
  pages_->GetPageSize(pageNo_ - 1, w, h);
  if (h == 0) return;
  TqpxPreviewView* view = workspace_.View();
  const long clientW = view ? view->ClientWidth() : 0, clientH = view ? view->ClientHeight() : 0;
  const long sb = view ? view->ScrollBarWidth() : 0;
  // Fits the limiting side. For a page of 794×1123 in an area of 1000×700, w/W is 0.794 and h/H is
  // 1.604, so the zoom is 700/1123 ≈ 0.62. The scroll bar is only reserved when there is more than
  // one page.
  auto wholePage = [&] {
    const long double W = std::max(1L, clientW - (PageCount() > 1 ? sb : 0) - kMargin);
    const long double H = std::max(1L, clientH - kMargin);
    return w / W > h / H ? W / w : H / h;
  };
  if (zoomMode_ == zmWholePage) {
    zoom_ = wholePage();
  } else if (zoomMode_ == zmPageWidth) {
    const long double W = clientW - sb - kMargin;
    // A narrow window or a page without width falls back to the whole page.
    zoom_ = (W > 0 && w > 0) ? W / w : wholePage();
  }
  // A zero, negative or NaN zoom from the fit becomes kMinZoom; a large one is capped at kMaxZoom.
  if (!(zoom_ > 0)) zoom_ = kMinZoom;
  zoom_ = std::min(zoom_, kMaxZoom);
  workspace_.Rebuild(zoom_);
  // While Running, the thumbnail strip keeps its former layout.
  if (!Running) thumbnail_.Rebuild(0.1L);
  pageNo_ = std::clamp(pageNo_, 1, PageCount());
  if (zoomMode_ == zmWholePage) SetPosition(pageNo_, 0);
}

// SetZoomText recognizes the same two translated mode names, so the list and the parser must use
// the same Tr keys.
std::vector<std::string> TqpxPreview::ZoomBoxItems() {
  return {"25%", "50%", "75%", "100%", "150%", "200%", Tr("zmPageWidth", "Page width"), Tr("zmWholePage", "Whole page")};
}

std::string TqpxPreview::ZoomText() const { return std::to_string(Round64(zoom_ * 100)) + "%"; }

// Every '%' and space is removed before parsing, so "150 %" gives 1.5. An empty text, a
// non-number, trailing text, infinity or a value of 0 or below returns false and leaves the zoom
// unchanged.
bool TqpxPreview::SetZoomText(const std::string& text) {
  if (text == Tr("zmPageWidth", "Page width")) {
    SetZoomMode(zmPageWidth);
    return true;
  }
  if (text == Tr("zmWholePage", "Whole page")) {
    SetZoomMode(zmWholePage);
    return true;
  }
  std::string s;
  for (char c : text)
    if (c != '%' && c != ' ') s += c;
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v) || v <= 0) return false;
  SetZoom(v / 100.0L);
  return true;
}

// ---- positions ------------------------------------------------------------------------------------------

long double TqpxPreview::TopMarginUnits(int index) const {
  // Converts the page's top margin with qp01cm (its name suggests 0.1 cm) into report units. Pages
  // that are not TqpxReportPage count as 0.
  if (!pages_) return 0;
  auto* page = dynamic_cast<TqpxReportPage*>(pages_->GetPage(index));
  return page ? page->GetTopMargin() * qp01cm : 0;
}

void TqpxPreview::SetPosition(int pageNo, long double top) {
  const int count = PageCount();
  if (count == 0) return;
  pageNo = std::clamp(pageNo, 1, count);
  if (pageNo != pageNo_) {
    pageNo_ = pageNo;
    if (OnPageChanged) OnPageChanged(pageNo);
  }
  const TqpxPixelRect b = workspace_.GetPageBounds(pageNo - 1);
  const int saved = SavedPageNo;
  SavedPageNo = pageNo;
  workspace_.SetVertPosition(b.Top + Round64((TopMarginUnits(pageNo - 1) + top) * zoom_) - TqpxPageList::kGap);
  thumbnail_.SetVertPosition(thumbnail_.GetPageBounds(pageNo - 1).Top - TqpxPageList::kGap);
  SavedPageNo = saved;
}

// The exact inverse of SetPosition's formula. The result is negative when the view's top lies
// within the top margin or the gap above the page.
long double TqpxPreview::GetTopPosition() const {
  if (PageCount() == 0 || !(zoom_ > 0)) return 0;
  const TqpxPixelRect b = workspace_.GetPageBounds(pageNo_ - 1);
  return (workspace_.GetVertPosition() + TqpxPageList::kGap - b.Top) / zoom_ - TopMarginUnits(pageNo_ - 1);
}

// ---- keys -----------------------------------------------------------------------------------------------

bool TqpxPreview::KeyDown(TqpxPreviewKey key, TqpxPreviewModifiers mods) {
  TqpxPreviewWorkspace& ws = workspace_;
  auto command = [&](TqpxPreviewButton button, TqpxPreviewCommand cmd) {
    if (!mods.Ctrl || !Buttons.Contains(button)) return false;
    if (ws.View()) ws.View()->Command(cmd);
    return true;
  };
  switch (key) {
    case pkUp: ws.SetVertPosition(ws.GetVertPosition() - 8); return true;
    case pkDown: ws.SetVertPosition(ws.GetVertPosition() + 8); return true;
    case pkLeft: ws.SetHorzPosition(ws.GetHorzPosition() - 8); return true;
    case pkRight: ws.SetHorzPosition(ws.GetHorzPosition() + 8); return true;
    case pkPageUp:
      if (mods.Ctrl) Prior();
      else ws.SetVertPosition(ws.GetVertPosition() - 300);
      return true;
    case pkPageDown:
      if (mods.Ctrl) Next();
      else ws.SetVertPosition(ws.GetVertPosition() + 300);
      return true;
    case pkHome: First(); return true;
    case pkEnd: Last(); return true;
    case pkF3:
      if (!allowF3_) return false;
      FindNext();
      return true;
    case pkP: return command(pbPrint, TqpxPreviewCommand::Print);
    case pkS: return command(pbSave, TqpxPreviewCommand::Save);
    case pkF: return command(pbFind, TqpxPreviewCommand::Find);
    case pkO: return command(pbLoad, TqpxPreviewCommand::Open);
  }
  return false;
}

// ---- finding --------------------------------------------------------------------------------------------

bool TqpxPreview::FindText(const std::string& text, bool fromTop, bool caseSensitive) {
  return Find(text, fromTop, caseSensitive, false);
}

bool TqpxPreview::Find(const std::string& text, bool fromTop, bool caseSensitive, bool showAll) {
  // The search continues from the current page only after an earlier successful find (allowF3_).
  // Otherwise it, and every show-all search, starts at the first page.
  const int start = (fromTop || showAll || !allowF3_) ? 0 : pageNo_ - 1;
  findText_ = text;
  findCase_ = caseSensitive;
  lastFoundPage_ = lastFoundRun_ = -1;
  return FindRun(text, caseSensitive, showAll, start, -1);
}

// With no earlier hit, FindNext searches from the first page. After a hit it searches from the
// current page. If that is still the page of the last hit, runs up to and including it are
// skipped; if the user moved to another page, all of that page's runs are searched.
void TqpxPreview::FindNext() {
  if (findText_.empty()) return;
  if (!allowF3_ && lastFoundPage_ >= 0) return;
  const int start = lastFoundPage_ >= 0 ? pageNo_ - 1 : 0;
  const int skip = lastFoundPage_ == start ? lastFoundRun_ : -1;
  FindRun(findText_, findCase_, false, start, skip);
}

bool TqpxPreview::FindRun(const std::string& text, bool caseSensitive, bool showAll, int startPage, int skipRuns) {
  found_.clear();
  const int count = PageCount();
  // The match length is counted in characters (UTF-32 code points), as FoundContext expects.
  const long length = static_cast<long>(Utf8ToUtf32(text).size());
  bool any = false;
  for (int p = std::max(0, startPage); p < count && !text.empty(); ++p) {
    // Runs are cached for one page, so repeated finds on the same page do not redraw it. The cache
    // holds the last page searched.
    if (runsPage_ != p) {
      runs_ = CollectTextRuns(*pages_, p);
      runsPage_ = p;
    }
    TqpxFoundGroup group;
    // skipRuns of -1 starts at run 0; otherwise the search resumes after the given run, and only
    // on the start page.
    for (int r = (p == startPage ? skipRuns + 1 : 0); r < static_cast<int>(runs_.size()); ++r) {
      const long at = FindInRun(runs_[static_cast<std::size_t>(r)].Text, text, caseSensitive);
      if (at < 0) continue;
      const TqpxTextRun& run = runs_[static_cast<std::size_t>(r)];
      // Show-all mode collects every matching run, grouped per page, and never stops at a hit.
      if (showAll) {
        group.Items.push_back({p, FoundContext(run.Text, at, length), run.Bounds});
        continue;
      }
      lastFoundPage_ = p;
      lastFoundRun_ = r;
      lastFoundRect_ = run.Bounds;
      allowF3_ = true;
      ScrollToFound(p, run.Bounds);
      return true;
    }
    if (!group.Items.empty()) {
      group.Caption = Tr("202", "Pages") + " " + std::to_string(p + 1);
      found_.push_back(std::move(group));
      any = true;
    }
  }
  // Show-all mode reports failure silently. A single search that fails clears the last hit and
  // disables F3 until the next successful Find; an empty text always lands here.
  if (showAll) return any;
  lastFoundPage_ = lastFoundRun_ = -1;
  allowF3_ = false;
  Message(Tr("clStrNotFound", "Text not found"));
  return false;
}

// Jumps to an item from the show-all results; a page outside the current pages is ignored.
void TqpxPreview::ShowFound(const TqpxFoundItem& item) {
  if (item.Page < 0 || item.Page >= PageCount()) return;
  lastFoundRect_ = item.Bounds;
  ScrollToFound(item.Page, item.Bounds);
}

// Bounds are in report units from the page's top-left corner, so they are scaled by zoom and
// shifted to the page's pixel rectangle.
void TqpxPreview::ScrollToFound(int page, const RectD& r) {
  if (page + 1 != pageNo_) SetPageNo(page + 1);
  TqpxPreviewView* view = workspace_.View();
  if (!view) return;
  const TqpxPixelRect b = workspace_.GetPageBounds(page);
  const std::int64_t left = b.Left + Round64(r.left * zoom_), top = b.Top + Round64(r.top * zoom_);
  const std::int64_t right = b.Left + Round64(r.right * zoom_), bottom = b.Top + Round64(r.bottom * zoom_);
  const std::int64_t vx = workspace_.GetHorzPosition(), vy = workspace_.GetVertPosition();
  const std::int64_t vw = view->ClientWidth() - view->ScrollBarWidth(), vh = view->ClientHeight();
  // A hit that is already fully visible only triggers a repaint.
  if (left >= vx && right <= vx + vw && top >= vy && bottom <= vy + vh) {
    view->Repaint();
    return;
  }
  const int saved = SavedPageNo;
  SavedPageNo = page + 1;
  // The view is scrolled so the hit's bottom sits 20 pixels above the view's bottom. A hit ending
  // at 2000 in a view 600 high scrolls to 1420; the right edge is treated the same way
  // horizontally.
  if (top < vy || bottom > vy + vh) workspace_.SetVertPosition(bottom + 20 - vh);
  if (left < vx || right > vx + vw) workspace_.SetHorzPosition(right + 20 - vw);
  SavedPageNo = saved;
}

// ---- outline --------------------------------------------------------------------------------------------

void TqpxPreview::BuildOutline() {
  outline_.clear();
  auto* store = dynamic_cast<TqpxPreviewPages*>(pages_);
  if (!store || !store->Outline().Root()) return;
  const int count = PageCount();
  // Iterative: an outline may nest deeply.
  struct Work {
    const TqpxXMLItem* item;
    std::vector<TqpxOutlineNode>* into;
  };
  std::vector<Work> work{{store->Outline().Root(), &outline_}};
  while (!work.empty()) {
    Work w = work.back();
    work.pop_back();
    w.into->reserve(w.item->Count());
    for (std::size_t i = 0; i < w.item->Count(); ++i) {
      const TqpxXMLItem& it = (*w.item)[i];
      TqpxOutlineNode node;
      node.Text = it.GetProp("text");
      long page = 0, top = 0;
      // A target that is not a page of this report leads nowhere.
      if (StrictLong(it.GetProp("page"), page) && page >= 0 && page < count &&
          (it.GetProp("top").empty() || StrictLong(it.GetProp("top"), top))) {
        node.Page = static_cast<int>(page);
        node.Top = top;
      } else {
        node.Page = -1;
      }
      w.into->push_back(std::move(node));
    }
    for (std::size_t i = 0; i < w.item->Count(); ++i) work.push_back({w.item->Items(i), &(*w.into)[i].Children});
  }
}

// Outline pages are 0-based, while SetPosition takes 1-based page numbers.
void TqpxPreview::GoToOutline(const TqpxOutlineNode& node) {
  if (node.Page < 0 || node.Page >= PageCount()) return;
  SetPosition(node.Page + 1, node.Top);
}

// ---- tabs -----------------------------------------------------------------------------------------------

void TqpxPreview::ShowTab(int index) {
  currentTab_ = index;
  pages_ = tabs_[static_cast<std::size_t>(index)].Pages;
  runsPage_ = lastFoundPage_ = lastFoundRun_ = -1;
  allowF3_ = false;
  found_.clear();
  overPage_ = -1;
  overName_.clear();
  // Setting page 1 before UpdatePages makes a fit mode use the first page's size. SetPageNo(1)
  // then finds nothing changed, so the explicit notification below is what reports the page.
  pageNo_ = 1;
  UpdatePages();
  BuildOutline();
  SetPageNo(1);
  if (OnPageChanged) OnPageChanged(pageNo_);
}

// keep is stored with the tab, so whatever it owns lives as long as the tab does. The new tab is
// shown at once.
void TqpxPreview::AddPreviewTab(TqpxCustomPreviewPages* pages, const std::string& name, const std::string& caption,
                                const std::string& detailPage, std::shared_ptr<void> keep) {
  if (!pages) return;
  tabs_.push_back({name, caption, detailPage, pages, std::move(keep)});
  ShowTab(TabCount() - 1);
  if (OnTabsChanged) OnTabsChanged();
}

void TqpxPreview::AddPreviewTabOrSwitch(TqpxCustomPreviewPages* pages, const std::string& name,
                                        const std::string& caption, const std::string& detailPage,
                                        std::shared_ptr<void> keep) {
  if (HasTab(name)) SwitchToTab(name);
  else AddPreviewTab(pages, name, caption, detailPage, std::move(keep));
}

// The tab made by SetPreviewPages has an empty name, so HasTab("") finds it.
bool TqpxPreview::HasTab(const std::string& name) const {
  return std::any_of(tabs_.begin(), tabs_.end(), [&](const TqpxPreviewTabItem& t) { return t.Name == name; });
}

void TqpxPreview::SwitchToTab(const std::string& name) {
  for (int i = 0; i < TabCount(); ++i)
    if (tabs_[static_cast<std::size_t>(i)].Name == name) return SwitchToTab(i);
}

void TqpxPreview::SwitchToTab(int index) {
  if (index < 0 || index >= TabCount() || index == currentTab_) return;
  ShowTab(index);
  if (OnTabsChanged) OnTabsChanged();
}

// Tab 0 can never be removed. Removing the current tab shows the one before it. Removing an
// earlier tab shifts the current index down by one.
void TqpxPreview::RemoveTab(int index) {
  // The first tab is the report itself.
  if (index <= 0 || index >= TabCount()) return;
  const bool wasCurrent = index == currentTab_;
  tabs_.erase(tabs_.begin() + index);
  if (wasCurrent) ShowTab(index - 1);
  else if (currentTab_ > index) --currentTab_;
  if (OnTabsChanged) OnTabsChanged();
}

// ---- hyperlinks -----------------------------------------------------------------------------------------

bool TqpxPreview::IsSafeURL(const std::string& url) {
  // Any byte below 0x20, or 0x7f, rejects the link.
  for (unsigned char c : url)
    if (c < 0x20 || c == 0x7f) return false;
  const std::string lower = LowerAscii(url);
  for (std::string_view scheme : {"http://", "https://", "mailto:"})
    if (lower.size() > scheme.size() && lower.compare(0, scheme.size(), scheme) == 0) return true;
  return false;
}

// With no BaseFolder the name is returned unchanged. Otherwise rooted names are rejected.
// weakly_canonical resolves ".." and existing links; a target outside the folder gives an inside
// path starting with "..", and an unrelated root gives an empty one. For base /r, "sub/a" is
// accepted and "../x" is not.
std::optional<std::string> TqpxPreview::ResolveDetailPath(const std::string& name) const {
  namespace fs = std::filesystem;
  if (name.empty()) return std::nullopt;
  if (BaseFolder.empty()) return name;
  const fs::path rel(name);
  if (rel.is_absolute() || rel.has_root_name() || rel.has_root_directory()) return std::nullopt;
  std::error_code ec;
  const fs::path base = fs::weakly_canonical(fs::path(BaseFolder), ec);
  if (ec) return std::nullopt;
  // Symbolic links count: the file itself must lie below the folder.
  const fs::path full = fs::weakly_canonical(base / rel, ec);
  if (ec) return std::nullopt;
  const fs::path inside = full.lexically_relative(base);
  if (inside.empty() || *inside.begin() == ".." || inside == ".") return std::nullopt;
  return full.string();
}

void TqpxPreview::FollowHyperlink(const TqpxHyperlink& link) {
  // Links of kind hkURL open only when IsSafeURL accepts them. Anchors and page numbers move
  // within the current pages. Detail kinds switch to the tab named by the link's Value or open a
  // new one; hkCustom and hkNone do nothing.
  switch (link.Kind) {
    case hkURL:
      if (link.Value.empty()) return;
      if (IsSafeURL(link.Value)) {
        if (workspace_.View()) workspace_.View()->OpenURL(link.Value);
      } else {
        Message("link not opened");
      }
      return;
    case hkAnchor: {
      auto* store = dynamic_cast<TqpxPreviewPages*>(pages_);
      if (!store) return;
      // The anchor's index selects an entry in the document's "anchors" list, whose page is
      // 0-based and whose top, when present, must be numeric.
      const int i = store->FindAnchor(link.Value);
      TqpxXMLItem* anchors = store->Document().Root().FindItem("anchors");
      if (i < 0 || !anchors || i >= static_cast<int>(anchors->Count())) return;
      const TqpxXMLItem& a = (*anchors)[static_cast<std::size_t>(i)];
      long page = 0, top = 0;
      if (!StrictLong(a.GetProp("page"), page) || page < 0 || page >= PageCount()) return;
      if (!a.GetProp("top").empty() && !StrictLong(a.GetProp("top"), top)) return;
      SetPosition(static_cast<int>(page) + 1, top);
      return;
    }
    case hkPageNumber: {
      long page = 0;
      // Page-number links are 1-based and must name an existing page.
      if (StrictLong(link.Value, page) && page >= 1 && page <= PageCount()) SetPageNo(static_cast<int>(page));
      return;
    }
    case hkDetailReport: {
      if (HasTab(link.Value)) return SwitchToTab(link.Value);
      if (link.DetailReport.empty() || !OnLoadDetailReport) return;
      auto path = ResolveDetailPath(link.DetailReport);
      if (!path) {
        Message("link not opened");
        return;
      }
      // The returned pointer both supplies the pages and is passed as the tab's keep, so the tab
      // owns the loaded report. A null result opens nothing.
      auto store = OnLoadDetailReport(*path, link);
      if (store) AddPreviewTab(store.get(), link.Value, link.TabCaption, "", store);
      return;
    }
    case hkDetailPage: {
      if (HasTab(link.Value)) return SwitchToTab(link.Value);
      if (link.DetailPage.empty() || !OnPrepareDetailPage) return;
      auto store = OnPrepareDetailPage(link.DetailPage, link);
      if (store) AddPreviewTab(store.get(), link.Value, link.TabCaption, link.DetailPage, store);
      return;
    }
    case hkCustom:
    case hkNone: return;
  }
}

// ---- objects under the mouse ----------------------------------------------------------------------------

TqpxView* TqpxPreview::ObjectUnderMouse() const {
  // Looked up again each time: drawing may have replaced the page's objects in the store's cache.
  if (!pages_ || overPage_ < 0 || overName_.empty()) return nullptr;
  // Pages that cannot be found by index, or a name no longer on the page, give null.
  TqpxComponent* page = pages_->GetPage(overPage_);
  return page ? dynamic_cast<TqpxView*>(page->FindObject(overName_)) : nullptr;
}

// The leave event carries zero coordinates and no next object. The hover state, hint and cursor
// are then reset even when no object was found.
void TqpxPreview::LeaveObjects() {
  TqpxReport* report = Report();
  if (TqpxView* over = ObjectUnderMouse(); over && report) {
    TqpxInteractiveEventsParams params;
    report->DoMouseLeave(over, 0, 0, nullptr, params);
  }
  overPage_ = -1;
  overName_.clear();
  if (TqpxPreviewView* v = workspace_.View()) {
    v->ShowHint("");
    v->SetCursor(crPreviewDefault);
  }
}

void TqpxPreview::ObjectOver(int clientX, int clientY, TqpxMouseButton button, TqpxShiftState shift, bool isMove,
                             bool isClick, bool isDouble) {
  if (Running || !pages_) return;
  const int index = workspace_.PageAtClient(clientX, clientY);
  // Moving onto another page, or off every page, ends the hover on the former page first.
  if (index < 0 || (overPage_ >= 0 && overPage_ != index)) LeaveObjects();
  if (index < 0) return;
  auto* page = dynamic_cast<TqpxReportPage*>(pages_->GetPage(index));
  if (!page) return;
  const TqpxPixelRect b = workspace_.GetPageBounds(index);
  // With mirrored margins, odd indices (even page numbers) use the right margin.
  const long double margin = (page->MirrorMargins && index % 2 == 1) ? page->GetRightMargin() : page->GetLeftMargin();
  // Client, then content, then page pixels, divided by zoom and minus the margin. For clientX 100,
  // scroll 50, page left 30 and zoom 2: (100+50−30)/2 = 60 units, minus the margin.
  const long double x = (clientX + workspace_.GetHorzPosition() - b.Left) / zoom_ - margin * qp01cm;
  const long double y = (clientY + workspace_.GetVertPosition() - b.Top) / zoom_ - page->GetTopMargin() * qp01cm;
  TqpxComponent* c = HitTest(*page, x, y);
  auto* view = dynamic_cast<TqpxView*>(c);
  // A drill-down group header under the point (or holding the object) is what a click toggles.
  TqpxGroupHeader* drill = nullptr;
  for (TqpxComponent* p = c; p; p = p->GetParent())
    if (auto* g = dynamic_cast<TqpxGroupHeader*>(p); g && g->DrillDown) {
      drill = g;
      break;
    }
  TqpxReport* report = Report();
  const std::string name = view ? view->GetName() : std::string();
  // Enter and leave events fire only when the hovered object changes. A previous object on another
  // page was already left above. Without an object under the point, overPage_ becomes −1.
  if (overPage_ != index || name != overName_) {
    TqpxView* previous = overPage_ == index && !overName_.empty() ? dynamic_cast<TqpxView*>(page->FindObject(overName_)) : nullptr;
    TqpxInteractiveEventsParams params;
    if (previous && report) report->DoMouseLeave(previous, x, y, view, params);
    if (view && report) report->DoMouseEnter(view, previous, params);
    overPage_ = view ? index : -1;
    overName_ = name;
  }
  TqpxPreviewView* v = workspace_.View();
  if (v) {
    int cursor = crPreviewDefault;
    // The object's own cursor wins; otherwise a hyperlink gives the hand, else cursor 0. A
    // drill-down header without an object under the point also gives the hand.
    if (view) cursor = view->GetCursor() != 0 ? view->GetCursor() : (!view->Hyperlink().IsEmpty() ? crPreviewHand : 0);
    if (drill && !view) cursor = crPreviewHand;
    v->SetCursor(cursor);
    v->ShowProgressMessage(view ? view->Hyperlink().Value : "");
    if (UseReportHints) {
      const std::string hint = view ? view->GetHint() : "";
      // Report hints may hold "hint|status": the part before the first '|' is the hint, and the
      // rest replaces the link text in the status area.
      const auto bar = hint.find('|');
      v->ShowHint(bar == std::string::npos ? hint : hint.substr(0, bar));
      if (bar != std::string::npos) v->ShowProgressMessage(hint.substr(bar + 1));
    }
  }
  // Only a release (isClick) acts; a press or a move only updates hover, cursor and hints.
  if (isMove || !isClick) return;
  bool modified = false;
  if (view && report) report->DoPreviewClick(view, button, shift, modified, isDouble);
  // A click handler that changed the object has the change stored back into the pages, then the
  // view is repainted.
  if (modified) {
    if (auto* store = dynamic_cast<TqpxPreviewPages*>(pages_)) store->ModifyObject(*view);
    if (v) v->Repaint();
  }
  // A left click on a drill-down header is passed on by name and takes precedence over the
  // object's hyperlink.
  if (drill && button == mbLeft) {
    if (OnDrillDown) OnDrillDown(drill->DrillName);
    return;
  }
  if (view && !view->Hyperlink().IsEmpty()) {
    // The link may switch tabs and free this page: copy it first.
    TqpxHyperlink link;
    link.Assign(view->Hyperlink());
    FollowHyperlink(link);
  }
}

void TqpxPreview::SelectInRect(const TqpxPixelRect& drawn) {
  // The selection is cleared first, so any early return leaves it empty with SelectionPage −1.
  SelectionPage = -1;
  Selection.clear();
  if (!Buttons.Contains(pbSelection) || !pages_ || !(zoom_ > 0)) return;
  // The rectangle may have been drawn in any direction, so its corners are put in order.
  const TqpxPixelRect r{std::min(drawn.Left, drawn.Right), std::min(drawn.Top, drawn.Bottom),
                        std::max(drawn.Left, drawn.Right), std::max(drawn.Top, drawn.Bottom)};
  // The page the rectangle starts on.
  const int index = workspace_.PageList().FindPageAt(r.Left, r.Top, workspace_.AreaWidth(), workspace_.RTL);
  if (index < 0) return;
  auto* page = dynamic_cast<TqpxReportPage*>(pages_->GetPage(index));
  if (!page) return;
  const TqpxPixelRect b = workspace_.GetPageBounds(index);
  const long double margin = (page->MirrorMargins && index % 2 == 1) ? page->GetRightMargin() : page->GetLeftMargin();
  // Converted to page units the same way as in ObjectOver: page pixels divided by zoom, minus the
  // left (or mirrored right) and top margins.
  const long double l = (r.Left - b.Left) / zoom_ - margin * qp01cm, t = (r.Top - b.Top) / zoom_ - page->GetTopMargin() * qp01cm;
  const long double rr = (r.Right - b.Left) / zoom_ - margin * qp01cm, bb = (r.Bottom - b.Top) / zoom_ - page->GetTopMargin() * qp01cm;
  const auto& all = page->AllObjects();
  for (std::size_t i = 0; i < all.size(); ++i) {
    auto* v = dynamic_cast<TqpxView*>(all[i]);
    if (!v) continue;
    const long double vl = v->AbsLeft(), vt = v->AbsTop();
    // Only objects lying wholly inside the rectangle are selected, and only on the page holding
    // its top-left corner. Selection stores indices into AllObjects.
    if (vl >= l && vt >= t && vl + v->GetWidth() <= rr && vt + v->GetHeight() <= bb) Selection.push_back(static_cast<int>(i));
  }
  SelectionPage = index;
}

// ---- state, editing, refresh ----------------------------------------------------------------------------

void TqpxPreview::Unlock(bool update) {
  locked_ = false;
  if (update) UpdatePages();
}

// Zoom, mode, page and scroll are saved before OnRefresh and restored afterwards. Locking skips
// UpdatePages while the callback runs, and the hover and run caches are dropped because the pages
// are replaced.
void TqpxPreview::RefreshReport() {
  if (!OnRefresh) return;
  const std::int64_t h = workspace_.GetHorzPosition(), v = workspace_.GetVertPosition();
  const int page = pageNo_;
  const long double zoom = zoom_;
  const TqpxZoomMode mode = zoomMode_;
  Lock();
  overPage_ = -1;
  overName_.clear();
  runsPage_ = -1;
  OnRefresh();
  zoom_ = zoom;
  zoomMode_ = mode;
  pageNo_ = std::clamp(page, 1, std::max(1, PageCount()));
  // The rebuild runs once, with the restored zoom. The saved scroll is then applied with
  // SavedPageNo set, so the current page is not re-derived, and it is clamped if the new pages are
  // shorter.
  Unlock(true);
  BuildOutline();
  const int saved = SavedPageNo;
  SavedPageNo = pageNo_;
  workspace_.SetHorzPosition(h);
  workspace_.SetVertPosition(v);
  SavedPageNo = saved;
  if (OnPagesChanged) OnPagesChanged();
}

// Refused while Running, when the pages are not a TqpxPreviewPages store, or when there are no
// pages. Page indices shift, so the run cache and hover state are dropped before the relayout.
bool TqpxPreview::AddPage() {
  auto* store = dynamic_cast<TqpxPreviewPages*>(pages_);
  if (Running || !store || PageCount() == 0) return false;
  store->AddEmptyPage(pageNo_ - 1);
  runsPage_ = -1;
  overPage_ = -1;
  overName_.clear();
  UpdatePages();
  SetPageNo(pageNo_);
  if (OnPagesChanged) OnPagesChanged();
  return true;
}

// Fails when the store refuses the deletion. Otherwise the cached runs and hover state are
// dropped, and the page number is pulled back within the shorter page count before the relayout.
bool TqpxPreview::DeletePage() {
  auto* store = dynamic_cast<TqpxPreviewPages*>(pages_);
  if (Running || !store || !store->DeletePage(pageNo_ - 1)) return false;
  runsPage_ = -1;
  overPage_ = -1;
  overName_.clear();
  pageNo_ = std::clamp(pageNo_, 1, PageCount());
  UpdatePages();
  SetPageNo(pageNo_);
  if (OnPagesChanged) OnPagesChanged();
  return true;
}

}  // namespace qpx
