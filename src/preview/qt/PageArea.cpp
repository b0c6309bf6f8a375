/*
 * Adapts Qt's scroll area to the preview model's view interface. Qt's key, mouse, wheel and leave
 * events become calls on the workspace, and the model's requests (repaint, cursor, hint, message,
 * URL, command) become Qt calls or go to the window's callbacks. The scroll bars mirror the
 * workspace's positions in both directions, and syncing_ keeps each direction from feeding back
 * into the other. Painting asks which pages are in view and draws the visible part of each through
 * a Cairo canvas, then frames it.
 */
#include "preview/qt/PageArea.h"

#include <QApplication>
#include <QDesktopServices>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>

#include "core/report/PreviewPages.h"
#include "platform/CairoCanvas.h"
#include "platform/Picture.h"

namespace qpx {

namespace {

// Only Shift, Ctrl and Alt are carried over; any other Qt modifier is dropped.
TqpxPreviewModifiers Mods(Qt::KeyboardModifiers m) {
  return {.Shift = (m & Qt::ShiftModifier) != 0, .Ctrl = (m & Qt::ControlModifier) != 0,
          .Alt = (m & Qt::AltModifier) != 0};
}

// Any button other than right or middle, including extra side buttons, reaches the model as a left
// press.
TqpxMouseButton Button(Qt::MouseButton b) {
  if (b == Qt::RightButton) return mbRight;
  if (b == Qt::MiddleButton) return mbMiddle;
  return mbLeft;
}

}  // namespace

TqpxPageArea::TqpxPageArea(TqpxPreview& preview, TqpxPreviewWorkspace& workspace, QWidget* parent)
    : QAbstractScrollArea(parent), preview_(preview), ws_(workspace) {
  // Always there, so that the layout width does not jump when the pages outgrow the view.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setMouseTracking(true);
  setMouseTracking(true);
  ws_.SetView(this);
  ws_.DoubleClickTimeMs = QApplication::doubleClickInterval();
}

// The viewport excludes the vertical bar, so its width is added back to give the width of the
// whole area.
int TqpxPageArea::ClientWidth() const { return viewport()->width() + ScrollBarWidth(); }
int TqpxPageArea::ClientHeight() const { return viewport()->height(); }
int TqpxPageArea::ScrollBarWidth() const { return verticalScrollBar()->isVisible() ? verticalScrollBar()->width() : 0; }

void TqpxPageArea::ScrollRangesChanged(std::int64_t, std::int64_t) { SyncScrollBars(); }

// Setting a scroll bar's value makes Qt call scrollContentsBy, which writes positions back into
// the workspace; syncing_ stops that echo, and scrollContentsBy sets it too for the opposite
// direction.
void TqpxPageArea::SyncScrollBars() {
  if (syncing_) return;
  syncing_ = true;
  // Qt scroll bars hold int, the workspace int64: a MaxVert of 3,000,000,000 pixels gives a range
  // of 2,000,000,000, and positions past that are clamped the same way.
  const auto clampInt = [](std::int64_t v) { return static_cast<int>(std::min<std::int64_t>(v, 2'000'000'000)); };
  horizontalScrollBar()->setRange(0, clampInt(ws_.MaxHorz()));
  horizontalScrollBar()->setPageStep(viewport()->width());
  horizontalScrollBar()->setValue(clampInt(ws_.GetHorzPosition()));
  verticalScrollBar()->setRange(0, clampInt(ws_.MaxVert()));
  verticalScrollBar()->setPageStep(viewport()->height());
  // Each arrow click or single step scrolls 20 pixels.
  verticalScrollBar()->setSingleStep(20);
  verticalScrollBar()->setValue(clampInt(ws_.GetVertPosition()));
  syncing_ = false;
}

void TqpxPageArea::Repaint() {
  // Bars are synced first because whatever asked for the repaint may have changed the workspace's
  // ranges or positions.
  SyncScrollBars();
  viewport()->update();
}

void TqpxPageArea::ShowMessage(const std::string& text) {
  if (OnMessage) OnMessage(text);
}
void TqpxPageArea::ShowProgressMessage(const std::string& text) {
  if (OnStatus) OnStatus(text);
}
void TqpxPageArea::ShowHint(const std::string& text) {
  // An empty text hides any tooltip shown.
  if (text.empty()) QToolTip::hideText();
  else QToolTip::showText(QCursor::pos(), QString::fromStdString(text), this);
}
void TqpxPageArea::SetCursor(int cursor) {
  // Only the two preview cursors have Qt shapes; every other value shows the arrow.
  viewport()->setCursor(cursor == crPreviewHand ? Qt::PointingHandCursor
                        : cursor == crPreviewDrag ? Qt::ClosedHandCursor
                                                  : Qt::ArrowCursor);
}
void TqpxPageArea::OpenURL(const std::string& url) {
  // The model has checked the scheme; the desktop opens it, never a shell.
  if (OnOpenURL) OnOpenURL(url);
  else QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}
void TqpxPageArea::Command(TqpxPreviewCommand command) {
  if (OnCommand) OnCommand(command);
}

// Page bounds are in workspace pixels; subtracting the scroll position gives viewport coordinates,
// e.g. a page at Left 100, Top 5000 with the view scrolled to (0, 4800) lands at (100, 200).
std::vector<TqpxPageArea::VisiblePage> TqpxPageArea::VisiblePages() const {
  std::vector<VisiblePage> out;
  const TqpxPageList& list = ws_.PageList();
  const std::int64_t top = ws_.GetVertPosition(), bottom = top + viewport()->height();
  const std::int64_t left = ws_.GetHorzPosition(), right = left + viewport()->width();
  // Rows are ordered by their tops: start a little before the first page at the top.
  int first = std::max(0, list.FindCurrent(top) - 30);
  for (int i = first; i < list.Count(); ++i) {
    const TqpxPixelRect b = ws_.GetPageBounds(i);
    // Later pages start lower still, so the scan stops at the first page whose top is past the
    // bottom edge; pages only beside or above the view are skipped.
    if (b.Top > bottom) break;
    if (b.Bottom < top || b.Right < left || b.Left > right) continue;
    out.push_back({i, QRect(static_cast<int>(b.Left - left), static_cast<int>(b.Top - top), static_cast<int>(b.Width()),
                            static_cast<int>(b.Height()))});
  }
  return out;
}

// Fills the background, then draws each visible page clipped to the viewport, frames it, and
// finally draws the dotted selection rectangle if the workspace has one.
void TqpxPageArea::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), BackColor);
  TqpxCustomPreviewPages* pages = preview_.PreviewPages();
  if (!pages) return;
  const long double zoom = ws_.GetZoom();
  for (const VisiblePage& v : VisiblePages()) {
    const QRect shown = v.rect.intersected(viewport()->rect());
    if (shown.isEmpty()) continue;
    // Only the part in view is drawn, with the page moved by whole pixels, so that every pixel
    // is what a drawing of the whole page would give.
    try {
      // The canvas covers only the shown part; the offset is zero or negative, e.g. a page
      // starting at x = -50 is drawn 50 pixels to the left on a canvas beginning at the viewport
      // edge.
      CairoCanvas canvas(shown.width(), shown.height(), static_cast<double>(96 * zoom), clWhite);
      pages->DrawPage(v.index, canvas, zoom, zoom, v.rect.left() - shown.left(), v.rect.top() - shown.top(),
                      preview_.HighlightEditable);
      const Picture pic = canvas.ToPicture();
      // The QImage wraps the picture's pixels without copying, with 4 bytes per pixel per row, so
      // pic must outlive drawImage, which it does inside this block.
      QImage img(pic.Pixels().data(), pic.Width(), pic.Height(), pic.Width() * 4, QImage::Format_RGBA8888);
      painter.drawImage(shown.topLeft(), img);
    } catch (const std::exception&) {
      // A page that fails to draw shows white, and the loop goes on to frame it and draw the other
      // pages.
      painter.fillRect(shown, Qt::white);
    }
    // GetPageNo is one-based, hence index + 1; thumbnails never mark the current page.
    painter.setPen(v.index + 1 == preview_.GetPageNo() && !ws_.IsThumbnail() ? ActiveFrameColor : FrameColor);
    painter.setBrush(Qt::NoBrush);
    // Growing the rectangle by one pixel up and left puts the one-pixel frame just outside the
    // page on every side.
    painter.drawRect(v.rect.adjusted(-1, -1, 0, 0));
  }
  if (const auto& sel = ws_.SelectRect()) {
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    const QRect r(QPoint(static_cast<int>(sel->Left - ws_.GetHorzPosition()), static_cast<int>(sel->Top - ws_.GetVertPosition())),
                  QPoint(static_cast<int>(sel->Right - ws_.GetHorzPosition()), static_cast<int>(sel->Bottom - ws_.GetVertPosition())));
    // Normalizing lets a selection dragged up or left draw correctly.
    painter.drawRect(r.normalized());
  }
}

void TqpxPageArea::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  // Thumbnails recompute their own layout; the main area asks the model to relay its pages.
  if (ws_.IsThumbnail()) {
    ws_.CalcBounds();
  } else {
    preview_.UpdatePages();
  }
  SyncScrollBars();
}

