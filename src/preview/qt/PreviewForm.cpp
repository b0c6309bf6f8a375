/*
 * Builds the preview main window around a TqpxPreview model: a side tab widget with an outline
 * tree and a thumbnail page area, a tab bar for the model's tabs, the main page area, a find panel
 * and a toolbar. Widget signals call the model; the model's page, pages and tabs callbacks refill
 * the widgets. updating_ keeps changes the form makes to the tab bar and zoom box from going back
 * to the model. Files load into a report and store the form owns, and saving goes through the
 * file-dialog transport. The report's preview options choose which toolbar actions show.
 */
#include "preview/qt/PreviewForm.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "core/report/Report.h"
#include "delivery/FileDialog.h"
#include "platform/Texts.h"
#include "preview/PreviewPages.h"
#include "preview/qt/QtFileDialog.h"

namespace qpx {

namespace {
// Converts UTF-8 standard strings to QString.
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

TqpxPreviewForm::TqpxPreviewForm(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle("Preview");
  splitter_ = new QSplitter(this);
  side_ = new QTabWidget(splitter_);
  outline_ = new QTreeWidget(side_);
  outline_->setHeaderHidden(true);
  // The thumbnails and the main area are two views of the same model, each on its own workspace.
  thumbs_ = new TqpxPageArea(preview_, preview_.Thumbnail(), side_);
  side_->addTab(outline_, Q(Tr("Outline", "Outline")));
  side_->addTab(thumbs_, Q(Tr("Thumbnails", "Thumbnails")));
  side_->hide();

  auto* right = new QWidget(splitter_);
  auto* column = new QVBoxLayout(right);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  tabBar_ = new QTabBar(right);
  tabBar_->setTabsClosable(true);
  tabBar_->hide();
  area_ = new TqpxPageArea(preview_, preview_.Workspace(), right);
  column->addWidget(tabBar_);
  column->addWidget(area_, 1);

  // The find panel stays open beside the pages while the user works in them.
  findPanel_ = new QWidget(right);
  auto* fl = new QVBoxLayout(findPanel_);
  auto* row = new QHBoxLayout();
  findEdit_ = new QLineEdit(findPanel_);
  caseBox_ = new QCheckBox(Q(Tr("CaseSensitive", "Case sensitive")), findPanel_);
  showAll_ = new QCheckBox(Q(Tr("ShowAllFound", "Show all found")), findPanel_);
  findButton_ = new QPushButton(Q(Tr("Find", "Find")), findPanel_);
  row->addWidget(findEdit_, 1);
  row->addWidget(caseBox_);
  row->addWidget(showAll_);
  row->addWidget(findButton_);
  fl->addLayout(row);
  found_ = new QTreeWidget(findPanel_);
  found_->setHeaderHidden(true);
  found_->hide();
  fl->addWidget(found_);
  column->addWidget(findPanel_);
  findPanel_->hide();

  // Index 1 is the right column, so extra width goes to the pages and the side panel keeps its
  // size.
  splitter_->setStretchFactor(1, 1);
  setCentralWidget(splitter_);
  BuildToolbar();

  area_->OnMessage = [this](const std::string& t) { Message(t); };
  area_->OnStatus = [this](const std::string& t) { statusBar()->showMessage(Q(t)); };
  // Only Find, Open and Save are handled; any other command is ignored.
  area_->OnCommand = [this](TqpxPreviewCommand c) {
    if (c == TqpxPreviewCommand::Find) ShowFindPanel();
    else if (c == TqpxPreviewCommand::Open) OpenDialog();
    else if (c == TqpxPreviewCommand::Save) SaveDialog();
  };
  // Thumbnails report messages the same way, but send no status texts or commands to the window.
  thumbs_->OnMessage = area_->OnMessage;
  preview_.OnPageChanged = [this](int) { UpdateControls(); };
  preview_.OnPagesChanged = [this] {
    FillOutline();
    UpdateControls();
  };
  preview_.OnTabsChanged = [this] {
    FillTabs();
    FillOutline();
    UpdateControls();
  };

  connect(findButton_, &QPushButton::clicked, this, [this] { RunFind(); });
  connect(findEdit_, &QLineEdit::returnPressed, this, [this] { RunFind(); });
  // Only result items carry group and item indices; group rows have none and do nothing. The
  // indices are checked against the current groups before use.
  connect(found_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* it, int) {
    const QVariant g = it->data(0, Qt::UserRole), i = it->data(0, Qt::UserRole + 1);
    if (!g.isValid() || !i.isValid()) return;
    const auto& groups = preview_.FoundGroups();
    const auto gi = static_cast<std::size_t>(g.toInt()), ii = static_cast<std::size_t>(i.toInt());
    if (gi < groups.size() && ii < groups[gi].Items.size()) preview_.ShowFound(groups[gi].Items[ii]);
  });
  connect(outline_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* it, int) {
    // The item holds the address of a node inside the model's outline vectors, which stays usable
    // only while those vectors are unchanged; FillOutline stores fresh addresses whenever the tree
    // is rebuilt.
    if (auto* node = reinterpret_cast<const TqpxOutlineNode*>(it->data(0, Qt::UserRole).value<quintptr>()))
      preview_.GoToOutline(*node);
  });
  connect(outline_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* it, int) {
    if (auto* node = reinterpret_cast<const TqpxOutlineNode*>(it->data(0, Qt::UserRole).value<quintptr>()))
      preview_.GoToOutline(*node);
  });
  connect(tabBar_, &QTabBar::currentChanged, this, [this](int i) {
    // FillTabs removes and re-adds tabs, which fires currentChanged; without the guard the refill
    // would switch tabs. The index is -1 when the bar is empty.
    if (!updating_ && i >= 0) preview_.SwitchToTab(i);
  });
  connect(tabBar_, &QTabBar::tabCloseRequested, this, [this](int i) { preview_.RemoveTab(i); });
  resize(1000, 800);
}

