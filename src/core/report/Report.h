#pragma once
// The report: root of a template's object tree and the object through which a host uses the system.
// Around its pages it keeps the datasets it may use, its variables, styles, script text, the four
// option groups and the errors of the last operation; it reads and writes templates (plain,
// compressed, encrypted) and is the entry point for preparing, showing and designing.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Component.h"
#include "core/data/Variables.h"
#include "core/report/DelayedCommands.h"
#include "core/report/ExportFilter.h"
#include "core/report/IOTransport.h"
#include "core/report/PreviewPages.h"
#include "core/report/ReportDataSets.h"
#include "core/report/ReportOptions.h"
#include "core/report/Styles.h"
#include "core/script/ReportScript.h"
#include "meta/Strings.h"
#include "platform/FileAccess.h"
#include "text/DrawText.h"

namespace qpx {

class TqpxCustomEngine;
class TqpxDataSet;
class TqpxXMLSerializer;
class SettingsStore;

// How InheritFromTemplate resolves an object whose name the template already has: ask the user,
// delete the report's object, or give it a new unique name.
enum TqpxInheritMode { imDefault, imDelete, imRename };

// A reader of an older template format. Given the stream before it is read as a template, it
// returns true when it recognised and read it into the report; false leaves the stream as it was.
using TqpxLegacyTemplateLoader = std::function<bool(TqpxReport&, Stream&)>;
// One loader per process (an empty function removes it).
void RegisterLegacyTemplateLoader(TqpxLegacyTemplateLoader loader);

// The machine-wide settings file that connection names are looked up in before the user's own
// ("/etc/xdg/quillpress/quillworks.ini" unless set).
void SetMachineSettingsFile(const std::string& path);
std::string MachineSettingsFile();

// The text of every failed operation of a report whose NewSilentMode is simReThrow.
class EReportError : public Exception {
public:
  using Exception::Exception;
};

class TqpxReport : public TqpxReportComponent, public TqpxTemplateHost {
public:
  static constexpr const char* kVersion = "2021.0.6";
  // Parent templates nest at most this deep.
  static constexpr int kMaxInheritanceDepth = 16;

  TqpxReport();
  ~TqpxReport() override;
  std::string_view ClassName() const override { return "TqpxReport"; }
  TqpxReport* AsReport() noexcept override { return this; }
  TqpxTemplateHost* AsTemplateHost() noexcept override { return this; }

  // ---- parts ----
  TqpxEngineOptions& EngineOptions() noexcept { return engineOptions_; }
  TqpxPreviewOptions& PreviewOptions() noexcept { return previewOptions_; }
  TqpxPrintOptions& PrintOptions() noexcept { return printOptions_; }
  TqpxReportOptions& ReportOptions() noexcept { return reportOptions_; }
  const TqpxEngineOptions& EngineOptions() const noexcept { return engineOptions_; }
  const TqpxPreviewOptions& PreviewOptions() const noexcept { return previewOptions_; }
  const TqpxPrintOptions& PrintOptions() const noexcept { return printOptions_; }
  const TqpxReportOptions& ReportOptions() const noexcept { return reportOptions_; }
  TqpxReportDataSets& DataSets() noexcept { return dataSets_; }
  TqpxReportDataSets& EnabledDataSets() noexcept { return enabledDataSets_; }
  TqpxVariables& Variables() noexcept { return variables_; }
  TqpxStyles& Styles() noexcept { return styles_; }
  TStrings& ScriptText() noexcept { return scriptText_; }
  const TStrings& ScriptText() const noexcept { return scriptText_; }
  TqpxDelayedCommandManager& CommandManager() noexcept { return commands_; }

  // ---- error list: sorted, duplicates ignored ----
  const std::vector<std::string>& Errors() const noexcept { return errors_; }
  void AddError(const std::string& text);
  void ClearErrors() noexcept { errors_.clear(); }
  // Delivers "The following error(s) have occured:", a line break and the error lines as
  // NewSilentMode says: a message box, nothing, or an EReportError.
  void ReportErrors();

