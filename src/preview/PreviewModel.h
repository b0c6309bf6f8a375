#pragma once
// The preview's logic without a window: page layout and zoom, scrolling and the current page, keys
// and mouse, finding text, the outline, tabs, hyperlinks and objects under the mouse. A window
// (or a test) implements TqpxPreviewView and forwards its events; the model answers through it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Component.h"
#include "core/report/ReportOptions.h"
#include "preview/PageList.h"
#include "preview/PreviewFind.h"

namespace qpx {

class TqpxCustomPreviewPages;
class TqpxHyperlink;
class TqpxReport;
class TqpxView;
class TqpxPreview;

enum class TqpxPreviewCommand { Print, Save, Find, Open };

// Cursors the model asks for (the window maps them to its own).
enum TqpxPreviewCursorKind { crPreviewDefault = 0, crPreviewHand = -21, crPreviewDrag = -12 };

// What the model needs from whatever shows a page area.
class TqpxPreviewView {
public:
  virtual ~TqpxPreviewView() = default;
  virtual int ClientWidth() const = 0;
  virtual int ClientHeight() const = 0;
  virtual int ScrollBarWidth() const { return 0; }
  virtual void ScrollRangesChanged(std::int64_t /*width*/, std::int64_t /*height*/) {}
  virtual void Repaint() {}
  // Message boxes ("Text not found"), progress messages (a hyperlink's value) and hints.
  virtual void ShowMessage(const std::string& /*text*/) {}
  virtual void ShowProgressMessage(const std::string& /*text*/) {}
  virtual void ShowHint(const std::string& /*text*/) {}
  virtual void SetCursor(int /*cursor*/) {}
  // Hands a checked web or mail address to the desktop.
  virtual void OpenURL(const std::string& /*url*/) {}
  virtual void Command(TqpxPreviewCommand /*command*/) {}
};

enum TqpxPreviewKey { pkUp, pkDown, pkLeft, pkRight, pkPageUp, pkPageDown, pkHome, pkEnd, pkF3, pkP, pkS, pkF, pkO };

struct TqpxPreviewModifiers {
  bool Shift = false, Ctrl = false, Alt = false;
};

// One page area: the main one or the thumbnails.
class TqpxPreviewWorkspace {
public:
  TqpxPreviewWorkspace(TqpxPreview& owner, bool isThumbnail) : owner_(owner), isThumbnail_(isThumbnail) {}
  void SetView(TqpxPreviewView* view) { view_ = view; }
  TqpxPreviewView* View() const noexcept { return view_; }

  TqpxPageList& PageList() noexcept { return pageList_; }
  const TqpxPageList& PageList() const noexcept { return pageList_; }
  long double GetZoom() const noexcept { return zoom_; }
  bool IsThumbnail() const noexcept { return isThumbnail_; }
  bool RTL = false;

  // Page-area width CalcBounds works with: client width - scroll bar - 26.
  std::int64_t AreaWidth() const;
  // Rebuilds the page list from the store at `zoom` and lays it out.
  void Rebuild(long double zoom);
  void CalcBounds();
  TqpxPixelRect GetPageBounds(int index) const;
  // Page under a point of the client area, or -1.
  int PageAtClient(int x, int y) const;

  std::int64_t GetHorzPosition() const noexcept { return horz_; }
  std::int64_t GetVertPosition() const noexcept { return vert_; }
  // Positions are clamped to the scroll ranges; a vertical move updates the current page.
  void SetHorzPosition(std::int64_t v);
  void SetVertPosition(std::int64_t v);
  std::int64_t MaxHorz() const;
  std::int64_t MaxVert() const;

  // Mouse in client coordinates; `timeMs` is the event time (double clicks).
  void MouseDown(int x, int y, TqpxMouseButton button, TqpxPreviewModifiers mods);
  void MouseMove(int x, int y, TqpxPreviewModifiers mods);
  void MouseUp(int x, int y, TqpxMouseButton button, TqpxPreviewModifiers mods, std::int64_t timeMs);
  void MouseLeave();
  // Notches of the wheel (positive: away from the user).
  void MouseWheel(int notches, TqpxPreviewModifiers mods, bool horizontal = false);
  // Shift-drag rectangle in page-area pixels, while one is drawn.
  const std::optional<TqpxPixelRect>& SelectRect() const noexcept { return selectRect_; }

