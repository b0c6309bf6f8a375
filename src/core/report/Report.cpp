/*
 * Implements the report object: clearing it to defaults, loading and saving templates, a sorted
 * error list, dataset lookup, building pages through the script and the engine, and template
 * inheritance. Loading removes a gzip layer and then an encrypted layer before the component
 * reader runs. Saving writes to memory, encrypts and then compresses, the reverse order.
 * Host-owned options are saved before a read and restored after it, and the template's values are
 * kept aside for ApplyTemplateHostOptions. Load, prepare, show and refresh calls made while a
 * report action runs are queued as commands instead.
 */
#include "core/report/Report.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "core/data/DataSet.h"
#include "core/data/DataSetList.h"
#include "core/data/DataSetUtil.h"
#include "core/TemplateContainers.h"
#include "core/report/Engine.h"
#include "core/report/TemplateLayers.h"
#include "core/report/UserPrompts.h"
#include "meta/ClassInfo.h"
#include "platform/Texts.h"
#include "xml/XML.h"

namespace qpx {

namespace fs = std::filesystem;

namespace {

// Parent templates being loaded on this thread, outermost first: a template that appears twice is
// a cycle.
thread_local std::vector<std::string> tParentChain;

// weakly_canonical resolves whatever part of the path exists and falls back to a plain absolute
// path on error. Two spellings of the same parent template then give one key for cycle detection.
std::string CanonicalOrAbsolute(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::path(path), ec);
  if (ec) p = fs::absolute(fs::path(path), ec);
  return p.lexically_normal().string();
}

// Case-insensitive ordering of the error list (duplicates compare equal and are ignored).
bool LessNoCase(const std::string& a, const std::string& b) {
  // Letters are lowered as ASCII characters one by one, so "Error" and "error" compare equal.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return dsutil::LowerAscii(x) < dsutil::LowerAscii(y);
  });
}

// Only the exception's dynamic type is checked. ReadTemplate uses this to treat bad XML in a
// decrypted template as a wrong password.
bool IsInvalidXML(const std::exception& e) { return dynamic_cast<const TqpxInvalidXMLException*>(&e) != nullptr; }

std::mutex& LegacyLoaderLock() {
  static std::mutex m;
  return m;
}

TqpxLegacyTemplateLoader& LegacyLoader() {
  static TqpxLegacyTemplateLoader loader;
  return loader;
}

// Offers the stream to the registered loader of an older format; a loader that declines gets the
// stream back where it found it.
bool ReadWithLegacyLoader(TqpxReport& report, Stream& stream) {
  // The loader is copied out under the lock and called after it is released, so a loader that
  // registers a loader does not block on the mutex.
  TqpxLegacyTemplateLoader loader;
  {
    std::lock_guard g(LegacyLoaderLock());
    loader = LegacyLoader();
  }
  if (!loader) return false;
  // The loader reads into an empty report, as the template reader would.
  if (!report.GetAncestorOnlyStream()) report.TqpxComponent::Clear();
  // The start position is recorded before the loader reads, so a loader that declines and returns
  // false leaves the stream where the template reader expects it.
  std::int64_t start = stream.Position();
  if (loader(report, stream)) return true;
  stream.SetPosition(start);
  return false;
}

}  // namespace

void RegisterLegacyTemplateLoader(TqpxLegacyTemplateLoader loader) {
  std::lock_guard g(LegacyLoaderLock());
  LegacyLoader() = std::move(loader);
}

// The option groups and collections get `this` before the constructor body runs. ResetFields then
// sets the same defaults that Clear sets later.
TqpxReport::TqpxReport()
    : reportOptions_(this), dataSets_(this), enabledDataSets_(this), styles_(this),
      reportScript_(std::make_unique<TqpxReportScript>(*this)),
      previewPagesList_(std::make_unique<TqpxPreviewPagesList>(*this)) {
  componentStyle_.Include(csHandlesNestedProperties);
  ResetFields();
}

TqpxReport::~TqpxReport() {
  // Children go first, while the report's parts still exist for them.
  TqpxComponent::Clear();
}

// The fixed set of system variable names is reset on every ResetFields.
void TqpxReport::FillSysVariables() {
  sysVariables_ = {"Date",        "Time", "Page",  "Page#",     "TotalPages", "TotalPages#",
                   "Line",        "Line#", "CopyName#", "TableRow", "TableColumn"};
}

// SetParentReport with an empty name drops any ancestor copy and returns before loading anything.
// The script text becomes the three-line skeleton begin, blank line, end.
void TqpxReport::ResetFields() {
  dataSets_.Clear();
  variables_.Clear();
  engineOptions_.Clear();
  previewOptions_.Clear();
  printOptions_.Clear();
  reportOptions_.Clear();
  styles_.Clear();
  dataSet_ = ObjectRef();
  dataSetName_.clear();
  DotMatrixReport = false;
  SetParentReport("");
  ScriptLanguage = "PascalScript";
  scriptText_.Clear();
  scriptText_.Add("begin");
  scriptText_.Add("");
  scriptText_.Add("end.");
  FillSysVariables();
  OnRunDialogs.clear();
  OnStartReport.clear();
  OnStopReport.clear();
}

// Components go first, then the compiled script, then the fields. ResetFields therefore runs on a
// report that no longer has children.
void TqpxReport::Clear() {
  TqpxComponent::Clear();
  reportScript_->Clear();
  ResetFields();
}

