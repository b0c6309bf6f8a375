// The report's settings store and connection names, the interactive preview events it routes to
// objects and their script procedures, and the prepared-pages store the script sees.
#include <cmath>
#include <filesystem>
#include <mutex>

#include "core/report/Report.h"
#include "meta/ClassInfo.h"
#include "platform/Settings.h"
#include "platform/Texts.h"
#include "script/interp/EventAdapters.h"
#include "script/interp/Script.h"

namespace qpx {

namespace {

// Guards the process-wide machine settings path, which SetMachineSettingsFile may change while
// MachineSettingsFile reads it for ApplyConnectionName.
std::mutex& MachineSettingsLock() {
  static std::mutex m;
  return m;
}

// The path is a function-local static, initialised on first use. Readers and writers go through
// MachineSettingsLock.
std::string& MachineSettingsPath() {
  static std::string path = "/etc/xdg/quillpress/quillworks.ini";
  return path;
}

// The script parameters of the preview events after Sender.
const char* AdapterOf(const std::string& eventName) {
  // Both click events share one adapter. Any other event name gets nullptr, so FireObjectEvent
  // fires it without adding an adapter.
  if (eventName == "OnPreviewClick" || eventName == "OnPreviewDblClick") return "TqpxPreviewClickEvent";
  if (eventName == "OnMouseEnter" || eventName == "OnMouseLeave") return "TqpxMouseEnterViewEvent";
  if (eventName == "OnMouseUp") return "TqpxMouseUpViewEvent";
  return nullptr;
}

// The shift state reaches the script as its integer bit mask.
std::int32_t ShiftValue(TqpxShiftState shift) { return static_cast<std::int32_t>(shift.Mask()); }

}  // namespace

void RegisterReportEventAdapters() {
  static std::once_flag once;
  // call_once registers the three adapters once per process, even when several threads fire
  // preview events.
  std::call_once(once, [] {
    // The parameters after Sender line up with the args vectors the Do* methods build (Button,
    // Shift, Modified). The flagged entries are the slots those methods read back when the event
    // fired.
    RegisterEventAdapter({"TqpxPreviewClickEvent", {{"Sender"}, {"Button"}, {"Shift"}, {"Modified", true}}});
    RegisterEventAdapter({"TqpxMouseEnterViewEvent", {{"Sender"}, {"Refresh", true}}});
    RegisterEventAdapter(
        {"TqpxMouseUpViewEvent", {{"Sender"}, {"X"}, {"Y"}, {"Button"}, {"Shift"}, {"Modified", true}}});
  });
}

void SetMachineSettingsFile(const std::string& path) {
  std::lock_guard g(MachineSettingsLock());
  MachineSettingsPath() = path;
}

std::string MachineSettingsFile() {
  std::lock_guard g(MachineSettingsLock());
  return MachineSettingsPath();
}

// ---- settings and connections -------------------------------------------------------------------------

std::unique_ptr<SettingsStore> TqpxReport::GetIniFile() const { return std::make_unique<SettingsStore>(IniFile); }

void TqpxReport::ApplyConnectionName(const std::string& name) {
  // Nothing happens without a name or without a host callback to receive the connection string.
  if (name.empty() || !OnSetConnection) return;
  // The machine's file has no maker prefix of its own: its sections are those under the maker.
  SettingsStore machine(MachineSettingsFile());
  SettingsStore user("\\Software\\Quillworks");
  // Every hit is passed on. A name present in both sections and both stores gives four calls:
  // Connections from machine then user, then ConnectionsFIB from machine then user.
  for (const char* section : {"Connections", "ConnectionsFIB"})
    for (SettingsStore* store : {&machine, &user})
      if (store->ValueExists(section, name)) OnSetConnection(store->ReadString(section, name));
}

// ---- script procedures ----------------------------------------------------------------------------

void TqpxReport::SetTerminated(bool value) {
  Terminated = value;
  // Another thread may call this while the run is still making its program.
  if (value) reportScript_->RequestStop();
}

void TqpxReport::DoParamEvent(const std::string& procName, std::vector<Value>& args, bool runAlways) {
  // While no report is being prepared, the call is skipped unless runAlways is set. An empty
  // procedure name means no handler.
  if (procName.empty() || !(runAlways || preparing_)) return;
  reportScript_->Script().CallFunction(procName, args);
}

void TqpxReport::DoNotifyEvent(Object* obj, const std::string& procName, bool runAlways) {
  // The object is the one argument passed to the procedure.
  std::vector<Value> args{Value::FromObject(obj)};
  DoParamEvent(procName, args, runAlways);
}

void TqpxReport::DoBeforePrint(TqpxReportComponent* obj) {
  if (!obj) return;
  if (OnBeforePrint) OnBeforePrint(obj);
  // The host callback runs before the object's script procedure, and a null object skips both.
  DoNotifyEvent(obj, obj->OnBeforePrint);
}

void TqpxReport::DoAfterPrint(TqpxReportComponent* obj) {
  if (!obj) return;
  if (OnAfterPrint) OnAfterPrint(obj);
  DoNotifyEvent(obj, obj->OnAfterPrint);
}

void TqpxReport::InternalOnProgressStart(int progressType) {
  if (OnProgressStart) OnProgressStart(*this, progressType);
}

void TqpxReport::InternalOnProgress(int progressType, int progress) {
  if (OnProgress) OnProgress(*this, progressType, progress);
}

void TqpxReport::InternalOnProgressStop(int progressType) {
  if (OnProgressStop) OnProgressStop(*this, progressType);
}

std::string TqpxReport::GetApplicationFolder() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // If /proc/self/exe cannot be read, the current directory is used instead of the executable's
  // folder.
  std::filesystem::path folder = ec ? std::filesystem::current_path(ec) : exe.parent_path();
  std::string s = folder.string();
  // A trailing slash is always added so callers can append a file name directly.
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

// ---- interactive preview --------------------------------------------------------------------------

bool TqpxReport::FireObjectEvent(TqpxComponent* obj, const std::string& eventName, std::vector<Value>& args) {
  if (!obj) return false;
  const ClassInfo* info = obj->GetClassInfo();
  const PropInfo* prop = info ? info->FindProperty(eventName) : nullptr;
  // Only readable event-kind properties qualify. A missing property or a non-event name returns
  // false without touching the script.
  if (!prop || prop->Kind() != PropKind::Event || !prop->CanRead()) return false;
  std::string handler = prop->Get(*obj).ToString();
  // An empty or "0" handler value means no procedure is attached.
  if (handler.empty() || handler == "0") return false;
  TqsScript& program = reportScript_->Script();
  try {
    if (const char* adapter = AdapterOf(eventName)) {
      RegisterReportEventAdapters();
      if (TqsClassVariable* cls = program.FindClass(std::string(obj->ClassName()))) {
        auto* entry = dynamic_cast<TqsEventHelper*>(cls->FindMember(eventName));
        // The class's event entry is added again when it is missing or bound to a different
        // adapter, so the script sees the parameter list that AdapterOf chose.
        if (!entry || entry->AdapterClass != adapter) cls->AddEvent(eventName, adapter);
      }
    }
    // Callers copy writable values back out of args only when this returns true.
    return FireScriptEvent(program, *obj, eventName, args);
  } catch (const std::exception& e) {
    // The error is filed under the object's name, or its class name when unnamed (e.g.
    // "Memo1.OnPreviewClick: ..."). It is reported at once, and false leaves the callers' values
    // untouched.
    std::string where = obj->GetName().empty() ? std::string(obj->ClassName()) : obj->GetName();
    AddError(where + "." + eventName + ": " + e.what());
    ReportErrors();
    return false;
  }
}

void TqpxReport::DoPreviewClick(TqpxComponent* obj, TqpxMouseButton button, TqpxShiftState shift, bool& modified,
                                bool isDouble) {
  if (!obj) return;
  TqpxInteractiveEventsParams params;
  params.Sender = obj;
  params.EventSender = esPreview;
  params.Modified = modified;
  // The object's own click handling runs first and may change Modified before the script sees it.
  obj->MouseClick(isDouble, params);
  modified = params.Modified;
  // The script event runs whether or not a report is being built.
  std::vector<Value> args{Value(static_cast<std::int32_t>(button)), Value(ShiftValue(shift)), Value(modified)};
  // args[2] is the Modified slot. The host callback then gets the value left by both the object
  // and the script.
  if (FireObjectEvent(obj, isDouble ? "OnPreviewDblClick" : "OnPreviewClick", args)) modified = args[2].ToBoolean();
  auto& host = isDouble ? OnDblClickObject : OnClickObject;
  if (host) host(obj, button, shift, modified);
}

void TqpxReport::DoMouseEnter(TqpxComponent* obj, TqpxComponent* previous, TqpxInteractiveEventsParams& params) {
  if (!obj) return;
  obj->MouseEnter(previous, params);
  if (OnMouseEnter) OnMouseEnter(obj);
  std::vector<Value> args{Value(params.Refresh)};
  // Refresh is the only script argument after Sender, and params.Refresh changes only when the
  // event actually fired.
  if (FireObjectEvent(obj, "OnMouseEnter", args)) params.Refresh = args[0].ToBoolean();
}

void TqpxReport::DoMouseLeave(TqpxComponent* obj, long double x, long double y, TqpxComponent* next,
                              TqpxInteractiveEventsParams& params) {
  if (!obj) return;
  obj->MouseLeave(x, y, next, params);
  if (OnMouseLeave) OnMouseLeave(obj);
  std::vector<Value> args{Value(params.Refresh)};
  // OnMouseLeave follows the same order as OnMouseEnter: object, then host callback, then script.
  if (FireObjectEvent(obj, "OnMouseLeave", args)) params.Refresh = args[0].ToBoolean();
}

void TqpxReport::DoMouseUp(TqpxComponent* obj, long double x, long double y, TqpxMouseButton button,
                           TqpxShiftState shift, TqpxInteractiveEventsParams& params) {
  if (!obj) return;
  obj->MouseUp(x, y, button, shift, params);
  if (OnMouseUp) OnMouseUp(obj, x, y, button, shift, params.Modified);
  // Coordinates are rounded for the script by lrint under the current rounding mode. In the
  // default mode 12.6 becomes 13 and 12.5 becomes 12.
  std::vector<Value> args{Value(static_cast<std::int32_t>(std::lrint(static_cast<double>(x)))),
                          Value(static_cast<std::int32_t>(std::lrint(static_cast<double>(y)))),
                          Value(static_cast<std::int32_t>(button)), Value(ShiftValue(shift)), Value(params.Modified)};
  // args[4] is Modified. The host's OnMouseUp has already run with the value from before the
  // script.
  if (FireObjectEvent(obj, "OnMouseUp", args)) params.Modified = args[4].ToBoolean();
}

// ---- prepared pages -------------------------------------------------------------------------------

void TqpxReport::PreviewPagesSelected(TqpxCustomPreviewPages& pages) {
  TqsScript& program = reportScript_->Script();
  auto expose = [&](const char* name, Object* obj) {
    // Names the script already knows are rebound rather than added again, so repeated page
    // selections update the same three variables.
    if (program.FindLocal(name))
      program.SetVariable(name, Value::FromObject(obj));
    else
      program.AddObject(name, obj);
  };
  expose("Report", this);
  expose("PreviewPages", &pages);
  expose("Outline", pages.GetOutline());
}

}  // namespace qpx
