#include "core/report/IOTransport.h"

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>

#include "core/TemplateContainers.h"
#include "core/report/Engine.h"
#include "script/interp/Script.h"
#include "core/report/Report.h"

namespace fs = std::filesystem;

namespace qpx {

namespace {

std::mutex& KindsMutex() {
  static std::mutex m;
  return m;
}

std::map<TqpxIOTransportKind, TqpxIOTransportFactory>& Kinds() {
  static std::map<TqpxIOTransportKind, TqpxIOTransportFactory> kinds;
  return kinds;
}

std::mutex& ShellMutex() {
  static std::mutex m;
  return m;
}

TqpxShellOpenHost& ShellHost() {
  static TqpxShellOpenHost host;
  return host;
}

// Ends a transfer the way every caller must: the stream given back, the transport closed and
// detached from the report, whatever happened before.
class TransferGuard {
public:
  explicit TransferGuard(TqpxIOTransportBase& t, std::string name) : t_(t), name_(std::move(name)) {}
  ~TransferGuard() {
    if (std::uncaught_exceptions() > 0) t_.TransferFailed();
    try {
      if (stream_) t_.FreeStream(stream_, name_);
    } catch (...) {
      t_.TransferFailed();
    }
    t_.CloseFilter();
    t_.Report = nullptr;
  }
  TransferGuard(const TransferGuard&) = delete;
  TransferGuard& operator=(const TransferGuard&) = delete;
  void Take(Stream* s) { stream_ = s; }
  // Gives the stream back now, so that a failure to put the file in place is raised.
  void Free() {
    Stream* s = stream_;
    stream_ = nullptr;
    if (s) t_.FreeStream(s, name_);
  }

private:
  TqpxIOTransportBase& t_;
  std::string name_;
  Stream* stream_ = nullptr;
};

// The one place where prepared reports meet the gzip layer.

}  // namespace

void RegisterIOTransportKind(TqpxIOTransportKind kind, TqpxIOTransportFactory factory) {
  std::lock_guard lock(KindsMutex());
  if (factory)
    Kinds()[kind] = std::move(factory);
  else
    Kinds().erase(kind);
}

bool HasIOTransportKind(TqpxIOTransportKind kind) {
  std::lock_guard lock(KindsMutex());
  return Kinds().count(kind) != 0;
}

std::unique_ptr<TqpxIOTransportBase> MakeIOTransport(TqpxIOTransportKind kind) {
  TqpxIOTransportFactory f;
  {
    std::lock_guard lock(KindsMutex());
    auto it = Kinds().find(kind);
    if (it == Kinds().end()) return nullptr;
    f = it->second;
  }
  return f();
}

void TqpxLoadFromCommand::Run(TqpxReport& report) {
  if (Transport) report.LoadFromFilter(*Transport, FileName);
}

// ---- prepared reports ---------------------------------------------------------------------------

namespace {

// One transfer of a prepared report through a transport: the stream is handed to the transport's
// own processing first, else to `body`; the guard closes the transfer on every path.
bool PreparedTransfer(TqpxCustomPreviewPages& pages, TqpxIOTransportBase& transport, const std::string& fileName,
                      TqpxFilterAccess access, const std::function<void(Stream&)>& body) {
  transport.FilterAccess = access;
  if (!fileName.empty()) transport.FileName = fileName;
  transport.Report = pages.Report();
  TransferGuard guard(transport, fileName);
  if (!transport.OpenFilter()) return false;
  Stream* s = transport.GetStream(fileName);
  guard.Take(s);
  if (!transport.DoFilterProcessStream(*s, &pages)) body(*s);
  guard.Free();
  return true;
}

}  // namespace

// The store adds and takes off the gzip layer itself, under its own limits.
bool SavePreviewPagesToFilter(TqpxCustomPreviewPages& pages, TqpxIOTransportBase& transport,
                              const std::string& fileName) {
  return PreparedTransfer(pages, transport, fileName, faWrite, [&](Stream& s) { pages.SaveToStream(s); });
}

bool LoadPreviewPagesFromFilter(TqpxCustomPreviewPages& pages, TqpxIOTransportBase& transport,
                                const std::string& fileName) {
  return PreparedTransfer(pages, transport, fileName, faRead, [&](Stream& s) { pages.LoadFromStream(s); });
}

// ---- open after export ----------------------------------------------------------------------------

void RegisterShellOpenHost(TqpxShellOpenHost host) {
  std::lock_guard lock(ShellMutex());
  ShellHost() = std::move(host);
}

TqpxShellOpenHost ShellOpenHost() {
  std::lock_guard lock(ShellMutex());
  return ShellHost();
}

bool OpenAfterExport(const std::string& fileName, const TqpxIOTransportBase& transport) {
  if (fileName.empty()) return false;
  std::error_code ec;
  fs::path target(fileName);
  if (!fs::exists(target, ec)) {
    // A format that split its output into numbered parts: open the first one.
    target = target.parent_path() / (target.stem().string() + ".1" + target.extension().string());
  }
  auto same = [&](const std::string& written) {
    std::error_code e;
    return fs::path(written) == target || fs::equivalent(written, target, e);
  };
  bool wrote = false;
  for (const auto& w : transport.WrittenFiles())
    if (same(w)) wrote = true;
  if (!wrote) return false;
  TqpxShellOpenHost host = ShellOpenHost();
  if (!host) return false;
  return host(target.string());
}

// ---- the report's loads and saves through transports -------------------------------------------

bool TqpxReport::IsReportActionRunning() const noexcept {
  if (preparing_) return true;
  if (engine_ && engine_->Running()) return true;
  return reportScript_ && reportScript_->Script().IsRunning;
}

bool TqpxReport::LoadFromFilter(TqpxIOTransportBase& filter, const std::string& fileName) {
  if (IsReportActionRunning()) {
    commands_.AddCommand(std::make_shared<TqpxLoadFromCommand>(filter.CloneTransport(), fileName));
    return false;
  }
  return ProcessIOTransport(filter, fileName, faRead);
}

bool TqpxReport::SaveToFilter(TqpxIOTransportBase& filter, const std::string& fileName) {
  return ProcessIOTransport(filter, fileName, faWrite);
}

bool TqpxReport::ProcessIOTransport(TqpxIOTransportBase& filter, const std::string& fileName,
                                    TqpxFilterAccess access) {
  filter.FilterAccess = access;
  if (!fileName.empty())
    filter.FileName = fileName;
  else if (filter.FileName.empty())
    filter.FileName = fs::path(FileName).filename().string();
  filter.Report = this;
  if (access == faRead) streamLoaded_ = false;

  bool ok = false;
  try {
    TransferGuard guard(filter, fileName);
    if (!filter.OpenFilter()) return false;
    Stream* s = filter.GetStream(fileName);
    guard.Take(s);
    if (!filter.FileName.empty()) {
      if (access == faWrite && !parentReport_.empty() && !OnLoadTemplate) {
        // A relative parent that the program's folder does not hold is found from the new place.
        std::error_code ec;
        fs::path parent(parentReport_);
        fs::path newFolder = fs::absolute(filter.FileName, ec).parent_path();
        if (parent.is_relative() && !fs::exists(fs::path(GetApplicationFolder()) / parent, ec) &&
            !fs::exists(newFolder / parent, ec)) {
          fs::path resolved = fs::path(ResolveParentPath(parentReport_));
          if (fs::exists(resolved, ec)) {
            fs::path rel = fs::relative(fs::absolute(resolved, ec), newFolder, ec);
            if (!ec && !rel.empty()) parentReport_ = rel.generic_string();
          }
        }
      }
      FileName = filter.FileName;
    }
    if (filter.DoFilterProcessStream(*s, this)) {
      ok = true;
    } else if (access == faRead) {
      LoadFromStream(*s);
      ok = streamLoaded_;
    } else {
      SaveToStream(*s, true, false, false);
      ok = true;
    }
    if (!ok) filter.TransferFailed();
    guard.Free();
  } catch (const EReportError&) {
    throw;
  } catch (const std::exception& e) {
    // A load reports into Errors; a failed save is never taken for a success.
    if (access == faWrite) throw;
    AddError(e.what());
    ReportErrors();
    return false;
  }
  return ok;
}

}  // namespace qpx