// ---- errors ---------------------------------------------------------------------------------------

void TqpxReport::AddError(const std::string& text) {
  // errors_ stays sorted without case. lower_bound finds the slot, and an equal entry found there
  // is skipped. Example: after "Foo", adding "foo" changes nothing.
  auto it = std::lower_bound(errors_.begin(), errors_.end(), text, LessNoCase);
  if (it != errors_.end() && !LessNoCase(text, *it)) return;
  errors_.insert(it, text);
}

void TqpxReport::AddLoadErrors(const std::vector<std::string>& lines) {
  for (const auto& l : lines) AddError(l);
}

std::string TqpxReport::ErrorText() const {
  // Each error follows the heading on its own CRLF-separated line.
  std::string text = Tr("clErrors", "The following error(s) have occured:");
  for (const auto& e : errors_) text += "\r\n" + e;
  return text;
}

void TqpxReport::ReportErrors() {
  if (errors_.empty()) return;
  // The list is not cleared here. simSilent leaves the errors for the caller to read, and
  // simReThrow puts the whole list in the EReportError text.
  switch (engineOptions_.NewSilentMode) {
    case simMessageBoxes:
      UserPrompts().ShowError(Tr("mbError", "Error"), ErrorText());
      break;
    case simSilent:
      break;
    case simReThrow:
      throw EReportError("clErrors", ErrorText());
  }
}

// ---- main dataset -----------------------------------------------------------------------------------

TqpxDataSet* TqpxReport::GetDataSet() const { return dataSet_.As<TqpxDataSet>(); }

// The name is stored next to the reference, so GetDataSetName still has it after the dataset
// reference is no longer valid.
void TqpxReport::SetDataSet(TqpxDataSet* ds) {
  dataSet_ = ObjectRef(ds);
  dataSetName_ = ds ? ds->GetUserName() : std::string();
}

std::string TqpxReport::GetDataSetName() const {
  if (TqpxDataSet* ds = GetDataSet()) return ds->GetUserName();
  return dataSetName_;
}

// An empty name clears the reference without a lookup. An unknown name keeps the text and leaves
// the reference null.
void TqpxReport::SetDataSetName(const std::string& name) {
  dataSetName_ = name;
  dataSet_ = ObjectRef(name.empty() ? nullptr : FindDataSet(nullptr, name));
}

// ---- loading --------------------------------------------------------------------------------------

bool TqpxReport::LoadFromFile(const std::string& fileName, bool raiseIfMissing) {
  // While a report action runs, the load is queued and false is returned at once, so false here
  // does not mean the file failed.
  if (IsReportActionRunning()) {
    commands_.AddCommand(std::make_shared<TqpxLoadFromFileCommand>(fileName, raiseIfMissing));
    return false;
  }
  // The report is cleared before the existence check. A missing file with raiseIfMissing off
  // returns false and leaves an empty report.
  Clear();
  ClearErrors();
  streamLoaded_ = false;
  std::error_code ec;
  if (!fs::is_regular_file(fileName, ec) && !raiseIfMissing) return false;
  if (auto transport = MakeIOTransport(tkFile)) {
    // Asked to raise: a file that cannot be opened throws the platform's error, as without transports.
    if (raiseIfMissing) FileStream probe(fileName, FileStream::Mode::Read);
    transport->BasePath = fs::path(fileName).parent_path().string();
    // The result is true only when the transport succeeded and streamLoaded_, set at the end of a
    // successful LoadFromStream, is true.
    return ProcessIOTransport(*transport, fileName, faRead) && streamLoaded_;
  }
  std::unique_ptr<FileStream> file;
  try {
    file = std::make_unique<FileStream>(fileName, FileStream::Mode::Read);
  } catch (const StreamError& e) {
    // With raiseIfMissing off, the open error joins the list and is reported according to
    // NewSilentMode.
    if (raiseIfMissing) throw;
    AddError(e.what());
    ReportErrors();
    return false;
  }
  // FileName is set before reading. Truncation messages prefix it, and a relative parent template
  // is resolved against its folder.
  FileName = fileName;
  LoadFromStream(*file);
  return streamLoaded_;
}

