#pragma once
// The export filter contract every output format follows, and the list of live filters.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/report/ExportFilter.h"
#include "core/report/IOTransport.h"
#include "meta/Value.h"
#include "platform/Stream.h"

namespace qpx {

class TqpxComponent;
class TqpxCustomPreviewPages;
class TqpxReport;
class TqpxReportPage;

enum TqpxModalResult { mrNone, mrOk, mrCancel };

class TqpxCustomExportFilter : public TqpxExportFilterBase {
public:
  // Listed in the global filter list while it lives.
  TqpxCustomExportFilter();
  ~TqpxCustomExportFilter() override;
  TqpxCustomExportFilter(const TqpxCustomExportFilter&) = delete;
  TqpxCustomExportFilter& operator=(const TqpxCustomExportFilter&) = delete;
  std::string_view ClassName() const override { return "TqpxCustomExportFilter"; }

  // A filter that other components make for themselves: never listed.
  template <class T>
  static std::unique_ptr<T> CreateNoRegister() {
    auto f = std::make_unique<T>();
    f->Unregister();
    return f;
  }

  std::string Name;
  Object* Owner = nullptr;

  // ---- properties ----
  bool GetShowDialog() const noexcept { return showDialog_; }
  void SetShowDialog(bool v) { showDialog_ = v; }
  const std::string& GetFileName() const noexcept { return fileName_; }
  // Also the attached transport's file name and base path.
  void SetFileName(const std::string& v);
  Stream* GetStream() const noexcept { return stream_; }
  void SetStream(Stream* s) { stream_ = s; }
  bool GetExportNotPrintable() const noexcept { return exportNotPrintable_; }
  void SetExportNotPrintable(bool v) { exportNotPrintable_ = v; }
  bool GetUseFileCache() const noexcept { return useFileCache_; }
  void SetUseFileCache(bool v) { useFileCache_ = v; }
  const std::string& GetDefaultPath() const noexcept { return defaultPath_; }
  void SetDefaultPath(const std::string& v) { defaultPath_ = v; }
  bool GetShowProgress() const noexcept { return showProgress_; }
  void SetShowProgress(bool v) { showProgress_ = v; }
  bool GetOverwritePrompt() const noexcept { return overwritePrompt_; }
  void SetOverwritePrompt(bool v) { overwritePrompt_ = v; }
  DateTime GetCreationTime() const noexcept { return creationTime_; }
  void SetCreationTime(DateTime t) { creationTime_ = t; }
  bool GetDataOnly() const noexcept { return dataOnly_; }
  void SetDataOnly(bool v) { dataOnly_ = v; }
  bool GetCurPage() const noexcept { return curPage_; }
  void SetCurPage(bool v) { curPage_ = v; }
  const std::string& GetPageNumbers() const noexcept { return pageNumbers_; }
  void SetPageNumbers(const std::string& v) { pageNumbers_ = v; }
  TqpxReport* GetReport() const noexcept { return report_; }
  void SetReport(TqpxReport* r) { report_ = r; }
  // The prepared pages the run exports (outline and anchors live there).
  TqpxCustomPreviewPages* GetPreviewPages() const noexcept { return previewPages_; }
  void SetPreviewPages(TqpxCustomPreviewPages* p) { previewPages_ = p; }
  bool GetSlaveExport() const noexcept { return slaveExport_; }
  void SetSlaveExport(bool v) { slaveExport_ = v; }
  const std::string& GetDefaultExt() const noexcept { return defaultExt_; }
  void SetDefaultExt(const std::string& v) { defaultExt_ = v; }
  const std::string& GetFilterDesc() const noexcept { return filterDesc_; }
  void SetFilterDesc(const std::string& v) { filterDesc_ = v; }
  bool GetSuppressPageHeadersFooters() const noexcept { return suppressPageHeadersFooters_; }
  void SetSuppressPageHeadersFooters(bool v) { suppressPageHeadersFooters_ = v; }
  const std::string& GetExportTitle() const noexcept { return exportTitle_; }
  void SetExportTitle(const std::string& v) { exportTitle_ = v; }
  bool GetOpenAfterExport() const noexcept { return openAfterExport_; }
  void SetOpenAfterExport(bool v) { openAfterExport_ = v; }
  std::vector<std::string>& Files() noexcept { return files_; }

  TqpxIOTransportBase* GetIOTransport() const noexcept { return ioTransport_; }
  void SetIOTransport(TqpxIOTransportBase* t) { ioTransport_ = t; }
  // Made on first use by CreateDefaultIOTransport and owned by the filter.
  TqpxIOTransportBase& DefaultIOTransport();
  bool HasDefaultIOTransport() const noexcept { return defaultIOTransport_ != nullptr; }
  void DiscardDefaultIOTransport() noexcept { defaultIOTransport_.reset(); }
  // IOTransport, else the default one.
  TqpxIOTransportBase& Transport();

  std::function<void(TqpxCustomExportFilter&)> OnBeforeExport, OnBeginExport;

