/*
 * Implements the file dialog plumbing and the transport that lets the user choose the target file
 * and format. Dialogs come from a factory that can be replaced under a mutex; the scripted dialog
 * answers from a queue and records every dialog it is shown. OpenFilter fills the dialog, builds
 * its filter from this transport's own entry followed by an unregistered clone of each other
 * transport offered in the matching file-filter state, and keeps the chosen clone as inner_.
 * Stream, processing and close calls then go to inner_ when one was chosen, and otherwise to the
 * plain file transport.
 */
#include "delivery/FileDialog.h"

#include <filesystem>
#include <mutex>
#include <utility>

#include "core/report/Engine.h"
#include "core/report/Report.h"

namespace fs = std::filesystem;

namespace qpx {

namespace {

std::mutex& DialogMutex() {
  static std::mutex m;
  return m;
}

TqpxFileDialogFactory& DialogFactory() {
  static TqpxFileDialogFactory f;
  return f;
}

struct Script {
  std::deque<TqpxScriptedFileDialog::Answer> answers;
  std::vector<TqpxScriptedFileDialog::Shown> shown;
};

Script& TheScript() {
  static Script s;
  return s;
}

TqpxFilterVisibleState FileFilterState(TqpxFilterVisibleState from) {
  switch (from) {
    case fvDesigner: return fvDesignerFileFilter;
    case fvPreview: return fvPreviewFileFilter;
    case fvExport: return fvExportFileFilter;
    default: return fvOther;
  }
}

std::string ChangeExt(const std::string& name, const std::string& ext) {
  fs::path p(name);
  p.replace_extension(ext);
  return p.string();
}

}  // namespace

std::vector<TqpxDialogFilterEntry> ParseDialogFilter(const std::string& filter) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Looping while `start <= size` keeps a final empty part, so "A|" yields the parts "A" and "".
  while (start <= filter.size()) {
    std::size_t bar = filter.find('|', start);
    if (bar == std::string::npos) bar = filter.size();
    parts.push_back(filter.substr(start, bar - start));
    start = bar + 1;
  }
  auto trim = [](std::string s) {
    std::size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
  };
  std::vector<TqpxDialogFilterEntry> entries;
  // Checked after splitting, because an empty filter would otherwise still produce one part and
  // one "*" entry.
  if (filter.empty()) return entries;
  // Parts pair up as description and masks: "PDF|*.pdf; *.PDF|All" gives {PDF, [*.pdf, *.PDF]} and
  // {All, [*]}, and "|*.txt" takes "*.txt" as its description.
  for (std::size_t i = 0; i < parts.size(); i += 2) {
    TqpxDialogFilterEntry e;
    e.description = trim(parts[i]);
    std::string masks = i + 1 < parts.size() ? parts[i + 1] : std::string();
    std::size_t p = 0;
    while (p <= masks.size()) {
      std::size_t semi = masks.find(';', p);
      if (semi == std::string::npos) semi = masks.size();
      std::string m = trim(masks.substr(p, semi - p));
      if (!m.empty()) e.masks.push_back(m);
      p = semi + 1;
    }
    if (e.masks.empty()) e.masks.push_back("*");
    if (e.description.empty()) e.description = e.masks.front();
    entries.push_back(std::move(e));
  }
  return entries;
}

void RegisterFileDialogFactory(TqpxFileDialogFactory factory) {
  std::lock_guard lock(DialogMutex());
  DialogFactory() = std::move(factory);
}

std::unique_ptr<TqpxFileDialog> MakeFileDialog() {
  TqpxFileDialogFactory f;
  {
    std::lock_guard lock(DialogMutex());
    f = DialogFactory();
  }
  // With no factory registered there is no dialog, and OpenFilter then raises not-available.
  return f ? f() : nullptr;
}

void TqpxScriptedFileDialog::Push(Answer a) {
  std::lock_guard lock(DialogMutex());
  TheScript().answers.push_back(std::move(a));
}

std::vector<TqpxScriptedFileDialog::Shown> TqpxScriptedFileDialog::TakeShown() {
  std::lock_guard lock(DialogMutex());
  return std::exchange(TheScript().shown, {});
}

void TqpxScriptedFileDialog::Reset() {
  std::lock_guard lock(DialogMutex());
  TheScript() = Script{};
}