// Qt calls this when a scroll bar's value changes; dx and dy are ignored because the workspace
// takes absolute positions and the viewport is repainted whole.
void TqpxPageArea::scrollContentsBy(int, int) {
  if (syncing_) return;
  syncing_ = true;
  ws_.SetHorzPosition(horizontalScrollBar()->value());
  ws_.SetVertPosition(verticalScrollBar()->value());
  syncing_ = false;
  viewport()->update();
}

void TqpxPageArea::keyPressEvent(QKeyEvent* e) {
  static const std::pair<int, TqpxPreviewKey> keys[] = {
      {Qt::Key_Up, pkUp},     {Qt::Key_Down, pkDown}, {Qt::Key_Left, pkLeft}, {Qt::Key_Right, pkRight},
      {Qt::Key_PageUp, pkPageUp}, {Qt::Key_PageDown, pkPageDown}, {Qt::Key_Home, pkHome}, {Qt::Key_End, pkEnd},
      {Qt::Key_F3, pkF3},     {Qt::Key_P, pkP},       {Qt::Key_S, pkS},       {Qt::Key_F, pkF},
      {Qt::Key_O, pkO}};
  // Only the listed keys reach the model; an unlisted key, or one KeyDown declines, goes to the
  // base class.
  for (auto [qt, key] : keys)
    if (e->key() == qt && preview_.KeyDown(key, Mods(e->modifiers()))) {
      e->accept();
      return;
    }
  QAbstractScrollArea::keyPressEvent(e);
}

