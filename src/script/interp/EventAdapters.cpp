// Event adapters: the registry of adapter classes and the firing of script event handlers.
#include "platform/AsciiCase.h"
#include "script/interp/EventAdapters.h"

#include <cctype>
#include <map>
#include <mutex>

#include "meta/ClassInfo.h"
#include "platform/Texts.h"
#include "script/interp/Exec.h"
#include "script/interp/Script.h"

namespace qpx {

namespace {

std::string Lower(const std::string& s) { return LowerAscii(s); }

// Adapter classes keyed by lower-cased name and guarded by lock. The constructor seeds the
// built-in classes and puts a non-var Sender in front of each list, so TqsKeyEvent ends up with
// three parameters: Sender, var Key, Shift.
struct AdapterRegistry {
  std::mutex lock;
  std::map<std::string, TqsEventAdapterClass> byName;
  AdapterRegistry() {
    auto add = [this](std::string name, std::vector<TqsEventParam> params) {
      params.insert(params.begin(), TqsEventParam{"Sender", false});
      std::string key = Lower(name);
      byName[key] = TqsEventAdapterClass{std::move(name), std::move(params)};
    };
    add("TqsNotifyEvent", {});
    add("TqsMouseEvent", {{"Button", false}, {"Shift", false}, {"X", false}, {"Y", false}});
    add("TqsMouseMoveEvent", {{"Shift", false}, {"X", false}, {"Y", false}});
    add("TqsKeyEvent", {{"Key", true}, {"Shift", false}});
    add("TqsKeyPressEvent", {{"Key", true}});
    add("TqsCloseEvent", {{"Action", true}});
    add("TqsCloseQueryEvent", {{"CanClose", true}});
    add("TqsCanResizeEvent", {{"NewWidth", true}, {"NewHeight", true}, {"Resize", true}});
  }
};

AdapterRegistry& Adapters() {
  // A function-local static is built on first use, so lookups and registrations always see the
  // built-ins.
  static AdapterRegistry registry;
  return registry;
}

std::string Replace(std::string text, const std::string& what, const std::string& with) {
  // Only the first occurrence is replaced; each message template fills each placeholder once.
  size_t at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

// "TqsKeyEvent(Sender, var Key, Shift)", for error messages.
std::string Signature(const TqsEventAdapterClass& a) {
  std::string s = a.name + "(";
  for (size_t i = 0; i < a.params.size(); ++i) {
    if (i) s += ", ";
    if (a.params[i].isVar) s += "var ";
    s += a.params[i].name;
  }
  return s + ")";
}

// Records the error in the program, as a failed run would, and throws it.
[[noreturn]] void Fail(TqsScript& prog, const char* name, const std::string& text) {
  prog.ErrorMsg = text;
  // These failures have no place in the source, so no position is kept from an earlier error.
  prog.ErrorPos.clear();
  throw script::ScriptError(name, text);
}

TqsEventHelper* EventEntry(TqsScript& prog, Object& obj, const std::string& eventName) {
  TqsClassVariable* cls = prog.FindClass(std::string(obj.ClassName()));
  TqsCustomVariable* m = cls ? cls->FindMember(eventName) : nullptr;
  // A missing class entry, a missing member and a member of another kind all give qsNoEvent; the
  // cast below relies on this Event check.
  if (!m || m->Kind() != TqsEntryKind::Event)
    Fail(prog, "qsNoEvent",
         Replace(Replace(Tr("qsNoEvent", "Class %c has no event '%e'"), "%c", std::string(obj.ClassName())), "%e",
                 eventName));
  return static_cast<TqsEventHelper*>(m);
}

}  // namespace

const TqsEventAdapterClass* FindEventAdapter(const std::string& name) {
  AdapterRegistry& r = Adapters();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.byName.find(Lower(name));
  // The pointer addresses the map's node, which registering other names does not move; registering
  // the same name again replaces what it points to.
  return it == r.byName.end() ? nullptr : &it->second;
}

void RegisterEventAdapter(TqsEventAdapterClass adapter) {
  if (adapter.params.empty() || Lower(adapter.params.front().name) != "sender")
    throw Exception("qsBadAdapter", "Event adapter '" + adapter.name + "' must take Sender first");
  AdapterRegistry& r = Adapters();
  std::lock_guard<std::mutex> g(r.lock);
  std::string key = Lower(adapter.name);
  r.byName[key] = std::move(adapter);
}

const TqsEventAdapterClass& EventAdapterOf(TqsScript& prog, Object& obj, const std::string& eventName) {
  TqsEventHelper* e = EventEntry(prog, obj, eventName);
  // An entry without an adapter class name falls back to TqsNotifyEvent, which takes only Sender.
  const TqsEventAdapterClass* a = FindEventAdapter(e->AdapterClass.empty() ? "TqsNotifyEvent" : e->AdapterClass);
  if (!a)
    Fail(prog, "qsNoAdapter",
         Replace(Tr("qsNoAdapter", "Unknown event adapter class '%s'"), "%s", e->AdapterClass));
  return *a;
}

bool FireScriptEvent(TqsScript& prog, const ObjectRef& ref, const std::string& eventName, std::vector<Value>& args) {
  Object* obj = ref.Get();
  if (!obj) return false;
  TqsEventHelper* e = EventEntry(prog, *obj, eventName);
  // The handler's name is the event property's value; a host-only event has none to run.
  if (!e->published) return false;
  std::string handler = static_cast<const PropInfo*>(e->published)->Get(*obj).ToString();
  // The property's value, turned to text, is the handler's name; empty or "0" means no handler is
  // set.
  if (handler.empty() || handler == "0") return false;
  const TqsEventAdapterClass& adapter = EventAdapterOf(prog, *obj, eventName);

  // args excludes Sender: a TqsKeyEvent firing needs exactly 2.
  if (args.size() + 1 != adapter.params.size())
    Fail(prog, "qsEventArgs",
         Replace(Replace(Tr("qsEventArgs", "Event '%e' takes %n arguments after Sender"), "%e", eventName), "%n",
                 std::to_string(adapter.params.size() - 1)));
  TqsCustomVariable* entry = prog.Find(handler);
  if (!entry || entry->Kind() != TqsEntryKind::Proc)
    Fail(prog, "qsEventMissing",
         Replace(Replace(Tr("qsEventMissing", "Event handler '%h' of '%e' is not a procedure of the script"), "%h",
                         handler),
                 "%e", eventName));
  auto* proc = static_cast<TqsProcVariable*>(entry);
  // Only the counts are compared, Sender included; the names and var markers of the handler's
  // parameters are not checked against the adapter.
  if (proc->params.size() != adapter.params.size())
    Fail(prog, "qsEventParams",
         Replace(Replace(Tr("qsEventParams", "Event handler '%h' does not match %a"), "%h", handler), "%a",
                 Signature(adapter)));

  std::vector<Value> full;
  full.reserve(adapter.params.size());
  // full[0] is Sender, so full[i] lines up with args[i - 1] when var values are copied back after
  // the run; non-var arguments keep what the caller passed.
  full.push_back(Value::FromObject(obj));
  full.insert(full.end(), args.begin(), args.end());

  // The run state is taken from the program that owns the procedure.
  script::RunState& st = proc->Prog->State();
  // Only an outermost firing (nothing running, depth 0) clears errorSet, so a firing nested in a
  // run keeps the error position already recorded.
  bool outer = !prog.Root()->IsRunning && st.depth == 0;
  // A handler fired from inside a running statement must not disturb its pending break/exit.
  std::uint8_t savedFlow = st.pending & script::RunState::kFlow;
  st.pending &= static_cast<std::uint8_t>(~script::RunState::kFlow);
  if (outer) st.errorSet = false;
  try {
    script::InvokeProc(proc, full, st);
    st.pending |= savedFlow;
  } catch (const std::exception& ex) {
    st.pending |= savedFlow;
    prog.ErrorMsg = ex.what();
    // A position recorded during the run wins; otherwise the program's last source position is
    // used, and the exception goes on to the caller.
    prog.ErrorPos = st.errorSet ? st.errorPos.Text() : prog.LastSourcePos();
    throw;
  }
  // The procedure has already written its `var` parameters into `full`.
  for (size_t i = 1; i < adapter.params.size(); ++i)
    if (adapter.params[i].isVar) args[i - 1] = std::move(full[i]);
  return true;
}

}  // namespace qpx