  // ---- simple properties ----
  std::string CurObject;  // the object whose expression is evaluated (prefixes error messages)
  bool DotMatrixReport = false;
  std::string FileName;
  std::string IniFile = "\\Software\\Quillworks";
  bool Modified = false;
  bool OldStyleProgress = false;
  bool ShowProgress = true;
  bool StoreInDFM = true;
  // Atomic: another thread may set it to stop a running preparation (the script looks at it
  // between statements).
  std::atomic<bool> Terminated{false};
  // Setting it true also stops the running script before its next statement.
  void SetTerminated(bool value);
  // Host settings for the template's scripts, not stored in templates: the time one preparation's
  // scripts may run, in seconds (0: no limit), and what they may touch on disk (unset: the
  // process's policy, as `qpx --sandbox` sets it).
  double ScriptTimeLimit = DefaultScriptTimeLimit;
  std::shared_ptr<const FileAccessPolicy> ScriptFileAccess;
  // What ScriptTimeLimit starts as (`qpx --script-timeout`); set at start-up only.
  static inline double DefaultScriptTimeLimit = 0;
  // The policy in force, with the template's own folder when the policy names none.
  FileAccessPolicy ScriptAccessPolicy() const;
  bool Reloading = false;
  std::string ScriptLanguage = "PascalScript";
  const std::string& GetVersion() const noexcept { return version_; }
  void SetVersion(const std::string&) {}  // always the engine's version
  const std::vector<std::string>& SysVariables() const noexcept { return sysVariables_; }
  // Script procedures the engine runs.
  std::string OnRunDialogs, OnStartReport, OnStopReport, OnReportPrint;

  // The report's main dataset (single-band reports).
  TqpxDataSet* GetDataSet() const;
  void SetDataSet(TqpxDataSet* ds);
  std::string GetDataSetName() const;
  void SetDataSetName(const std::string& name);

  // ---- host events ----
  std::function<void(TqpxReport&)> OnBeginDoc, OnAfterScriptCompile, OnEndDoc;
  std::function<void(const std::string& name, Value& value)> OnGetValue;
  std::function<void(TqpxReport&, const std::string& name, Value& value)> OnNewGetValue;
  // Loads a parent template into the report instead of reading it from a file.
  std::function<void(TqpxReport&, const std::string& templateName)> OnLoadTemplate;
  std::function<void(TqpxXMLItem&)> OnGetCustomData, OnSaveCustomData;
  // Database connections of the template: before one connects (the host may connect it itself and
  // say so), after it disconnected, when its connection string is edited (the answer is the new
  // string), and for every connection string a ConnectionName stands for.
  std::function<void(Object* connection, bool& connected)> OnBeforeConnect;
  std::function<void(Object* connection)> OnAfterDisconnect;
  std::function<std::string(const std::string& connectionString)> OnEditConnection;
  std::function<void(const std::string& connectionString)> OnSetConnection;
  // Interactive preview: clicks on objects (`modified` says the object changed), the pointer
  // entering, leaving and moving over objects, a button released over one.
  std::function<void(TqpxComponent* obj, TqpxMouseButton button, TqpxShiftState shift, bool& modified)>
      OnClickObject, OnDblClickObject;
  std::function<void(TqpxComponent* obj)> OnMouseEnter, OnMouseLeave, OnMouseOverObject;
  std::function<void(TqpxComponent* obj, long double x, long double y, TqpxMouseButton button,
                     TqpxShiftState shift, bool& modified)>
      OnMouseUp;

  // Around the printing of every object, before its script events (the band engine calls
  // DoBeforePrint / DoAfterPrint). They hide the report's own script-event names of the same
  // spelling, which stay reachable as TqpxReportComponent::OnBeforePrint / OnAfterPrint.
  std::function<void(TqpxReportComponent* obj)> OnBeforePrint, OnAfterPrint;
  // Progress of preparing (0), exporting (1) and printing (2).
  std::function<void(TqpxReport&, int progressType)> OnProgressStart, OnProgressStop;
  std::function<void(TqpxReport&, int progressType, int progress)> OnProgress;