void TqpxReport::LoadFromStream(Stream& stream) {
  if (IsReportActionRunning()) {
    // The queued command copies the stream's remaining bytes, so the caller's stream does not need
    // to outlive the call.
    commands_.AddCommand(std::make_shared<TqpxLoadFromStreamCommand>(stream.ReadToEnd()));
    return;
  }
  ClearErrors();
  streamLoaded_ = false;

  // The layers: gzip outside, then the encrypted block.
  std::unique_ptr<TemplateText> plain;
  Stream* in = &stream;
  // `plain` owns the text after each layer is removed, and `in` always points at the innermost
  // readable stream.
  if (LooksCompressed(*in)) {
    try {
      plain = DecompressTemplate(*in);
      in = plain.get();
    } catch (const std::exception& e) {
      Clear();
      // A cap or the memory budget is named; a damaged member gets the standard text.
      bool limit = dynamic_cast<const MemoryLimitError*>(&e) || dynamic_cast<const ETemplateDecompressLimitError*>(&e);
      AddError(limit ? std::string(e.what()) : Tr("clDecompressError", "Stream decompress error"));
      ReportErrors();
      return;
    }
  }
  bool encrypted = false;
  // A stored hidden password is tried first. The user is asked only when it is empty, and an empty
  // answer ends in Invalid password.
  std::string decryptPassword = reportOptions_.HiddenPassword;
  if (LooksEncrypted(*in)) {
    encrypted = true;
    if (decryptPassword.empty()) {
      auto answer = UserPrompts().AskPassword(Tr("dsPassword", "Password"), Tr("dsEnterPassword", "Enter the password:"));
      if (answer) decryptPassword = *answer;
    }
    try {
      if (decryptPassword.empty()) throw Exception("dsInvalidPassword", Tr("dsInvalidPassword", "Invalid password"));
      plain = plain ? DecryptTemplate(std::move(plain), decryptPassword) : DecryptTemplate(*in, decryptPassword);
      in = plain.get();
    } catch (const std::exception& e) {
      Clear();
      std::string text = e.what();
      if (dynamic_cast<const ETemplateTruncatedError*>(&e) && !FileName.empty()) text = FileName + ": " + text;
      AddError(text);
      ReportErrors();
      return;
    }
  }

  // What belongs to the host, not to the template: a load must not change it.
  engineOptions_.PrintIfEmpty = true;
  HostOptions host = HostOptionsNow();
  templateHostOptions_.reset();
  {
    // Read into defaults, so that what the template leaves out is not taken from the host.
    HostOptions fresh;
    // Only the three thread-related engine options come from the host. Everything else starts from
    // the defaults of a fresh HostOptions.
    fresh.engine.EnableThreadSafe = host.engine.EnableThreadSafe;
    fresh.engine.UseGlobalDataSetList = host.engine.UseGlobalDataSetList;
    fresh.engine.DestroyForms = host.engine.DestroyForms;
    engineOptions_ = fresh.engine;
    previewOptions_ = fresh.preview;
    IniFile = fresh.iniFile;
    OldStyleProgress = fresh.oldStyleProgress;
    ShowProgress = fresh.showProgress;
    StoreInDFM = fresh.storeInDFM;
  }
  // The password and Info state are saved here and put back after the read whatever the template
  // says.
  std::string hiddenPassword = reportOptions_.HiddenPassword;
  std::string prevPassword = reportOptions_.PrevPassword;
  bool info = reportOptions_.Info;

  loadingEncrypted_ = encrypted;
  inheritanceFailed_ = false;
  bool ok = ReadTemplate(*in);

  // Restore the host's options, keeping the template's values of the calculation options.
  {
    // `read` holds the options as the template left them. SetHostOptions brings back the host set,
    // and on success the full read set is kept for ApplyTemplateHostOptions.
    HostOptions read = HostOptionsNow();
    SetHostOptions(host);
    if (ok) templateHostOptions_ = std::make_unique<HostOptions>(read);
    reportOptions_.HiddenPassword = hiddenPassword;
    reportOptions_.PrevPassword = prevPassword;
    reportOptions_.Info = info;
  }

  if (!ok) {
    // A template that could not be read leaves nothing half-loaded behind.
    Clear();
    ReportErrors();
    return;
  }

  CheckDataPage();
  ResolveDataSetReferences();
  if (!engineOptions_.UseGlobalDataSetList) {
    // Iterating backwards lets Delete(i) run without shifting entries that are not yet visited. An
    // item is rebound to an enabled dataset of the same name, otherwise it is dropped when its
    // dataset has a parent but no report.
    for (int i = dataSets_.Count() - 1; i >= 0; --i) {
      TqpxDataSetItem& item = dataSets_.Items(i);
      TqpxDataSet* ds = item.GetDataSet();
      if (!ds) continue;
      if (TqpxDataSetItem* enabled = enabledDataSets_.Find(item.GetDataSetName()); enabled && enabled->GetDataSet()) {
        item.SetDataSet(enabled->GetDataSet());
      } else if (ds->GetParent() && !ds->Report()) {
        dataSets_.Delete(i);
      }
    }
  }

  // An encrypted template keeps the password that decrypted it. A plain one unscrambles the
  // password form it read.
  if (encrypted)
    reportOptions_.AdoptDecryptPassword(decryptPassword);
  else
    reportOptions_.UnscrambleLoadedPassword();

  // Info mode keeps only the description, clears everything else, and still counts as a successful
  // load.
  if (reportOptions_.Info) {
    TStrings description = reportOptions_.Description;
    Clear();
    reportOptions_.Description = description;
    streamLoaded_ = true;
    return;
  }
  // The password prompt is skipped while reloading, in thread-safe mode, and for encrypted
  // templates, where decryption already proved the password.
  if (!Reloading && !engineOptions_.EnableThreadSafe && !encrypted) {
    if (!reportOptions_.CheckPassword(false)) {
      Clear();
      ReportErrors();
      return;
    }
  }
  streamLoaded_ = true;
  ReportErrors();
}

// The snapshot copies the two option groups whole, along with four report fields.
TqpxReport::HostOptions TqpxReport::HostOptionsNow() const {
  return HostOptions{engineOptions_, previewOptions_, IniFile, OldStyleProgress, ShowProgress, StoreInDFM};
}