TqpxPreviewForm::~TqpxPreviewForm() {
  // The areas are views of the model: detach them before the model goes.
  preview_.SetView(nullptr);
  preview_.SetThumbnailView(nullptr);
}

// Linear search by name; unknown names give nullptr, which ApplyOptions tolerates.
QAction* TqpxPreviewForm::Action(const std::string& name) const {
  for (const auto& [n, a] : actions_)
    if (n == name) return a;
  return nullptr;
}

void TqpxPreviewForm::BuildToolbar() {
  QToolBar* bar = addToolBar("Preview");
  bar->setObjectName("PreviewToolbar");
  // Each action gets its name as objectName and is recorded in actions_ so Action and ApplyOptions
  // can find it; a shortcut is set only for a non-empty key sequence.
  auto add = [&](const std::string& name, const std::string& text, QKeySequence key, std::function<void()> f) {
    QAction* a = bar->addAction(Q(text));
    a->setObjectName(Q(name));
    if (!key.isEmpty()) a->setShortcut(key);
    connect(a, &QAction::triggered, this, [f] { f(); });
    actions_.push_back({name, a});
    return a;
  };
  add("open", Tr("Open", "Open"), {}, [this] { OpenDialog(); });
  add("save", Tr("Save", "Save"), {}, [this] { SaveDialog(); });
  add("find", Tr("Find", "Find"), {}, [this] { ShowFindPanel(); });
  bar->addSeparator();
  add("zoomIn", Tr("ZoomIn", "Zoom in"), {}, [this] { preview_.ZoomIn(); UpdateControls(); });
  add("zoomOut", Tr("ZoomOut", "Zoom out"), {}, [this] { preview_.ZoomOut(); UpdateControls(); });
  zoomBox_ = new QComboBox(bar);
  zoomBox_->setEditable(true);
  for (const std::string& s : TqpxPreview::ZoomBoxItems()) zoomBox_->addItem(Q(s));
  zoomBox_->setInsertPolicy(QComboBox::NoInsert);
  bar->addWidget(zoomBox_);
  // activated fires when the user picks a list item; UpdateControls then shows the zoom text the
  // model settled on.
  connect(zoomBox_, &QComboBox::activated, this, [this](int i) {
    if (!updating_) preview_.SetZoomText(zoomBox_->itemText(i).toStdString());
    UpdateControls();
  });
  connect(zoomBox_->lineEdit(), &QLineEdit::returnPressed, this, [this] {
    // A text naming an item was taken by `activated` already, which shows the zoom it set.
    const std::string text = zoomBox_->currentText().toStdString();
    if (text == preview_.ZoomText()) return;
    preview_.SetZoomText(text);
    UpdateControls();
  });
  bar->addSeparator();
  // If the outline already shows, this hides the side panel; otherwise it shows the outline, even
  // when thumbnails were showing.
  add("outline", Tr("Outline", "Outline"), {}, [this] { SetOutlineVisible(!(side_->isVisible() && side_->currentWidget() == outline_)); });
  add("thumbnails", Tr("Thumbnails", "Thumbnails"), {},
      [this] { SetThumbnailVisible(!(side_->isVisible() && side_->currentWidget() == thumbs_)); });
  add("expandAll", Tr("ExpandAll", "Expand all"), {}, [this] { outline_->expandAll(); });
  add("collapseAll", Tr("CollapseAll", "Collapse all"), {}, [this] { outline_->collapseAll(); });
  bar->addSeparator();
  add("first", Tr("First", "First"), {}, [this] { preview_.First(); });
  add("prior", Tr("Prior", "Prior"), {}, [this] { preview_.Prior(); });
  pageEdit_ = new QLineEdit(bar);
  pageEdit_->setMaximumWidth(60);
  // The validator admits only whole numbers from 1, but an empty edit still reaches returnPressed,
  // where toInt fails and nothing is set.
  pageEdit_->setValidator(new QIntValidator(1, 1000000000, pageEdit_));
  bar->addWidget(pageEdit_);
  pageCount_ = new QLabel(bar);
  bar->addWidget(pageCount_);
  connect(pageEdit_, &QLineEdit::returnPressed, this, [this] {
    bool ok = false;
    const int n = pageEdit_->text().toInt(&ok);
    if (ok) preview_.SetPageNo(n);
    UpdateControls();
  });
  add("next", Tr("Next", "Next"), {}, [this] { preview_.Next(); });
  add("last", Tr("Last", "Last"), {}, [this] { preview_.Last(); });
  bar->addSeparator();
  add("newPage", Tr("NewPage", "New page"), {}, [this] { preview_.AddPage(); UpdateControls(); });
  add("deletePage", Tr("DeletePage", "Delete page"), {}, [this] { preview_.DeletePage(); UpdateControls(); });
  add("highlight", Tr("HighlightEditable", "Highlight editable"), {}, [this] {
    preview_.HighlightEditable = !preview_.HighlightEditable;
    area_->Repaint();
  });
  add("fullScreen", Tr("FullScreen", "Full screen"), {}, [this] { isFullScreen() ? showNormal() : showFullScreen(); });
}