  // ---- script procedures ----
  // While a report is being built (or always, with `runAlways`), calls the script procedure
  // `procName` with `obj` as its one argument. An unknown procedure or a failing one raises.
  void DoNotifyEvent(Object* obj, const std::string& procName, bool runAlways = false);
  // The same with an argument list; the values of `var` parameters come back in `args`.
  void DoParamEvent(const std::string& procName, std::vector<Value>& args, bool runAlways = false);
  // The host's OnBeforePrint / OnAfterPrint, then the object's own script event.
  void DoBeforePrint(TqpxReportComponent* obj);
  void DoAfterPrint(TqpxReportComponent* obj);

  // Progress of a long operation: the host's events. No progress window exists without a display,
  // so `Terminated` is set only by the host (or a script).
  void InternalOnProgressStart(int progressType);
  void InternalOnProgress(int progressType, int progress);
  void InternalOnProgressStop(int progressType);

  // The folder of the running program, with a trailing separator.
  static std::string GetApplicationFolder();

  // ---- settings and connections ----
  // The settings store IniFile names: the per-user settings file and section for a "\Software\..."
  // path, otherwise that INI file.
  std::unique_ptr<SettingsStore> GetIniFile() const;
  // Looks a connection name up under "Connections" (then "ConnectionsFIB") of the maker's
  // settings, machine-wide first, then the user's, and hands every string found to OnSetConnection.
  void ApplyConnectionName(const std::string& name);

  // ---- interactive preview ----
  // A click on an object: the object's own reaction, its OnPreviewClick / OnPreviewDblClick script
  // event (button, shift, var modified), then OnClickObject / OnDblClickObject.
  void DoPreviewClick(TqpxComponent* obj, TqpxMouseButton button, TqpxShiftState shift, bool& modified,
                      bool isDouble);
  // The report's own handlers as a component stay reachable beside the routing ones below.
  using TqpxComponent::DoMouseEnter;
  using TqpxComponent::DoMouseLeave;
  using TqpxComponent::DoMouseUp;
  // The pointer entered / left an object: routed to it, the host event, then its script event
  // (Sender, var Refresh).
  void DoMouseEnter(TqpxComponent* obj, TqpxComponent* previous, TqpxInteractiveEventsParams& params);
  void DoMouseLeave(TqpxComponent* obj, long double x, long double y, TqpxComponent* next,
                    TqpxInteractiveEventsParams& params);
  // A button released over an object: routed to it, the host event, then its OnMouseUp script
  // event (Sender, X, Y, Button, Shift, var Modified).
  void DoMouseUp(TqpxComponent* obj, long double x, long double y, TqpxMouseButton button, TqpxShiftState shift,
                 TqpxInteractiveEventsParams& params);
  // Runs an object's script event (the procedure its property names) with `args` after Sender;
  // `var` arguments come back. Without a handler nothing happens; a failing handler goes to Errors.
  bool FireObjectEvent(TqpxComponent* obj, const std::string& eventName, std::vector<Value>& args);

  // ---- prepared pages ----
  TqpxPreviewPagesList& PreviewPagesList() noexcept { return *previewPagesList_; }
  TqpxCustomPreviewPages& PreviewPages() { return previewPagesList_->Current(); }
  TqpxCustomPreviewPages& MainPreviewPages() { return previewPagesList_->Main(); }
  // Called by the list when another store becomes current: the script sees it as "PreviewPages".
  void PreviewPagesSelected(TqpxCustomPreviewPages& pages);