// Puts the host's options back, keeping the template's calculation and outline options.
void TqpxReport::SetHostOptions(const HostOptions& o) {
  // The template's six calculation options, ConvertNulls, IgnoreDevByZero, IgnoreExprError,
  // DoublePass, PrintIfEmpty and ZeroPrecisionValue, survive the switch to the host's values.
  TqpxEngineOptions read = engineOptions_;
  engineOptions_ = o.engine;
  engineOptions_.ConvertNulls = read.ConvertNulls;
  engineOptions_.IgnoreDevByZero = read.IgnoreDevByZero;
  engineOptions_.IgnoreExprError = read.IgnoreExprError;
  engineOptions_.DoublePass = read.DoublePass;
  engineOptions_.PrintIfEmpty = read.PrintIfEmpty;
  engineOptions_.ZeroPrecisionValue = read.ZeroPrecisionValue;
  // Of the preview group, only the five outline, cache and thumbnail fields keep the template's
  // values.
  TqpxPreviewOptions readPreview = previewOptions_;
  previewOptions_ = o.preview;
  previewOptions_.OutlineVisible = readPreview.OutlineVisible;
  previewOptions_.OutlineWidth = readPreview.OutlineWidth;
  previewOptions_.OutlineExpand = readPreview.OutlineExpand;
  previewOptions_.PagesInCache = readPreview.PagesInCache;
  previewOptions_.ThumbnailVisible = readPreview.ThumbnailVisible;
  IniFile = o.iniFile;
  OldStyleProgress = o.oldStyleProgress;
  ShowProgress = o.showProgress;
  StoreInDFM = o.storeInDFM;
}

// This does nothing unless a successful LoadFromStream stored the template's option set.
void TqpxReport::ApplyTemplateHostOptions() {
  if (!templateHostOptions_) return;
  TqpxEngineOptions threadProps = engineOptions_;
  SetHostOptions(*templateHostOptions_);
  // How this process runs reports is not the template's.
  engineOptions_.EnableThreadSafe = threadProps.EnableThreadSafe;
  engineOptions_.UseGlobalDataSetList = threadProps.UseGlobalDataSetList;
  engineOptions_.DestroyForms = threadProps.DestroyForms;
}

// Reads the tree; false (with the message in Errors) when the read failed.
bool TqpxReport::ReadTemplate(Stream& stream) {
  // Restore puts loading_ back to its earlier value on every exit, so a nested read inside a
  // parent load does not end the outer load.
  bool wasLoading = loading_;
  loading_ = true;
  struct Restore {
    bool& flag;
    bool value;
    ~Restore() { flag = value; }
  } restore{loading_, wasLoading};
  try {
    // A registered legacy loader gets the stream first, and the component reader runs only when
    // that loader declines.
    if (!ReadWithLegacyLoader(*this, stream)) TqpxComponent::LoadFromStream(stream);
  } catch (const std::exception& e) {
    // Unreadable XML coming out of a decrypted layer means the password decrypted to garbage, so
    // it is reported as an invalid password.
    if (IsInvalidXML(e) && loadingEncrypted_) {
      AddError(Tr("dsInvalidPassword", "Invalid password"));
    } else {
      // Layers taken off in memory lose the file's name: say where the template came from.
      std::string text = e.what();
      if (dynamic_cast<const ETemplateTruncatedError*>(&e) && !FileName.empty()) text = FileName + ": " + text;
      AddError(text);
    }
    return false;
  }
  // A read that finished but whose parent template failed still counts as failed, because
  // SetParentReport set inheritanceFailed_ during it.
  return !inheritanceFailed_;
}

// Items already bound, or without a stored reference, are skipped. Unmatched references stay
// unbound, and PrepareReport later reports them as missing.
void TqpxReport::ResolveDataSetReferences() {
  for (int i = 0; i < dataSets_.Count(); ++i) {
    TqpxDataSetItem& item = dataSets_.Items(i);
    if (item.GetDataSet() || item.DataSetRef.empty()) continue;
    std::string ref = item.DataSetRef;
    // Only the text after the last dot is looked up. Example: "Form1.Customers" looks up
    // "Customers".
    auto dot = ref.rfind('.');
    std::string name = dot == std::string::npos ? ref : ref.substr(dot + 1);
    if (auto* ds = dynamic_cast<TqpxDataSet*>(TqpxComponent::FindObject(name))) item.SetDataSet(ds);
  }
}

// ---- saving ---------------------------------------------------------------------------------------

void TqpxReport::SaveToFile(const std::string& fileName) {
  // Only when the parent exists and no OnLoadTemplate handler is set, its path is rewritten
  // relative to the new file. Example: parent /a/base.qv3 with target /a/sub/x.qv3 gives
  // "../base.qv3".
  if (!parentReport_.empty() && !OnLoadTemplate) {
    // The parent keeps being found from the new place: its path is written relative to it.
    std::error_code ec;
    fs::path parent = fs::path(ResolveParentPath(parentReport_));
    if (fs::exists(parent, ec)) {
      fs::path rel = fs::relative(fs::absolute(parent, ec), fs::absolute(fileName, ec).parent_path(), ec);
      // generic_string writes forward slashes. A failed or empty relative path leaves the stored
      // name unchanged.
      if (!ec && !rel.empty()) parentReport_ = rel.generic_string();
    }
  }
  if (auto transport = MakeIOTransport(tkFile)) {
    transport->BasePath = fs::path(fileName).parent_path().string();
    SaveToFilter(*transport, fileName);
  } else {
    // The whole template is written in one pass to the target through WriteFileAtomically, with
    // children, without default values, and not in streaming mode.
    WriteFileAtomically(fileName, [&](Stream& s) { SaveToStream(s, true, false, false); });
  }
  FileName = fileName;
}