bool TqpxScriptedFileDialog::Execute() {
  std::lock_guard lock(DialogMutex());
  Script& s = TheScript();
  // What was shown is recorded before answering, so cancelled dialogs appear in TakeShown too.
  s.shown.push_back(Shown{Save, OverwritePrompt, DefaultExt, Filter, InitialDir, FileName});
  if (s.answers.empty()) return false;  // nobody answers: as if cancelled
  Answer a = s.answers.front();
  s.answers.pop_front();
  // A cancel or an empty queue leaves FileName and FilterIndex unchanged.
  if (!a.confirm) return false;
  FileName = a.fileName;
  FilterIndex = a.filterIndex;
  return true;
}

// ---- the transport -------------------------------------------------------------------------------

TqpxIOTransportFileDialog::TqpxIOTransportFileDialog() = default;

TqpxIOTransportFileDialog::~TqpxIOTransportFileDialog() {
  // Leaves the list before the inner transport is closed.
  Unregister();
  if (inner_) inner_->CloseFilter();
}

bool TqpxIOTransportFileDialog::OpenFilter() {
  inner_.reset();
  dialog_ = MakeFileDialog();
  if (!dialog_) ThrowNotAvailable("file dialog");
  TqpxFileDialog& d = *dialog_;
  d.Save = FilterAccess == faWrite;
  d.OverwritePrompt = d.Save && OverwritePrompt;
  d.DefaultExt = DefaultExt;
  // With no name set, the report's file name with DefaultExt is used; the dialog shows only the
  // stem.
  if (FileName.empty() && Report && !Report->FileName.empty())
    FileName = ChangeExt(fs::path(Report->FileName).filename().string(), DefaultExt);
  d.FileName = fs::path(FileName).stem().string();

  std::vector<std::unique_ptr<TqpxCustomIOTransport>> clones;
  std::string filter = FilterString;
  // Clones are made in list order with this transport skipped, so filter entry k+2 is clones[k]
  // and entry 1 is this transport's own FilterString.
  TqpxIOTransportsCollection::Instance().ForEachOffered(FileFilterState(CreatedFrom), [&](TqpxCustomIOTransport& t) {
    if (&t == this) return;
    clones.push_back(t.CreateFilterClone(CreatedFrom));
    if (!filter.empty()) filter += "|";
    filter += clones.back()->GetFilterString();
  });
  d.Filter = filter;
  fs::path folder = fs::path(FileName).parent_path();
  d.InitialDir = folder.empty() ? DefaultPath : folder.string();

  if (!d.Execute()) return false;
  FileName = d.FileName;
  BasePath = fs::path(FileName).parent_path().string();
  // FilterIndex 3 picks clones[1]; index 0, 1 or one past the clones keeps this transport as the
  // file writer and returns true.
  std::size_t index = d.FilterIndex >= 2 ? static_cast<std::size_t>(d.FilterIndex - 2) : clones.size();
  if (index >= clones.size()) return true;
  inner_ = std::move(clones[index]);
  clones.clear();  // the others are not used
  inner_->FilterAccess = FilterAccess;
  inner_->Report = Report;
  // The inner transport's extension replaces the chosen one, and the result decides whether the
  // transfer goes ahead.
  if (!inner_->DefaultExt.empty()) FileName = ChangeExt(FileName, inner_->DefaultExt);
  inner_->BasePath = BasePath;
  inner_->FileName = FileName;
  return inner_->OpenFilter();
}

Stream* TqpxIOTransportFileDialog::GetStream(const std::string& fileName) {
  if (inner_) return inner_->GetStream(fileName);
  return TqpxIOTransportFile::GetStream(fileName);
}

void TqpxIOTransportFileDialog::FreeStream(Stream* stream, const std::string& fileName) {
  if (!inner_) {
    TqpxIOTransportFile::FreeStream(stream, fileName);
    return;
  }
  // A failure is passed on first, so the inner transport frees the stream without committing it.
  if (Failed()) inner_->TransferFailed();
  inner_->FreeStream(stream, fileName);
  // Files the inner transport wrote are added to this transport's list once each.
  for (const auto& w : inner_->WrittenFiles()) {
    bool known = false;
    for (const auto& mine : WrittenFiles()) known = known || mine == w;
    if (!known) NoteWritten(w);
  }
}

bool TqpxIOTransportFileDialog::DoFilterProcessStream(Stream& stream, Object* processing) {
  if (inner_) return inner_->DoFilterProcessStream(stream, processing);
  return TqpxIOTransportFile::DoFilterProcessStream(stream, processing);
}

void TqpxIOTransportFileDialog::CloseFilter() {
  // The base close runs first, then the inner transport is closed and dropped, and the dialog is
  // released.
  TqpxIOTransportFile::CloseFilter();
  if (inner_) {
    inner_->CloseFilter();
    inner_.reset();
  }
  dialog_.reset();
}

}  // namespace qpx