  int DoubleClickTimeMs = 400;

private:
  friend class TqpxPreview;
  TqpxPreview& owner_;
  bool isThumbnail_;
  TqpxPreviewView* view_ = nullptr;
  TqpxPageList pageList_;
  long double zoom_ = 1;
  std::int64_t horz_ = 0, vert_ = 0;
  bool down_ = false, dragged_ = false, shiftDown_ = false;
  int lastX_ = 0, lastY_ = 0, downX_ = 0, downY_ = 0;
  std::optional<TqpxPixelRect> selectRect_;
  std::int64_t lastClickTime_ = -1000000;
};

struct TqpxOutlineNode {
  std::string Text;
  int Page = 0;  // 0-based
  long Top = 0;
  std::vector<TqpxOutlineNode> Children;
};

struct TqpxFoundItem {
  int Page = 0;  // 0-based
  std::string Text;
  RectD Bounds;
};

struct TqpxFoundGroup {
  std::string Caption;  // "Pages 3"
  std::vector<TqpxFoundItem> Items;
};

struct TqpxPreviewTabItem {
  std::string Name, Caption, DetailPage;
  TqpxCustomPreviewPages* Pages = nullptr;
  // What the tab owns (a detail report and its store); freed with the tab.
  std::shared_ptr<void> Keep;
};

class TqpxPreview {
public:
  static constexpr long double kMinZoom = 0.25, kMinWheelZoom = 0.3, kMaxZoom = 10;

  TqpxPreview();
  ~TqpxPreview();
  TqpxPreview(const TqpxPreview&) = delete;
  TqpxPreview& operator=(const TqpxPreview&) = delete;

  // The store shown in the first tab (not owned) and the report that runs the page events (may
  // be null). `baseFolder` is the folder of a loaded prepared report: detail reports stay in it.
  void SetPreviewPages(TqpxCustomPreviewPages* pages, std::string caption = "");
  TqpxCustomPreviewPages* PreviewPages() const noexcept { return pages_; }
  TqpxReport* Report() const;
  std::string BaseFolder;

  TqpxPreviewWorkspace& Workspace() noexcept { return workspace_; }
  TqpxPreviewWorkspace& Thumbnail() noexcept { return thumbnail_; }
  void SetView(TqpxPreviewView* view) { workspace_.SetView(view); }
  void SetThumbnailView(TqpxPreviewView* view) { thumbnail_.SetView(view); }

  int PageCount() const;
  int GetPageNo() const noexcept { return pageNo_; }
  void SetPageNo(int n);
  void First() { SetPageNo(1); }
  void Prior() { SetPageNo(pageNo_ - 1); }
  void Next() { SetPageNo(pageNo_ + 1); }
  void Last() { SetPageNo(PageCount()); }
  std::function<void(int pageNo)> OnPageChanged;

  long double GetZoom() const noexcept { return zoom_; }
  void SetZoom(long double zoom);
  TqpxZoomMode GetZoomMode() const noexcept { return zoomMode_; }
  void SetZoomMode(TqpxZoomMode mode);
  void ZoomIn() { SetZoom(zoom_ + 0.25L); }
  void ZoomOut() { SetZoom(zoom_ - 0.25L); }
  // The zoom box: its items, the text it shows, and a chosen or typed text (false: not a zoom).
  static std::vector<std::string> ZoomBoxItems();
  std::string ZoomText() const;
  bool SetZoomText(const std::string& text);
  // Recomputes the zoom for the mode and lays the pages out again (after resizes and changes).
  void UpdatePages();

  // Scrolls so that `top` report units below the page's printable top are at the view's top.
  void SetPosition(int pageNo, long double top);
  long double GetTopPosition() const;

  // Keys of the page area; true when handled.
  bool KeyDown(TqpxPreviewKey key, TqpxPreviewModifiers mods = {});

  // ---- finding ----
  bool FindText(const std::string& text, bool fromTop, bool caseSensitive);
  // The find panel's search: every match when `showAll` is set (then no message and no stop).
  bool Find(const std::string& text, bool fromTop, bool caseSensitive, bool showAll);
  void FindNext();
  bool AllowF3() const noexcept { return allowF3_; }
  const std::vector<TqpxFoundGroup>& FoundGroups() const noexcept { return found_; }
  void ShowFound(const TqpxFoundItem& item);
  // Page (0-based) and rectangle (report units) of the current match; page -1 when none.
  int LastFoundPage() const noexcept { return lastFoundPage_; }
  const RectD& LastFoundRect() const noexcept { return lastFoundRect_; }

  // ---- outline and thumbnails ----
  const std::vector<TqpxOutlineNode>& Outline() const noexcept { return outline_; }
  void BuildOutline();
  void GoToOutline(const TqpxOutlineNode& node);