  // ---- loading and saving ----
  // Clears the report and reads the file. Returns true when the file exists and was read without
  // an error; a missing file with `raiseIfMissing` throws StreamError.
  bool LoadFromFile(const std::string& fileName, bool raiseIfMissing = false);
  // Reads a template (compressed and encrypted layers removed). On failure the report is cleared
  // and the reason is in Errors.
  void LoadFromStream(Stream& stream) override;
  // The last load read its stream without an error (and passed the password check).
  bool StreamLoaded() const noexcept { return streamLoaded_; }
  // Writes through a temporary file beside the target, which replaces it when complete.
  void SaveToFile(const std::string& fileName);
  // Through a transport (the registered file transport for the two above): a load is delayed
  // while the report is busy; false when the transport was cancelled or the load failed. A failed
  // save raises its error after the transport was closed.
  bool LoadFromFilter(TqpxIOTransportBase& filter, const std::string& fileName);
  bool SaveToFilter(TqpxIOTransportBase& filter, const std::string& fileName);
  bool ProcessIOTransport(TqpxIOTransportBase& filter, const std::string& fileName, TqpxFilterAccess access);
  // Adds the compressed and encrypted layers as the report options ask.
  void SaveToStream(Stream& stream, bool saveChildren = true, bool saveDefaultValues = false,
                    bool streaming = false) override;
  // Loading keeps the host's own options (IniFile, progress, the preview window, where and how a
  // report runs); a tool that rewrites templates puts the values the last loaded template carried
  // back with this before saving, so that nothing of the template is lost.
  void ApplyTemplateHostOptions();
  // Whether saving encrypts a template that has a password (on by default).
  bool UseEncryption = true;

  void Clear() override;

  // ---- building (the band engine and the script attach here) ----
  // The report's band engine, made on first use by the registered factory (throws "not
  // available" without one).
  TqpxCustomEngine& Engine();
  bool HasEngine() const noexcept { return engine_ != nullptr; }
  // Preparing, or the engine or the script running.
  bool IsReportActionRunning() const noexcept;
  bool Preparing() const noexcept { return preparing_; }
  // Returns true when pages were produced without errors; queued when busy.
  bool PrepareReport(bool clearLast = true);
  bool PreparePage(TqpxComponent* page);
  void ShowReport(bool clearLast = true);
  void ShowPreparedReport();
  void DesignReport(bool modal = true, bool mdiChild = false);
  bool Print();
  void RefreshActivePreviewedReport();
  void RunDelayedCommands() { commands_.RunAll(*this); }
  // Exports the current prepared pages through `filter`; true when the export ran.
  bool Export(TqpxExportFilterBase& filter);
  // Evaluates an expression on behalf of an object. Plain names (dataset fields, host values,
  // variables) are resolved here; other expressions need the script engine.
  Value Calc(const std::string& expression, TqsScript* program = nullptr);
  // The fast path of Calc: a dataset field, a host value, a report or process-wide variable.
  bool LookupValue(const std::string& name, Value& value);
  // The script program, expression cache and report functions.
  TqpxReportScript& ReportScript() noexcept { return *reportScript_; }
  // The report's own text layout object (text objects reach it through GetDrawTextObject).
  TqpxDrawText& DrawTextObject() noexcept { return drawText_; }
  // Host functions for expressions and scripts; calls reach ReportScript().OnUserFunction.
  void AddFunction(const std::string& declaration, const std::string& category = "ctOther",
                   const std::string& description = "") {
    reportScript_->AddFunction(declaration, category, description);
  }

  // ---- datasets ----
  // By user name: the process-wide list when UseGlobalDataSetList is on (datasets of other reports
  // skipped), otherwise the report's own lists.
  TqpxDataSet* FindDataSet(TqpxDataSet* current, const std::string& name);
  TqpxDataSet* GetDataset(const std::string& alias);
  // Splits `Customers."Company"` into the dataset and the field name.
  bool GetDatasetAndField(const std::string& complexName, TqpxDataSet*& ds, std::string& field);
  void GetDataSetList(std::vector<std::string>& list, bool onlyDB = false);
  void GetActiveDataSetList(std::vector<std::string>& list);
  std::string GetAlias(const TqpxDataSet* ds);
  TqpxComponent* FindObject(std::string_view name) override;
  // Every descendant (a snapshot).
  std::vector<TqpxComponent*> AllObjectsList();