void TqpxReport::SaveToStream(Stream& stream, bool saveChildren, bool saveDefaultValues, bool streaming) {
  // Encryption happens only when UseEncryption is on and a password is set. The password is copied
  // to PrevPassword on every save that has one.
  bool compress = reportOptions_.Compressed;
  bool encrypt = UseEncryption && !reportOptions_.GetPassword().empty();
  if (!reportOptions_.GetPassword().empty()) reportOptions_.PrevPassword = reportOptions_.GetPassword();
  version_ = kVersion;
  if (!compress && !encrypt) {
    TqpxComponent::SaveToStream(stream, saveChildren, saveDefaultValues, streaming);
    return;
  }
  // The tree is written to memory first so the bytes can be encrypted and then compressed. That is
  // the reverse of the order LoadFromStream removes them in.
  MemoryStream work;
  TqpxComponent::SaveToStream(work, saveChildren, saveDefaultValues, streaming);
  std::string data = work.TakeData();
  if (encrypt) {
    MemoryStream enc;
    EncryptTemplate(data, reportOptions_.GetPassword(), enc);
    data = enc.TakeData();
  }
  if (compress)
    CompressTemplate(data, stream);
  else
    stream.Write(data);
}

// ---- nested collections -----------------------------------------------------------------------------

void TqpxReport::WriteNestedProperties(TqpxXMLItem& item, const TqpxComponent* ancestor) {
  // A child template names the parent's variables and styles it changes by their inherited names.
  auto* parent = dynamic_cast<const TqpxReport*>(ancestor);
  // An ancestor that is a report turns on inherited naming. Any other ancestor, or none, writes
  // the collections in full.
  bool inherits = parent != nullptr;
  // Empty collections write no element at all, and a missing element leaves the collection as it
  // is on read.
  if (dataSets_.Count() > 0) dataSets_.SaveToXMLItem(*item.Add("Datasets"));
  if (variables_.Count() > 0)
    variables_.SaveToXMLItem(*item.Add("Variables"), parent ? &parent->variables_ : nullptr, inherits);
  if (styles_.Count() > 0) {
    TqpxXMLItem* s = item.Add("Styles");
    if (!styles_.Name.empty()) s->SetProp("Name", styles_.Name);
    styles_.SaveToXMLItem(*s, parent ? &parent->styles_ : nullptr, inherits);
  }
}

bool TqpxReport::ReadNestedProperty(TqpxXMLItem& item) {
  // Element names are matched without case. Returning true claims the item, so the caller does not
  // treat it as unknown.
  if (dsutil::SameText(item.Name, "Datasets")) {
    dataSets_.LoadFromXMLItem(item);
    return true;
  }
  if (dsutil::SameText(item.Name, "Variables")) {
    variables_.LoadFromXMLItem(item, parentReportObject_ != nullptr);
    return true;
  }
  if (dsutil::SameText(item.Name, "Styles")) {
    std::vector<std::string> errors;
    styles_.Name = item.GetProp("Name");
    // Style load errors are collected and then merged into the report's sorted error list.
    styles_.LoadFromXMLItem(item, &errors, parentReportObject_ != nullptr);
    for (const auto& e : errors) AddError(e);
    return true;
  }
  return false;
}

void TqpxReport::ReadCustomData(TqpxXMLItem& item) {
  if (OnGetCustomData) OnGetCustomData(item);
}

void TqpxReport::WriteCustomData(TqpxXMLItem& item) {
  if (OnSaveCustomData) OnSaveCustomData(item);
}

// An empty name, or the report's own name, gives the ancestor report itself. Any other name is
// looked up inside that copy.
TqpxComponent* TqpxReport::FindAncestor(std::string_view name) {
  if (!parentReportObject_) return nullptr;
  if (name.empty() || dsutil::SameText(name, GetName())) return parentReportObject_.get();
  return parentReportObject_->TqpxComponent::FindObject(name);
}

// ---- data page ------------------------------------------------------------------------------------

void TqpxReport::CheckDataPage() {
  // A report that already has a data page is left alone.
  for (TqpxComponent* c : Objects())
    if (c->InheritsFrom("TqpxDataPage")) return;
  std::unique_ptr<Object> made = Registry().Create("TqpxDataPage");
  auto* page = dynamic_cast<TqpxComponent*>(made.get());
  // The object is created before ownership is taken, so a class that is missing or is not a
  // component leaves nothing to free.
  if (!page) return;  // no page classes in this build
  made.release();
  std::unique_ptr<TqpxComponent> owned(page);
  std::string name = "Data";
  // The first free name wins: "Data", then "Data1", "Data2" and so on.
  if (TqpxComponent::FindObject(name)) {
    for (int n = 1;; ++n)
      if (!TqpxComponent::FindObject(name + std::to_string(n))) {
        name += std::to_string(n);
        break;
      }
  }
  InsertChild(std::move(owned), 0);
  page->SetName(name);
  // Every dialog component not already on the page is moved onto it in a row at top 20, at left
  // 60, 124, 188 and so on.
  long double left = 60;
  for (TqpxComponent* c : AllObjectsList()) {
    if (c == page || !dynamic_cast<TqpxDialogComponent*>(c) || c->GetParent() == page) continue;
    c->SetParent(page);
    c->SetLeft(left);
    c->SetTop(20);
    left += 64;
  }
}

