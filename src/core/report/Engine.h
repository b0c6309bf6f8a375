#pragma once
// The band engine as the rest of the system sees it. The engine itself lives in a higher layer
// (it needs the prepared-pages store, stretching and totals); the report knows it only through
// TqpxCustomEngine and makes its engine through the factory that layer registers at start-up.
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "meta/Object.h"
#include "meta/Value.h"

namespace qpx {

class TqpxBand;
class TqpxComponent;
class TqpxCustomPreviewPages;
class TqpxDialogPage;
class TqpxReport;
class TqpxReportComponent;

class TqpxCustomEngine : public Object {
public:
  explicit TqpxCustomEngine(TqpxReport* report) : FReport(report) {}
  ~TqpxCustomEngine() override = default;
  std::string_view ClassName() const override { return "TqpxCustomEngine"; }

  // ---- the run ----
  // Builds the prepared pages (of `page` only, when given); false when the template has errors or
  // a dialog was cancelled.
  virtual bool Run(bool runDialogs, bool clearLast, TqpxComponent* page) = 0;
  virtual bool Initialize() = 0;
  virtual void Finalize() = 0;

  // ---- bands ----
  // Shows a band with its child chain; returns the band when its child fills rows later.
  virtual TqpxBand* ShowBand(TqpxBand* band) = 0;
  // Shows the current page's band of that class.
  virtual void ShowBandOfClass(std::string_view className) = 0;
  virtual void ShowBandByName(const std::string& bandName) = 0;
  virtual void Stretch(TqpxReportComponent* container) = 0;
  virtual void UnStretch(TqpxReportComponent* container) = 0;
  virtual void PrepareShiftTree(TqpxReportComponent* container) = 0;

  // ---- pages and columns ----
  virtual void NewPage() = 0;
  virtual void NewColumn() = 0;
  virtual void EndPage() = 0;
  virtual void BreakAllKeep() = 0;
  virtual long double HeaderHeight(bool addReprintOnNewPage = true) = 0;
  virtual long double FooterHeight() = 0;
  virtual long double FreeSpace() = 0;
  virtual long double GetPageHeight() = 0;

  // ---- totals, anchors, post-processing ----
  virtual Value GetAggregateValue(const std::string& name, const std::string& expression, TqpxBand* band,
                                  int flags) = 0;
  virtual void AddAnchor(const std::string& text) = 0;
  virtual int GetAnchorPage(const std::string& text) = 0;
  virtual Object* GetPostProcessor() = 0;
  virtual void ProcessObject(TqpxReportComponent* obj) = 0;
  // Sets the report's terminated flag.
  virtual void StopReport();

  // ---- state the report, the preview and the exports read ----
  int GetCurColumn() const noexcept { return FCurColumn; }
  int GetCurVColumn() const noexcept { return FCurVColumn; }
  bool GetFinalPass() const noexcept { return FFinalPass; }
  long double GetPageHeightField() const noexcept { return FPageHeight; }
  long double GetPageWidth() const noexcept { return FPageWidth; }
  bool Running() const noexcept { return FRunning.load(std::memory_order_acquire); }
  int GetTotalPages() const noexcept { return FTotalPages; }
  long double GetCurX() const noexcept { return FCurX; }
  long double GetCurY() const noexcept { return FCurY; }
  TqpxReport* Report() const noexcept { return FReport; }

  // What the last run noticed without failing (capped, each text once): the engine's own notes and
  // those of objects filled during the run, such as a barcode whose text cannot be encoded.
  const std::vector<std::string>& Warnings() const noexcept { return warnings_; }
  void AddWarning(const std::string& text) {
    if (warnings_.size() < kMaxWarnings && std::find(warnings_.begin(), warnings_.end(), text) == warnings_.end())
      warnings_.push_back(text);
  }
  static constexpr std::size_t kMaxWarnings = 100;

  // Replaces the modal showing of a dialog page; `accepted` says whether the dialog was OK.
  std::function<void(TqpxDialogPage& page, bool& accepted)> FOnRunDialog;

  int FCurColumn = 1;       // page column, from 1
  int FCurVColumn = 0;      // vertical-band column, from 0
  int FCurLine = 0, FCurLineThrough = 0;
  bool FFinalPass = true;
  std::vector<Object*> FNotifyList;  // told about every data row shown
  long double FPageHeight = 0, FPageWidth = 0;
  TqpxCustomPreviewPages* FPreviewPages = nullptr;
  TqpxReport* FReport;
  std::atomic<bool> FRunning{false};  // read by other threads (a preview asking whether a run is on)
  double FStartDate = 0, FStartTime = 0;  // days since 1899-12-30
  int FTotalPages = 0;                    // of the first pass; 0 during it
  bool FSecondScriptCall = false;
  int FCurTableRow = 0, FCurTableColumn = 0;
  long double FCurX = 0, FCurY = 0;

protected:
  void ClearWarnings() { warnings_.clear(); }

private:
  std::vector<std::string> warnings_;
};

// Makes the engine of every report; registered once at start-up by the engine's layer.
using TqpxEngineFactory = std::function<std::unique_ptr<TqpxCustomEngine>(TqpxReport&)>;
void RegisterEngineFactory(TqpxEngineFactory factory);
bool HasEngineFactory();
std::unique_ptr<TqpxCustomEngine> MakeEngine(TqpxReport& report);

// The windows and devices a report reaches from above: registered by the GUI and print layers.
// Without one, the report's entry point says the feature is not available in this build.
using TqpxPreviewWindowHost = std::function<void(TqpxReport& report)>;
using TqpxDesignerHost = std::function<void(TqpxReport& report, bool modal, bool mdiChild)>;
using TqpxPrintHost = std::function<bool(TqpxReport& report)>;
void RegisterPreviewWindowHost(TqpxPreviewWindowHost host);
void RegisterDesignerHost(TqpxDesignerHost host);
void RegisterPrintHost(TqpxPrintHost host);
TqpxPreviewWindowHost PreviewWindowHost();
TqpxDesignerHost DesignerHost();
TqpxPrintHost PrintHost();

// "Report building is not available in this build (WHAT)": the one text of every missing layer.
std::string NotAvailableText(const std::string& what);
[[noreturn]] void ThrowNotAvailable(const std::string& what);

}  // namespace qpx