  // ---- report inheritance ----
  const std::string& GetParentReport() const noexcept { return parentReport_; }
  // Loads the parent template into this report and keeps a copy of it as the ancestor, so that
  // only differences are written. Refuses a cycle of parent templates and a chain deeper than
  // kMaxInheritanceDepth.
  void SetParentReport(const std::string& value);
  TqpxReport* ParentReportObject() const noexcept { return parentReportObject_.get(); }
  // Makes the report a child of the template: the template is loaded as its parent, and the
  // report's own objects go on top of it (pages of the same name and kind are merged). Objects
  // whose names the template has are deleted or renamed as `mode` says (imDefault leaves the report
  // unchanged and says which names clash). False, with the reason in Errors, when nothing changed.
  bool InheritFromTemplate(const std::string& templateFile, TqpxInheritMode mode = imDefault);

  // Gives the tree a data page (named "Data", or a free name) when it has none, and moves the
  // dialog components onto it.
  void CheckDataPage();

  // ---- template host ----
  void SetActiveSerializer(TqpxXMLSerializer* s) override { serializer_ = s; }
  TqpxXMLSerializer* XMLSerializer() const noexcept { return serializer_; }
  void AddLoadErrors(const std::vector<std::string>& lines) override;
  bool LoadsThreadSafe() const override { return engineOptions_.EnableThreadSafe; }
  void ReadCustomData(TqpxXMLItem& item) override;
  bool HasCustomDataWriter() const override { return static_cast<bool>(OnSaveCustomData); }
  void WriteCustomData(TqpxXMLItem& item) override;
  bool HasAncestorReport() const override { return parentReportObject_ != nullptr; }
  TqpxComponent* FindAncestor(std::string_view name) override;

  void WriteNestedProperties(TqpxXMLItem& item, const TqpxComponent* ancestor) override;
  bool ReadNestedProperty(TqpxXMLItem& item) override;

private:
  void ResetFields();
  void FillSysVariables();
  bool ReadTemplate(Stream& stream);
  void LoadParentTemplate(const std::string& path);
  std::string ResolveParentPath(const std::string& name) const;
  void ResolveDataSetReferences();
  std::string ErrorText() const;

  TqpxEngineOptions engineOptions_;
  TqpxPreviewOptions previewOptions_;
  TqpxPrintOptions printOptions_;
  TqpxReportOptions reportOptions_;
  TqpxReportDataSets dataSets_;
  TqpxReportDataSets enabledDataSets_;
  TqpxVariables variables_;
  TqpxStyles styles_;
  TStrings scriptText_;
  TqpxDelayedCommandManager commands_;
  std::vector<std::string> errors_;
  std::vector<std::string> sysVariables_;
  std::string version_ = kVersion;
  ObjectRef dataSet_;
  std::string dataSetName_;
  std::string parentReport_;
  std::unique_ptr<TqpxReport> parentReportObject_;
  TqpxXMLSerializer* serializer_ = nullptr;
  bool streamLoaded_ = false;
  struct HostOptions {
    TqpxEngineOptions engine;
    TqpxPreviewOptions preview;
    std::string iniFile = "\\Software\\Quillworks";
    bool oldStyleProgress = false, showProgress = true, storeInDFM = true;
  };
  HostOptions HostOptionsNow() const;
  void SetHostOptions(const HostOptions& o);
  std::unique_ptr<HostOptions> templateHostOptions_;
  bool preparing_ = false;
  bool loading_ = false;
  bool loadingEncrypted_ = false;
  bool inheritanceFailed_ = false;
  std::unique_ptr<TqpxReportScript> reportScript_;
  TqpxDrawText drawText_;
  std::unique_ptr<TqpxPreviewPagesList> previewPagesList_;
  std::unique_ptr<TqpxCustomEngine> engine_;
};

// Registers the report, its option groups, style items and the dataset classes with the class
// registry; safe to call more than once.
void RegisterReportClasses();
// The script parameter lists of the preview events (called by RegisterReportClasses).
void RegisterReportEventAdapters();

}  // namespace qpx