// ---- datasets -------------------------------------------------------------------------------------

TqpxDataSet* TqpxReport::FindDataSet(TqpxDataSet*, const std::string& name) {
  // The global list is asked with this report as context. Otherwise the report's own datasets are
  // searched before the enabled ones.
  if (engineOptions_.UseGlobalDataSetList) return qpxDataSets().Find(name, this);
  if (TqpxDataSetItem* item = dataSets_.Find(name)) return item->GetDataSet();
  if (TqpxDataSetItem* item = enabledDataSets_.Find(name)) return item->GetDataSet();
  return nullptr;
}

TqpxDataSet* TqpxReport::GetDataset(const std::string& alias) {
  TqpxDataSetItem* item = dataSets_.Find(alias);
  return item ? item->GetDataSet() : nullptr;
}

// Example: `Customers."Name"` splits at `."`, giving alias Customers and field Name once the
// closing quote is dropped. The field is filled even when the alias is unknown and false is
// returned.
bool TqpxReport::GetDatasetAndField(const std::string& complexName, TqpxDataSet*& ds, std::string& field) {
  ds = nullptr;
  field.clear();
  auto pos = complexName.find(".\"");
  if (pos == std::string::npos) return false;
  ds = GetDataset(complexName.substr(0, pos));
  field = complexName.substr(pos + 2);
  if (!field.empty() && field.back() == '"') field.pop_back();
  return ds != nullptr;
}

void TqpxReport::GetDataSetList(std::vector<std::string>& list, bool onlyDB) {
  list.clear();
  // Items whose dataset was destroyed are dropped first, so the listed names are of live datasets
  // only.
  dataSets_.DropDestroyed();
  for (int i = 0; i < dataSets_.Count(); ++i) {
    TqpxDataSet* ds = dataSets_.Items(i).GetDataSet();
    if (!ds) continue;
    if (onlyDB && dynamic_cast<TqpxUserDataSet*>(ds)) continue;
    list.push_back(ds->GetUserName());
  }
}

void TqpxReport::GetActiveDataSetList(std::vector<std::string>& list) {
  list.clear();
  if (engineOptions_.UseGlobalDataSetList) {
    // Only enabled, named datasets that belong to no report or to this one are listed.
    for (TqpxDataSet* ds : qpxDataSets().Snapshot())
      if (ds->GetEnabled() && !ds->GetUserName().empty() && (!ds->Report() || ds->Report() == this))
        list.push_back(ds->GetUserName());
    return;
  }
  for (int i = 0; i < enabledDataSets_.Count(); ++i)
    if (TqpxDataSet* ds = enabledDataSets_.Items(i).GetDataSet()) list.push_back(ds->GetUserName());
}

// A dataset outside Report.DataSets gives a translated notice instead of a name.
std::string TqpxReport::GetAlias(const TqpxDataSet* ds) {
  if (!ds) return {};
  if (dataSets_.Find(ds)) return ds->GetUserName();
  return Tr("clDSNotIncl", "(dataset is not included in Report.DataSets)");
}

TqpxComponent* TqpxReport::FindObject(std::string_view name) {
  TqpxComponent* found = TqpxComponent::FindObject(name);
  // The fallback applies only during a load with a local list of enabled datasets. A qualified
  // name is reduced to the text after its last dot.
  if (found || !loading_ || engineOptions_.UseGlobalDataSetList || enabledDataSets_.Count() == 0) return found;
  std::string n(name);
  auto dot = n.rfind('.');
  if (dot != std::string::npos) n = n.substr(dot + 1);
  TqpxDataSetItem* item = enabledDataSets_.Find(n);
  return item ? item->GetDataSet() : nullptr;
}

std::vector<TqpxComponent*> TqpxReport::AllObjectsList() { return AllObjects(); }

// ---- building ---------------------------------------------------------------------------------------

TqpxCustomEngine& TqpxReport::Engine() {
  // The engine is built on first use and then reused by every later run.
  if (!engine_) engine_ = MakeEngine(*this);
  return *engine_;
}

FileAccessPolicy TqpxReport::ScriptAccessPolicy() const {
  // The folder for relative files comes from the policy, then from the template file's folder,
  // then from the current directory.
  FileAccessPolicy p = ScriptFileAccess ? *ScriptFileAccess : FileAccessPolicy::Process();
  if (p.TemplateFolder().empty() && !FileName.empty()) p.SetTemplateFolder(fs::path(FileName).parent_path());
  if (p.TemplateFolder().empty()) p.SetTemplateFolder(fs::current_path());
  return p;
}

