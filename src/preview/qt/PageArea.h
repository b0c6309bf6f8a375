#pragma once
// A scrolling page area for the preview model: it forwards Qt's events to a workspace and paints
// the pages in view, each drawn by Cairo at the workspace's zoom.
#include <QAbstractScrollArea>
#include <functional>
#include <string>

#include "preview/PreviewModel.h"

namespace qpx {

class TqpxPageArea : public QAbstractScrollArea, public TqpxPreviewView {
public:
  TqpxPageArea(TqpxPreview& preview, TqpxPreviewWorkspace& workspace, QWidget* parent = nullptr);

  // ---- the model's view ----
  int ClientWidth() const override;
  int ClientHeight() const override;
  int ScrollBarWidth() const override;
  void ScrollRangesChanged(std::int64_t width, std::int64_t height) override;
  void Repaint() override;
  void ShowMessage(const std::string& text) override;
  void ShowProgressMessage(const std::string& text) override;
  void ShowHint(const std::string& text) override;
  void SetCursor(int cursor) override;
  void OpenURL(const std::string& url) override;
  void Command(TqpxPreviewCommand command) override;

  // Where the window's status line, message and command handlers are.
  std::function<void(const std::string&)> OnMessage, OnStatus;
  std::function<void(const std::string&)> OnOpenURL;
  std::function<void(TqpxPreviewCommand)> OnCommand;

  // Pages in view: index and rectangle in viewport coordinates (unclipped).
  struct VisiblePage {
    int index;
    QRect rect;
  };
  std::vector<VisiblePage> VisiblePages() const;
  QColor BackColor{0x80, 0x80, 0x80}, FrameColor{0, 0, 0}, ActiveFrameColor{0x33, 0x66, 0xcc};

protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void leaveEvent(QEvent* e) override;

private:
  void SyncScrollBars();
  TqpxPreview& preview_;
  TqpxPreviewWorkspace& ws_;
  bool syncing_ = false;
};

}  // namespace qpx
