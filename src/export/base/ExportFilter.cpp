/*
 * Base behaviour shared by export filters. Each filter adds itself to a process-wide,
 * mutex-guarded collection when constructed and leaves it on destruction or Unregister, and the
 * collection can be searched by extension. A run calls DoStart (which clears the results, settles
 * the file name and calls Start), writes through OpenOutput to the caller's stream or the
 * transport's, calls CloseOutput to hand the stream back and record the file, and ends with
 * DoFinish, which calls Finish and then AfterFinish. A process-wide dialog host, the creation
 * time, and the one-time registration of the run hook and property descriptions complete the file.
 */
#include "export/base/ExportFilter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <unistd.h>

#include "core/report/Report.h"
#include "export/base/ExportRun.h"
#include "meta/ClassInfo.h"
#include "platform/AsciiCase.h"

namespace qpx {

namespace {

std::string DirectoryOf(const std::string& path) {
  const auto cut = path.find_last_of('/');
  // Keeps the trailing slash: "/tmp/out.pdf" gives "/tmp/", and a bare name gives "".
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// Guards the host; ShowModal copies it under the lock and calls the copy outside, so a dialog
// never holds the lock.
std::mutex dialogMutex;
TqpxExportDialogHost& DialogHost() {
  static TqpxExportDialogHost host;
  return host;
}

}  // namespace

// ---- TqpxCustomExportFilter ----------------------------------------------------------------------

TqpxCustomExportFilter::TqpxCustomExportFilter() { TqpxExportFilterCollection::Instance().Add(this); }

TqpxCustomExportFilter::~TqpxCustomExportFilter() { TqpxExportFilterCollection::Instance().Remove(this); }

void TqpxCustomExportFilter::Unregister() {
  TqpxExportFilterCollection::Instance().Remove(this);
  noRegister_ = true;
}

void TqpxCustomExportFilter::SetFileName(const std::string& v) {
  fileName_ = v;
  if (ioTransport_) {
    ioTransport_->FileName = v;
    // Keeps the chosen transport's name and base folder in step with the filter.
    ioTransport_->BasePath = DirectoryOf(v);
  }
}

TqpxIOTransportBase& TqpxCustomExportFilter::DefaultIOTransport() {
  if (!defaultIOTransport_) {
    defaultIOTransport_ = CreateDefaultIOTransport();
    // Throws instead of returning null, so callers may rely on a reference.
    if (!defaultIOTransport_) throw Exception("SNoTransport", "no file transport is registered");
  }
  return *defaultIOTransport_;
}

TqpxIOTransportBase& TqpxCustomExportFilter::Transport() {
  return ioTransport_ ? *ioTransport_ : DefaultIOTransport();
}

std::unique_ptr<TqpxIOTransportBase> TqpxCustomExportFilter::CreateDefaultIOTransport() {
  // The file dialog transport is used only for an interactive, non-slave run with no caller
  // stream, and only if it is registered.
  if (showDialog_ && !slaveExport_ && !stream_ && HasIOTransportKind(tkFileDialog))
    return MakeIOTransport(tkFileDialog);
  return MakeIOTransport(tkFile);
}

void TqpxCustomExportFilter::BeforeStart() {
  if (slaveExport_ && fileName_.empty()) {
    namespace fs = std::filesystem;
    const fs::path temp = fs::temp_directory_path();
    std::string name;
    if (report_ && !report_->FileName.empty()) {
      // A slave export without a name writes into the temp folder under the report's name:
      // "sales.qpx" becomes "sales" plus defaultExt_.
      name = (temp / fs::path(report_->FileName).filename().replace_extension(defaultExt_)).string();
    } else {
      std::string pattern = (temp / "qpxXXXXXX").string();
      std::vector<char> buf(pattern.begin(), pattern.end());
      buf.push_back('\0');
      // mkstemps replaces the X's to make a unique name; the created file is closed and removed,
      // and only the name plus the extension is kept. If the call fails, the unfilled pattern is
      // used.
      const int fd = ::mkstemps(buf.data(), 0);
      if (fd >= 0) ::close(fd);
      name = std::string(buf.data()) + defaultExt_;
      if (fd >= 0) std::filesystem::remove(buf.data());
    }
    fileName_ = name;
    Transport().BasePath = DirectoryOf(fileName_);
  }
  // A bare name goes into DefaultPath, joined with one "/".
  if (!fileName_.empty() && fileName_.find('/') == std::string::npos && !defaultPath_.empty()) {
    // "/out" or "/out/" joined with "a.pdf" both give "/out/a.pdf".
    fileName_ = defaultPath_.back() == '/' ? defaultPath_ + fileName_ : defaultPath_ + "/" + fileName_;
  }
}

bool TqpxCustomExportFilter::DoStart() {
  startError_.clear();
  warnings_.clear();
  files_.clear();
  // BeforeStart runs before Start so that Start sees the final file name.
  BeforeStart();
  return Start();
}

void TqpxCustomExportFilter::DoFinish() {
  Finish();
  AfterFinish();
}

void TqpxCustomExportFilter::AddWarning(std::string text) {
  // At most 100 warnings are kept; later ones are dropped.
  if (warnings_.size() < 100) warnings_.push_back(std::move(text));
}

bool TqpxCustomExportFilter::FailStart(std::string reason) {
  startError_ = std::move(reason);
  return false;
}

Stream* TqpxCustomExportFilter::OpenOutput() {
  // ownOutput_ marks a stream the caller supplied, which CloseOutput leaves untouched.
  ownOutput_ = GetStream() != nullptr;
  output_ = ownOutput_ ? GetStream() : Transport().GetStream(GetFileName());
  return output_;
}

void TqpxCustomExportFilter::CloseOutput(bool failed) {
  Stream* out = output_;
  output_ = nullptr;
  if (!out || ownOutput_) return;
  if (failed) {
    // A failed run tells the transport and frees the stream without processing it or recording the
    // file.
    Transport().TransferFailed();
    Transport().FreeStream(out, GetFileName());
    return;
  }
  Transport().DoFilterProcessStream(*out, this);
  Transport().FreeStream(out, GetFileName());
  // The file is listed only if the transport reports no failure after processing.
  if (!Transport().Failed()) Files().push_back(GetFileName());
}

// ---- TqpxBaseDialogExportFilter ------------------------------------------------------------------

void RegisterExportDialogHost(TqpxExportDialogHost host) {
  std::lock_guard lock(dialogMutex);
  DialogHost() = std::move(host);
}

TqpxModalResult TqpxBaseDialogExportFilter::ShowModal() {
  // Writing to a caller's stream needs no dialog.
  if (GetStream()) return mrOk;
  TqpxExportDialogHost host;
  {
    std::lock_guard lock(dialogMutex);
    host = DialogHost();
  }
  // Without a display there is nothing to ask: the settings stand as they are.
  if (!host) return mrOk;
  return host(*this);
}

void TqpxBaseDialogExportFilter::AfterFinish() {
  // Nothing is opened when the option is off, when output went to a stream, or for a slave export.
  if (!GetOpenAfterExport() || GetStream() || GetSlaveExport()) return;
  if (HasDefaultIOTransport() || GetIOTransport()) OpenAfterExport(GetFileName(), Transport());
}

// ---- TqpxExportFilterCollection ------------------------------------------------------------------

TqpxExportFilterCollection& TqpxExportFilterCollection::Instance() {
  static TqpxExportFilterCollection list;
  return list;
}

void TqpxExportFilterCollection::Add(TqpxCustomExportFilter* filter) {
  std::lock_guard lock(mutex_);
  // Adding the same filter twice keeps one entry.
  if (std::find(items_.begin(), items_.end(), filter) == items_.end()) items_.push_back(filter);
}

void TqpxExportFilterCollection::Remove(TqpxCustomExportFilter* filter) {
  std::lock_guard lock(mutex_);
  items_.erase(std::remove(items_.begin(), items_.end(), filter), items_.end());
}

std::vector<TqpxCustomExportFilter*> TqpxExportFilterCollection::Items() const {
  std::lock_guard lock(mutex_);
  return items_;
}

int TqpxExportFilterCollection::Count() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(items_.size());
}

TqpxCustomExportFilter* TqpxExportFilterCollection::FindByExt(const std::string& ext) const {
  std::string want = ext;
  // "pdf" and ".pdf" look up the same filter; the first match in registration order wins.
  if (!want.empty() && want[0] != '.') want = "." + want;
  std::lock_guard lock(mutex_);
  for (auto* f : items_)
    if (SameText(f->GetDefaultExt(), want)) return f;
  return nullptr;
}

// ---- creation time -------------------------------------------------------------------------------

DateTime ExportCreationTime() {
  constexpr double kUnixEpochDays = 25569;  // 1970-01-01 counted from 1899-12-30
  // A set SOURCE_DATE_EPOCH replaces the clock: 86400 gives 25570, one day after the base.
  if (const char* env = std::getenv("SOURCE_DATE_EPOCH"); env && *env) {
    char* end = nullptr;
    errno = 0;
    const long long secs = std::strtoll(env, &end, 10);
    // A value that is not a plain count of seconds is ignored, as reproducible-build tools do.
    if (errno == 0 && end && *end == '\0' && secs >= 0 && secs < 253402300800LL)
      return DateTime{kUnixEpochDays + static_cast<double>(secs) / 86400.0};
  }
  // Otherwise the current system time, converted to days since the same base.
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const double secs = std::chrono::duration<double>(now).count();
  return DateTime{kUnixEpochDays + secs / 86400.0};
}

// ---- class descriptions --------------------------------------------------------------------------

void RegisterExportFilters() {
  static std::once_flag once;
  // call_once registers the run hook once per process; descriptions are skipped if the class is
  // already in the registry.
  std::call_once(once, [] {
    RegisterExportRun([](TqpxReport& report, TqpxExportFilterBase& filter) {
      auto* f = dynamic_cast<TqpxCustomExportFilter*>(&filter);
      // The hook accepts only TqpxCustomExportFilter objects and throws for any other filter.
      if (!f) throw Exception("SNotAnExportFilter", std::string(filter.ClassName()) + " is not an export filter");
      return RunExport(report, *f);
    });
    ClassRegistry& r = Registry();
    if (r.Find("TqpxCustomExportFilter")) return;
    using F = TqpxCustomExportFilter;
    auto c = r.Add<F>("TqpxCustomExportFilter", "TPersistent");
    c.Prop("ShowDialog", PropKind::Enum, &F::GetShowDialog, &F::SetShowDialog).Default(true);
    c.Prop("FileName", PropKind::String, &F::GetFileName, &F::SetFileName).Default(std::string());
    c.Prop("ExportNotPrintable", PropKind::Enum, &F::GetExportNotPrintable, &F::SetExportNotPrintable).Default(false);
    c.Prop("UseFileCache", PropKind::Enum, &F::GetUseFileCache, &F::SetUseFileCache).Default(true);
    c.Prop("DefaultPath", PropKind::String, &F::GetDefaultPath, &F::SetDefaultPath).Default(std::string());
    c.Prop("ShowProgress", PropKind::Enum, &F::GetShowProgress, &F::SetShowProgress).Default(true);
    c.Prop("OverwritePrompt", PropKind::Enum, &F::GetOverwritePrompt, &F::SetOverwritePrompt).Default(false);
    // CreationTime is exposed as a plain day count and is public with no default.
    c.PropFn("CreationTime", PropKind::Float, [](const F& f) { return f.GetCreationTime().days; },
             [](F& f, const Value& v) { f.SetCreationTime(DateTime{v.ToDouble()}); })
        .Public();
    c.Prop("DataOnly", PropKind::Enum, &F::GetDataOnly, &F::SetDataOnly).Default(false);
    c.Prop("CurPage", PropKind::Enum, &F::GetCurPage, &F::SetCurPage).Default(false);
    c.Prop("PageNumbers", PropKind::String, &F::GetPageNumbers, &F::SetPageNumbers).Default(std::string());
    c.Prop("SlaveExport", PropKind::Enum, &F::GetSlaveExport, &F::SetSlaveExport).Default(false);
    // DefaultExt and FilterDesc have getters only, so they are read-only properties.
    c.Prop("DefaultExt", PropKind::String, &F::GetDefaultExt).Public();
    c.Prop("FilterDesc", PropKind::String, &F::GetFilterDesc).Public();
    c.Prop("SuppressPageHeadersFooters", PropKind::Enum, &F::GetSuppressPageHeadersFooters,
           &F::SetSuppressPageHeadersFooters)
        .Default(false);
    c.Prop("ExportTitle", PropKind::String, &F::GetExportTitle, &F::SetExportTitle).Default(std::string());
    c.Prop("OpenAfterExport", PropKind::Enum, &F::GetOpenAfterExport, &F::SetOpenAfterExport).Default(false);
    r.Add<TqpxBaseDialogExportFilter>("TqpxBaseDialogExportFilter", "TqpxCustomExportFilter");
  });
}

}  // namespace qpx