// Without a report the default options apply. Thumbnails follow the outline button, editing needs
// both the edit button and AllowEdit, and full screen shows unless explicitly removed.
void TqpxPreviewForm::ApplyOptions() {
  TqpxReport* report = preview_.Report();
  const TqpxPreviewOptions defaults;
  const TqpxPreviewOptions& o = report ? report->PreviewOptions() : defaults;
  preview_.Buttons = o.Buttons;
  auto show = [&](const char* name, bool on) {
    if (QAction* a = Action(name)) a->setVisible(on);
  };
  show("open", o.Buttons.Contains(pbLoad));
  show("save", o.Buttons.Contains(pbSave));
  show("find", o.Buttons.Contains(pbFind));
  show("zoomIn", o.Buttons.Contains(pbZoom));
  show("zoomOut", o.Buttons.Contains(pbZoom));
  show("outline", o.Buttons.Contains(pbOutline));
  show("thumbnails", o.Buttons.Contains(pbOutline));
  const bool nav = o.Buttons.Contains(pbNavigator);
  for (const char* n : {"first", "prior", "next", "last"}) show(n, nav);
  const bool edit = o.Buttons.Contains(pbEdit) && o.AllowEdit;
  show("newPage", edit);
  show("deletePage", edit);
  show("highlight", o.Buttons.Contains(pbInplaceEdit));
  show("fullScreen", !o.Buttons.Contains(pbNoFullScreen));
  preview_.Workspace().RTL = o.RTLPreview;
  preview_.Thumbnail().RTL = o.RTLPreview;
  // A zoom mode other than zmDefault overrides the numeric zoom.
  if (o.ZoomMode != zmDefault) preview_.SetZoomMode(o.ZoomMode);
  else preview_.SetZoom(o.Zoom);
  // When both are set, thumbnails end up as the current side tab; when neither is, the side panel
  // stays hidden.
  SetOutlineVisible(o.OutlineVisible);
  if (o.ThumbnailVisible) SetThumbnailVisible(true);
  if (o.OutlineExpand) outline_->expandAll();
}