bool TqpxReport::PrepareReport(bool clearLast) {
  // While an action runs, the call is queued with the current engine options and returns false.
  if (IsReportActionRunning()) {
    commands_.AddCommand(std::make_shared<TqpxPrepareReportCommand>(clearLast, engineOptions_));
    return false;
  }
  preparing_ = true;
  ClearErrors();
  Terminated = false;
  bool ok = false;
  {
    // Reset clears preparing_ on every exit from this block, including exceptions from the run.
    struct Reset {
      bool& flag;
      ~Reset() { flag = false; }
    } reset{preparing_};

    dataSets_.DropDestroyed();
    // Every item whose dataset is missing adds an error, and any error skips the build entirely.
    for (int i = 0; i < dataSets_.Count(); ++i)
      if (!dataSets_.Items(i).GetDataSet())
        AddError(dsutil::FormatS(Tr("clDSNotExist", "Dataset \"%s\" does not exist"), dataSets_.Items(i).GetDataSetName()));

    if (errors_.empty()) {
      // The template as it was before the run, restored afterwards; kept in memory only, so that a
      // protected template never reaches the disk in the clear.
      MemoryStream snapshot;
      bool saved = false;
      int splicing = printOptions_.SplicingLine;
      TqpxDuplexMode duplex = printOptions_.Duplex;
      // The snapshot is taken only when DestroyForms is on. It lets the template be read back
      // after the run undoes whatever the script changed.
      if (engineOptions_.DestroyForms) {
        TqpxComponent::SaveToStream(snapshot, true, false, false);
        saved = true;
      }
      try {
        if (OnBeginDoc) OnBeginDoc(*this);
        // The script is compiled and its main block run, then the engine builds the pages.
        if (reportScript_->PrepareScript()) {
          TqpxCustomEngine& engine = Engine();
          engine.FPreviewPages = &PreviewPages();
          ok = engine.Run(true, clearLast, nullptr) && errors_.empty();
        }
      } catch (const std::exception& e) {
        AddError(e.what());
      }
      if (saved) {
        std::vector<std::string> keep = errors_;
        TqpxReportOptions options;
        // The report options and the two print settings are put back to their values from before
        // the run after the snapshot is read again.
        options.Assign(reportOptions_);
        Reloading = true;
        snapshot.SetPosition(0);
        try {
          TqpxComponent::LoadFromStream(snapshot);
        } catch (const std::exception& e) {
          keep.push_back(e.what());
        }
        Reloading = false;
        reportOptions_.Assign(options);
        printOptions_.SplicingLine = splicing;
        printOptions_.Duplex = duplex;
        // The error list is rebuilt from the saved errors plus any reload error, going through
        // AddError so that order and de-duplication hold.
        errors_.clear();
        for (const auto& e : keep) AddError(e);
      }
    }
  }
  // Errors added while restoring make the result false even when the engine succeeded.
  ok = ok && errors_.empty();
  if (!errors_.empty()) ReportErrors();
  // Commands queued during the run are executed only after the run has finished.
  RunDelayedCommands();
  return ok;
}

bool TqpxReport::PreparePage(TqpxComponent* page) {
  ClearErrors();
  bool ok = false;
  try {
    TqpxCustomEngine& engine = Engine();
    engine.FPreviewPages = &PreviewPages();
    // The engine runs once to build just the given page, without recompiling the script.
    ok = engine.Run(false, false, page) && errors_.empty();
  } catch (const std::exception& e) {
    AddError(e.what());
  }
  RunDelayedCommands();
  if (!errors_.empty()) ReportErrors();
  return ok;
}

void TqpxReport::ShowReport(bool clearLast) {
  if (IsReportActionRunning()) {
    commands_.AddCommand(std::make_shared<TqpxShowReportCommand>(clearLast, engineOptions_));
    return;
  }
  // Nothing is shown unless the build succeeded.
  if (!PrepareReport(clearLast)) return;
  ShowPreparedReport();
}

void TqpxReport::ShowPreparedReport() {
  TqpxPreviewWindowHost host = PreviewWindowHost();
  // The preview, designer and printing entry points each need a host function registered for them,
  // and throw when there is none.
  if (!host) ThrowNotAvailable("preview window");
  host(*this);
}

void TqpxReport::DesignReport(bool modal, bool mdiChild) {
  TqpxDesignerHost host = DesignerHost();
  if (!host) ThrowNotAvailable("designer");
  host(*this, modal, mdiChild);
}

bool TqpxReport::Print() {
  TqpxPrintHost host = PrintHost();
  if (!host) ThrowNotAvailable("printing");
  return host(*this);
}

void TqpxReport::RefreshActivePreviewedReport() {
  // This has an effect only while an action runs, where it queues a rebuild.
  if (IsReportActionRunning()) {
    commands_.AddCommand(std::make_shared<TqpxRefreshReportCommand>(true, engineOptions_));
    return;
  }
  // Without an open preview there is nothing to rebuild.
}

bool TqpxReport::LookupValue(const std::string& name, Value& value) {
  return reportScript_->LookupValue(name, value);
}

Value TqpxReport::Calc(const std::string& expression, TqsScript* program) {
  return reportScript_->Calc(expression, program);
}

// ---- report inheritance -----------------------------------------------------------------------------

std::string TqpxReport::ResolveParentPath(const std::string& name) const {
  fs::path p(name);
  std::error_code ec;
  // A relative name is resolved against the template's folder when a file name is known.
  if (!p.is_absolute() && !FileName.empty()) p = fs::absolute(FileName, ec).parent_path() / p;
  if (!fs::exists(p, ec)) {
    std::error_code ec2;
    // When the path does not exist, the file name alone is tried next to the executable, found
    // through /proc/self/exe. Example: "base.qv3" becomes "<exe folder>/base.qv3".
    fs::path exe = fs::read_symlink("/proc/self/exe", ec2);
    if (!ec2) {
      fs::path alt = exe.parent_path() / fs::path(name).filename();
      if (fs::exists(alt, ec2)) p = alt;
    }
  }
  return p.string();
}

