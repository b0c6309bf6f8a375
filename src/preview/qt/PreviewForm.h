#pragma once
// The preview window: toolbar, page area, outline and thumbnail panels, report tabs, a non-modal
// find panel and opening and saving prepared reports. All logic is the model's (TqpxPreview).
#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>

#include "preview/PreviewModel.h"
#include "preview/qt/PageArea.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTabBar;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace qpx {

class TqpxReport;
class TqpxPreviewPages;

class TqpxPreviewForm : public QMainWindow {
public:
  explicit TqpxPreviewForm(QWidget* parent = nullptr);
  ~TqpxPreviewForm() override;

  // Shows a store the caller keeps; the report's preview options set up the window.
  void ShowPages(TqpxCustomPreviewPages* pages);
  // Loads a prepared report into a store of the window's own; false with `error` set.
  bool LoadFromFile(const std::string& path, std::string& error);
  bool SaveToFile(const std::string& path, std::string& error);

  TqpxPreview& Preview() noexcept { return preview_; }
  TqpxPageArea* PageArea() const noexcept { return area_; }
  TqpxPageArea* ThumbnailArea() const noexcept { return thumbs_; }
  QTreeWidget* OutlineTree() const noexcept { return outline_; }
  QComboBox* ZoomBox() const noexcept { return zoomBox_; }
  QLineEdit* PageEdit() const noexcept { return pageEdit_; }
  QTabBar* TabBar() const noexcept { return tabBar_; }
  QWidget* FindPanel() const noexcept { return findPanel_; }
  QLineEdit* FindEdit() const noexcept { return findEdit_; }
  QCheckBox* ShowAllBox() const noexcept { return showAll_; }
  QCheckBox* CaseBox() const noexcept { return caseBox_; }
  QPushButton* FindButton() const noexcept { return findButton_; }
  QTreeWidget* FoundTree() const noexcept { return found_; }
  QAction* Action(const std::string& name) const;
  const std::string& LastMessage() const noexcept { return lastMessage_; }
  // Where checked web and mail addresses go (the desktop by default).
  void SetURLOpener(std::function<void(const std::string&)> opener) { area_->OnOpenURL = std::move(opener); }

  void SetOutlineVisible(bool on);
  void SetThumbnailVisible(bool on);
  void ShowFindPanel();

private:
  void BuildToolbar();
  void ApplyOptions();
  void UpdateControls();
  void FillOutline();
  void FillTabs();
  void FillFound();
  void Message(const std::string& text);
  void RunFind();
  void OpenDialog();
  void SaveDialog();

  TqpxPreview preview_;
  std::unique_ptr<TqpxReport> ownReport_;
  std::unique_ptr<TqpxPreviewPages> ownPages_;
  TqpxPageArea* area_ = nullptr;
  TqpxPageArea* thumbs_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QTabWidget* side_ = nullptr;
  QTreeWidget* outline_ = nullptr;
  QComboBox* zoomBox_ = nullptr;
  QLineEdit* pageEdit_ = nullptr;
  QLabel* pageCount_ = nullptr;
  QTabBar* tabBar_ = nullptr;
  QWidget* findPanel_ = nullptr;
  QLineEdit* findEdit_ = nullptr;
  QCheckBox* showAll_ = nullptr;
  QCheckBox* caseBox_ = nullptr;
  QPushButton* findButton_ = nullptr;
  QTreeWidget* found_ = nullptr;
  std::vector<std::pair<std::string, QAction*>> actions_;
  std::string lastMessage_, lastFind_;
  bool lastCase_ = false;
  bool updating_ = false;
};

}  // namespace qpx