  // ---- tabs ----
  void AddPreviewTab(TqpxCustomPreviewPages* pages, const std::string& name, const std::string& caption,
                     const std::string& detailPage = "", std::shared_ptr<void> keep = nullptr);
  void AddPreviewTabOrSwitch(TqpxCustomPreviewPages* pages, const std::string& name, const std::string& caption,
                             const std::string& detailPage = "", std::shared_ptr<void> keep = nullptr);
  bool HasTab(const std::string& name) const;
  void SwitchToTab(const std::string& name);
  void SwitchToTab(int index);
  void RemoveTab(int index);
  int TabCount() const noexcept { return static_cast<int>(tabs_.size()); }
  int CurrentTab() const noexcept { return currentTab_; }
  const TqpxPreviewTabItem& Tab(int index) const { return tabs_[static_cast<std::size_t>(index)]; }
  std::function<void()> OnTabsChanged;

  // ---- hyperlinks and objects ----
  void FollowHyperlink(const TqpxHyperlink& link);
  // Only web and mail addresses go to the desktop.
  static bool IsSafeURL(const std::string& url);
  // A detail template's path inside the base folder, or nothing when it would leave it.
  std::optional<std::string> ResolveDetailPath(const std::string& name) const;
  // Makes the store of a detail report (the caller builds it); null when it cannot.
  std::function<std::shared_ptr<TqpxCustomPreviewPages>(const std::string& path, const TqpxHyperlink& link)>
      OnLoadDetailReport;
  std::function<std::shared_ptr<TqpxCustomPreviewPages>(const std::string& pageName, const TqpxHyperlink& link)>
      OnPrepareDetailPage;
  // A drill-down group header was clicked: the host toggles its name and refreshes.
  std::function<void(const std::string& drillName)> OnDrillDown;
  // Rebuilds the report (RefreshReport); the model keeps position, page and zoom around it.
  std::function<void()> OnRefresh;
  // The pages of the shown store changed (refresh, a page added or deleted).
  std::function<void()> OnPagesChanged;
  // The object under the mouse in the page area, or null.
  TqpxView* ObjectUnderMouse() const;
  // Sends a mouse event at a client point to the page's objects.
  void ObjectOver(int clientX, int clientY, TqpxMouseButton button, TqpxShiftState shift, bool isMove, bool isClick,
                  bool isDouble);
  void LeaveObjects();

  // Objects inside a Shift-drawn rectangle (when the buttons allow selecting): the page and the
  // positions of the objects in the page's object list.
  int SelectionPage = -1;
  std::vector<int> Selection;
  void SelectInRect(const TqpxPixelRect& rect);

  // ---- state, editing, refresh ----
  bool Running = false;
  void Lock() { locked_ = true; }
  void Unlock(bool update = true);
  bool Locked() const noexcept { return locked_; }
  void RefreshReport();
  bool AddPage();
  bool DeletePage();
  bool HighlightEditable = false;
  bool UseReportHints = true;
  // Which window commands the keys may reach (the report's preview buttons).
  TqpxPreviewButtons Buttons = TqpxPreviewOptions::DefaultButtons();
  int SavedPageNo = -1;

  // Called by the workspaces.
  void WorkspaceScrolled(TqpxPreviewWorkspace& ws);
  void WorkspaceReleased(TqpxPreviewWorkspace& ws, int pageIndex);
  // Messages go to the main view.
  void Message(const std::string& text);

private:
  bool FindRun(const std::string& text, bool caseSensitive, bool showAll, int startPage, int skipRuns);
  void ScrollToFound(int page, const RectD& r);
  void ShowTab(int index);
  long double TopMarginUnits(int index) const;
  void ApplyZoomChange(TqpxZoomMode mode, long double zoom);

  TqpxCustomPreviewPages* pages_ = nullptr;
  TqpxPreviewWorkspace workspace_{*this, false};
  TqpxPreviewWorkspace thumbnail_{*this, true};
  int pageNo_ = 1;
  long double zoom_ = 1;
  TqpxZoomMode zoomMode_ = zmDefault;
  bool allowF3_ = false, locked_ = false;
  // Find state: text, case, the match's page and run index.
  std::string findText_;
  bool findCase_ = false;
  int lastFoundPage_ = -1, lastFoundRun_ = -1;
  RectD lastFoundRect_;
  // The runs of the page last searched.
  int runsPage_ = -1;
  std::vector<TqpxTextRun> runs_;
  std::vector<TqpxFoundGroup> found_;
  std::vector<TqpxOutlineNode> outline_;
  std::vector<TqpxPreviewTabItem> tabs_;
  int currentTab_ = -1;
  int overPage_ = -1;
  std::string overName_;
};

}  // namespace qpx