void TqpxReport::SetParentReport(const std::string& value) {
  std::string name = value;  // may alias parentReport_, which a nested load changes
  parentReportObject_.reset();
  parentReport_ = name;
  if (name.empty()) return;

  // A handler takes over loading completely, and the cycle and depth checks below are skipped.
  if (OnLoadTemplate) {
    OnLoadTemplate(*this, name);
  } else {
    std::string path = ResolveParentPath(name);
    // Set from a script (not while the template itself loads): the restricted mode applies.
    if (!loading_) ScriptAccessPolicy().CheckFile(path);
    std::string key = CanonicalOrAbsolute(path);
    std::vector<std::string> chain = tParentChain;
    // This report's own file heads the chain. Example: a.qv3 naming b.qv3, and b.qv3 naming a.qv3,
    // gives chain [a, b] and key a, which throws.
    if (!FileName.empty()) chain.insert(chain.begin(), CanonicalOrAbsolute(FileName));
    if (std::find(chain.begin(), chain.end(), key) != chain.end()) {
      std::string text = "Parent templates refer to each other in a loop:";
      for (const auto& c : chain) text += " " + c + " ->";
      text += " " + key;
      // inheritanceFailed_ is set only during a load, so LoadFromStream treats the whole read as
      // failed.
      inheritanceFailed_ = loading_;
      parentReport_.clear();
      throw Exception("clParentCycle", text);
    }
    if (static_cast<int>(tParentChain.size()) >= kMaxInheritanceDepth) {
      inheritanceFailed_ = loading_;
      parentReport_.clear();
      throw Exception("clParentDepth", "Parent templates nest deeper than " + std::to_string(kMaxInheritanceDepth) +
                                           " levels at " + key);
    }
    tParentChain.push_back(key);
    // Pop removes the key on every exit, so a failed parent does not leave its path blocking later
    // loads on this thread.
    struct Pop {
      ~Pop() { tParentChain.pop_back(); }
    } pop;
    try {
      // The parent template is read into this report itself. The copy below is then made from the
      // result.
      LoadParentTemplate(path);
    } catch (...) {
      // A child without its parent is incomplete: the load fails as a whole.
      inheritanceFailed_ = loading_;
      parentReport_.clear();
      throw;
    }
  }
  // The ancestor: a copy of what the parent template made of this report, written in full (the
  // parent's own ancestor and parent name are left out, so the copy loads nothing itself).
  parentReportObject_.reset();
  // parentReport_ is empty while the tree is written, so the copy reads no parent name and loads
  // nothing. It is set back right after the write.
  parentReport_.clear();
  auto copy = std::make_unique<TqpxReport>();
  copy->engineOptions_.AssignThreadProps(engineOptions_);
  copy->FileName = FileName;
  copy->OnLoadTemplate = OnLoadTemplate;
  MemoryStream ms;
  TqpxComponent::SaveToStream(ms, true, false, true);
  parentReport_ = name;
  ms.SetPosition(0);
  // The copy reads with loading_ on, the same flag state as a template load.
  copy->loading_ = true;
  copy->TqpxComponent::LoadFromStream(ms);
  copy->loading_ = false;
  // The copy numbers its items afresh; it must know them by the numbers this report uses.
  for (int i = 0; i < variables_.Count() && i < copy->variables_.Count(); ++i)
    copy->variables_.Items(i).Uin = variables_.Items(i).Uin;
  for (int i = 0; i < styles_.Count() && i < copy->styles_.Count(); ++i)
    copy->styles_.Items(i).Uin = styles_.Items(i).Uin;
  for (int i = 0; i < variables_.Count(); ++i) variables_.Items(i).IsInherited = true;
  for (int i = 0; i < styles_.Count(); ++i) styles_.Items(i).IsInherited = true;
  // Every item and component that exists now came from the parent, so all of them are marked as
  // inherited.
  for (TqpxComponent* c : AllObjects()) c->SetAncestor(true);
  parentReportObject_ = std::move(copy);
}

void TqpxReport::LoadParentTemplate(const std::string& path) {
  // The layers are removed as in LoadFromStream. Decryption uses the hidden password only, with no
  // prompt.
  FileStream file(path, FileStream::Mode::Read);
  std::unique_ptr<TemplateText> plain;
  Stream* in = &file;
  if (LooksCompressed(*in)) {
    plain = DecompressTemplate(*in);
    in = plain.get();
  }
  if (LooksEncrypted(*in)) {
    plain = plain ? DecryptTemplate(std::move(plain), reportOptions_.HiddenPassword)
                  : DecryptTemplate(*in, reportOptions_.HiddenPassword);
    in = plain.get();
  }
  // FileName, the serializer and loading_ are saved and restored on both paths, so the child's
  // read continues with its own state.
  std::string fileName = FileName;
  TqpxXMLSerializer* outer = serializer_;
  bool wasLoading = loading_;
  loading_ = true;
  try {
    TqpxComponent::LoadFromStream(*in);
  } catch (...) {
    serializer_ = outer;
    loading_ = wasLoading;
    FileName = fileName;
    throw;
  }
  serializer_ = outer;
  loading_ = wasLoading;
  FileName = fileName;
}

}  // namespace qpx