  // ---- virtual operations, in slot order ----
  virtual void Finish() {}
  virtual void AfterFinish() {}
  // Prepares the file name.
  virtual void BeforeStart();
  // Opens the output; false cancels. A filter that cannot open its output says why with FailStart.
  virtual bool Start() { return true; }
  virtual std::string GetDescription() const { return {}; }
  virtual TqpxModalResult ShowModal() { return mrOk; }
  virtual std::unique_ptr<TqpxIOTransportBase> CreateDefaultIOTransport();
  virtual void ExportObject(TqpxComponent* obj) = 0;
  virtual void FinishPage(TqpxReportPage* /*page*/, int /*index*/) {}
  virtual void StartPage(TqpxReportPage* /*page*/, int /*index*/) {}
  virtual void BeginClip(TqpxComponent* /*obj*/) {}
  virtual void EndClip() {}
  virtual bool IsProcessInternal() const { return true; }
  // A filter whose Start does the whole job itself and returns false so no page loop follows
  // (the mail export); its StartError then says whether the job failed.
  virtual bool StartDoesAllWork() const { return false; }

  bool DoStart();
  void DoFinish();

  // Why the last Start failed (empty when it did not say).
  const std::string& StartError() const noexcept { return startError_; }
  void ClearStartError() { startError_.clear(); }
  bool NoRegister() const noexcept { return noRegister_; }
  // Problems of the last run that did not stop it (skipped objects, pictures left out), capped.
  const std::vector<std::string>& Warnings() const noexcept { return warnings_; }
  void ClearWarnings() { warnings_.clear(); }
  void AddWarning(std::string text);

protected:
  // Records the reason and returns false, for `return FailStart(...)` in Start.
  bool FailStart(std::string reason);

  // The run's output: the stream given to the filter, else the one the transport opens for the
  // file name (null when it cannot).
  Stream* OpenOutput();
  Stream* Output() const noexcept { return output_; }
  bool OwnsOutput() const noexcept { return ownOutput_; }
  // Ends the output. Failed: the transport discards it; else the stream goes through the
  // transport's filter and the file is listed. A stream given to the filter is only let go.
  void CloseOutput(bool failed);

private:
  void Unregister();

  Stream* output_ = nullptr;
  bool ownOutput_ = false;

  bool showDialog_ = true;
  std::string fileName_;
  Stream* stream_ = nullptr;
  bool exportNotPrintable_ = false;
  bool useFileCache_ = true;
  std::string defaultPath_;
  bool showProgress_ = true;
  bool overwritePrompt_ = false;
  DateTime creationTime_{0};
  bool dataOnly_ = false;
  bool curPage_ = false;
  std::string pageNumbers_;
  TqpxReport* report_ = nullptr;
  TqpxCustomPreviewPages* previewPages_ = nullptr;
  bool slaveExport_ = false;
  std::string defaultExt_;
  std::string filterDesc_;
  bool suppressPageHeadersFooters_ = false;
  std::string exportTitle_;
  bool openAfterExport_ = false;
  std::vector<std::string> files_;
  TqpxIOTransportBase* ioTransport_ = nullptr;
  std::unique_ptr<TqpxIOTransportBase> defaultIOTransport_;
  std::string startError_;
  std::vector<std::string> warnings_;
  bool noRegister_ = false;
};

// The settings dialog of a filter; without a display (or without a registered host) it answers
// "OK" and changes nothing.
class TqpxBaseDialogExportFilter;
using TqpxExportDialogHost = std::function<TqpxModalResult(TqpxBaseDialogExportFilter&)>;
void RegisterExportDialogHost(TqpxExportDialogHost host);

class TqpxBaseDialogExportFilter : public TqpxCustomExportFilter {
public:
  std::string_view ClassName() const override { return "TqpxBaseDialogExportFilter"; }
  // The settings dialog class of the format.
  virtual std::string ExportDialogClass() const { return "TqpxExportDialog"; }
  TqpxModalResult ShowModal() override;
  // Opens the produced file when OpenAfterExport is on and no stream was given.
  void AfterFinish() override;
};

// The filters alive now, in creation order (one entry per instance).
class TqpxExportFilterCollection {
public:
  static TqpxExportFilterCollection& Instance();
  void Add(TqpxCustomExportFilter* filter);
  void Remove(TqpxCustomExportFilter* filter);
  std::vector<TqpxCustomExportFilter*> Items() const;
  int Count() const;
  // The first listed filter whose DefaultExt matches `ext` (with or without the point, any case).
  TqpxCustomExportFilter* FindByExt(const std::string& ext) const;

private:
  mutable std::mutex mutex_;
  std::vector<TqpxCustomExportFilter*> items_;
};

// The moment SOURCE_DATE_EPOCH names, or now; as days since 1899-12-30 in UTC.
DateTime ExportCreationTime();

// Registers the filter classes with the class descriptions and the export run with the report;
// safe to call more than once.
void RegisterExportFilters();

}  // namespace qpx