void TqpxPageArea::mousePressEvent(QMouseEvent* e) {
  setFocus();
  const QPoint p = e->position().toPoint();
  ws_.MouseDown(p.x(), p.y(), Button(e->button()), Mods(e->modifiers()));
}

void TqpxPageArea::mouseDoubleClickEvent(QMouseEvent* e) {
  // The second press of a double click; the release that follows is judged by its time.
  mousePressEvent(e);
}

void TqpxPageArea::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  ws_.MouseMove(p.x(), p.y(), Mods(e->modifiers()));
}

void TqpxPageArea::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  // The event time lets the workspace tell a double click from two clicks, measured against
  // DoubleClickTimeMs.
  ws_.MouseUp(p.x(), p.y(), Button(e->button()), Mods(e->modifiers()), static_cast<std::int64_t>(e->timestamp()));
}

// One wheel notch is 120 units; integer division drops partial steps, so a touchpad sending 40 at
// a time scrolls nothing, while 240 gives 2 notches. Horizontal only when there is no vertical
// part. The event is always accepted, so a parent widget never scrolls as well.
void TqpxPageArea::wheelEvent(QWheelEvent* e) {
  const QPoint d = e->angleDelta();
  const bool horizontal = d.y() == 0 && d.x() != 0;
  const int notches = (horizontal ? d.x() : d.y()) / 120;
  if (notches != 0) ws_.MouseWheel(notches, Mods(e->modifiers()), horizontal);
  e->accept();
}

void TqpxPageArea::leaveEvent(QEvent* e) {
  ws_.MouseLeave();
  QAbstractScrollArea::leaveEvent(e);
}

}  // namespace qpx