// Options are applied after the pages are set so the zoom can use them; the outline is filled
// before page 1 is shown.
void TqpxPreviewForm::ShowPages(TqpxCustomPreviewPages* pages) {
  preview_.SetPreviewPages(pages, "");
  ApplyOptions();
  FillOutline();
  if (TqpxReport* r = preview_.Report(); r && r->PreviewOptions().OutlineExpand) outline_->expandAll();
  preview_.SetPageNo(1);
  UpdateControls();
}

bool TqpxPreviewForm::LoadFromFile(const std::string& path, std::string& error) {
  auto report = std::make_unique<TqpxReport>();
  report->EngineOptions().NewSilentMode = simSilent;
  // The file is loaded completely into a new report and store before anything shown is touched, so
  // a failed load leaves the current pages in place.
  auto pages = std::make_unique<TqpxPreviewPages>(report.get());
  try {
    if (!pages->LoadFromFile(path)) {
      error = path + ": no such file";
      return false;
    }
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  // The model lets go first; assigning ownPages_ then destroys the old store before assigning
  // ownReport_ destroys the old report it was made with.
  preview_.SetPreviewPages(nullptr);
  ownPages_ = std::move(pages);
  ownReport_ = std::move(report);
  // Relative paths inside the pages are resolved against the loaded file's folder.
  preview_.BaseFolder = std::filesystem::absolute(std::filesystem::path(path)).parent_path().string();
  ShowPages(ownPages_.get());
  setWindowTitle(Q(std::filesystem::path(path).filename().string()));
  return true;
}

bool TqpxPreviewForm::SaveToFile(const std::string& path, std::string& error) {
  if (!preview_.PreviewPages()) {
    error = "nothing to save";
    return false;
  }
  try {
    preview_.PreviewPages()->SaveToFile(path);
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  return true;
}

void TqpxPreviewForm::OpenDialog() {
  // An empty name means the dialog was cancelled.
  const QString f = QFileDialog::getOpenFileName(this, Q(Tr("Open", "Open")), {}, "Prepared reports (*.qv3)");
  if (f.isEmpty()) return;
  std::string error;
  if (!LoadFromFile(f.toStdString(), error)) Message(error);
}

void TqpxPreviewForm::SaveDialog() {
  TqpxCustomPreviewPages* pages = preview_.PreviewPages();
  if (!pages) return;
  // Saving goes through the file-dialog transport, as every save and export of the windows does.
  if (!MakeFileDialog()) qt::RegisterQtFileDialog();
  auto transport = TqpxCustomIOTransport::CreateNoRegister<TqpxIOTransportFileDialog>();
  transport->CreatedFrom = fvPreview;
  transport->FilterAccess = faWrite;
  transport->OverwritePrompt = true;
  transport->DefaultExt = ".qv3";
  transport->FilterString = "Prepared reports (*.qv3)|*.qv3";
  std::string error;
  try {
    // A cancelled dialog saves nothing and shows no message.
    if (transport->OpenFilter()) {
      Stream* stream = transport->GetStream();
      try {
        pages->SaveToStream(*stream);
      } catch (...) {
        // On a failed write the transport is told and the stream freed before rethrowing; the
        // outer catch records the message and CloseFilter runs in every case.
        transport->TransferFailed();
        transport->FreeStream(stream);
        throw;
      }
      transport->FreeStream(stream);
    }
  } catch (const std::exception& e) {
    error = e.what();
  }
  transport->CloseFilter();
  if (!error.empty()) Message(error);
}

void TqpxPreviewForm::SetOutlineVisible(bool on) {
  if (on) side_->setCurrentWidget(outline_);
  side_->setVisible(on);
}

void TqpxPreviewForm::SetThumbnailVisible(bool on) {
  if (on) side_->setCurrentWidget(thumbs_);
  side_->setVisible(on);
  // The model relays pages so the thumbnails get bounds for the now visible area.
  if (on) preview_.UpdatePages();
}

void TqpxPreviewForm::ShowFindPanel() {
  findPanel_->show();
  findEdit_->setFocus();
  findEdit_->selectAll();
}

void TqpxPreviewForm::RunFind() {
  const std::string text = findEdit_->text().toStdString();
  if (text.empty()) return;
  const bool all = showAll_->isChecked();
  // The same text again goes on to the next match; a new text starts at the first page.
  if (!all && text == lastFind_ && caseBox_->isChecked() == lastCase_ && preview_.AllowF3()) {
    preview_.FindNext();
  } else {
    preview_.Find(text, true, caseBox_->isChecked(), all);
  }
  // After a show-all search the remembered text is cleared, so the next single search always
  // starts over.
  lastFind_ = all ? std::string() : text;
  lastCase_ = caseBox_->isChecked();
  FillFound();
  UpdateControls();
}

// The tree shows only when there are results; each result stores its group and item index in two
// data roles for the activation handler.
void TqpxPreviewForm::FillFound() {
  found_->clear();
  const auto& groups = preview_.FoundGroups();
  found_->setVisible(!groups.empty());
  for (std::size_t g = 0; g < groups.size(); ++g) {
    auto* node = new QTreeWidgetItem(found_, QStringList(Q(groups[g].Caption)));
    for (std::size_t i = 0; i < groups[g].Items.size(); ++i) {
      auto* it = new QTreeWidgetItem(node, QStringList(Q(groups[g].Items[i].Text)));
      it->setData(0, Qt::UserRole, static_cast<int>(g));
      it->setData(0, Qt::UserRole + 1, static_cast<int>(i));
    }
  }
  found_->expandAll();
}

// Walks the outline with an explicit stack, so depth is not limited by call depth; children are
// created later but under their parent item, keeping the tree's shape and sibling order.
void TqpxPreviewForm::FillOutline() {
  outline_->clear();
  struct Work {
    const std::vector<TqpxOutlineNode>* nodes;
    QTreeWidgetItem* parent;
  };
  std::vector<Work> work{{&preview_.Outline(), nullptr}};
  while (!work.empty()) {
    Work w = work.back();
    work.pop_back();
    for (const TqpxOutlineNode& n : *w.nodes) {
      auto* it = w.parent ? new QTreeWidgetItem(w.parent, QStringList(Q(n.Text)))
                          : new QTreeWidgetItem(outline_, QStringList(Q(n.Text)));
      it->setData(0, Qt::UserRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(&n)));
      if (!n.Children.empty()) work.push_back({&n.Children, it});
    }
  }
  TqpxReport* r = preview_.Report();
  // With no report the outline is always expanded.
  if (!r || r->PreviewOptions().OutlineExpand) outline_->expandAll();
}

void TqpxPreviewForm::FillTabs() {
  updating_ = true;
  while (tabBar_->count() > 0) tabBar_->removeTab(0);
  for (int i = 0; i < preview_.TabCount(); ++i) {
    const auto& t = preview_.Tab(i);
    // An empty caption shows "Report" for the first tab and the tab's name for the others.
    tabBar_->addTab(Q(t.Caption.empty() ? (i == 0 ? Tr("Report", "Report") : t.Name) : t.Caption));
  }
  tabBar_->setCurrentIndex(preview_.CurrentTab());
  // The bar shows only when there is more than one tab.
  tabBar_->setVisible(preview_.TabCount() > 1);
  updating_ = false;
}

void TqpxPreviewForm::UpdateControls() {
  updating_ = true;
  zoomBox_->setEditText(Q(preview_.ZoomText()));
  pageEdit_->setText(QString::number(preview_.GetPageNo()));
  // The label reads " / N" beside the page edit, e.g. " / 12".
  pageCount_->setText(" / " + QString::number(preview_.PageCount()));
  updating_ = false;
  area_->Repaint();
  thumbs_->Repaint();
}

void TqpxPreviewForm::Message(const std::string& text) {
  // The text is kept in lastMessage_ and shown in the status bar too; the box deletes itself when
  // closed.
  lastMessage_ = text;
  statusBar()->showMessage(Q(text));
  // Non-modal: the user (or a test) goes on working in the window.
  auto* box = new QMessageBox(QMessageBox::Information, windowTitle(), Q(text), QMessageBox::Ok, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);
  box->show();
}

}  // namespace qpx
