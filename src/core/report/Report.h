#pragma once
// The report: root of a template's object tree and the object through which a host uses the system.
// Around its pages it keeps the datasets it may use, its variables, styles, script text, the four
// option groups and the errors of the last operation; it reads and writes templates (plain,
// compressed, encrypted) and is the entry point for preparing, showing and designing.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Component.h"
#include "core/data/Variables.h"
#include "core/report/DelayedCommands.h"
#include "core/report/ReportDataSets.h"
#include "core/report/ReportOptions.h"
#include "core/report/Styles.h"
#include "core/script/ReportScript.h"
#include "meta/Strings.h"

namespace qpx {

class TqpxDataSet;
class TqpxXMLSerializer;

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
  bool Terminated = false;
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
  bool IsReportActionRunning() const noexcept { return preparing_; }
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
  // Evaluates an expression on behalf of an object. Plain names (dataset fields, host values,
  // variables) are resolved here; other expressions need the script engine.
  Value Calc(const std::string& expression, TqsScript* program = nullptr);
  // The fast path of Calc: a dataset field, a host value, a report or process-wide variable.
  bool LookupValue(const std::string& name, Value& value);
  // The script program, expression cache and report functions.
  TqpxReportScript& ReportScript() noexcept { return *reportScript_; }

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
};

// Registers the report, its option groups, style items and the dataset classes with the class
// registry; safe to call more than once.
void RegisterReportClasses();

}  // namespace qpx
