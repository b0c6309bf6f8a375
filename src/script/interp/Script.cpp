// The program object: entries, registration, compiling and running.
#include "platform/AsciiCase.h"
#include "script/interp/Script.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "meta/ClassInfo.h"
#include "script/interp/Exec.h"
#include "script/parser/ILParser.h"

namespace qpx {

using script::RaiseScript;

// Owner tag that AddRTTI puts on library entries. Clear keeps an entry when its AddedBy pointer
// equals this array's address; the text is never compared.
const char kLibraryOwner[] = "library";

namespace {

std::string Lower(std::string_view s) { return LowerAscii(s); }

std::string Upper(std::string_view s) { return UpperAscii(s); }

// Strips spaces, tabs, CR and LF from both ends and returns an empty string for all-whitespace
// input; " a b\r\n" becomes "a b".
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Splits a comma-separated list, trims each piece and drops empty ones, so "Red, ,Green," gives
// {"Red", "Green"}.
std::vector<std::string> SplitNames(const std::string& names) {
  std::vector<std::string> out;
  size_t start = 0;
  // The `<=` lets the text after the last comma be read; when `start` equals the size, substr
  // yields an empty piece, which is dropped.
  while (start <= names.size()) {
    size_t comma = names.find(',', start);
    std::string n = Trim(names.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (!n.empty()) out.push_back(n);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// Both the registry of library modules and its mutex are function-local statics, built on first
// use. The mutex guards the list during registration and while AddRTTI copies it.
std::mutex& ModulesMutex() {
  static std::mutex m;
  return m;
}
std::vector<TqsLibraryModule>& Modules() {
  static std::vector<TqsLibraryModule> list;
  return list;
}

}  // namespace

namespace script {
void AddBuiltinLibrary(TqsScript& prog);

// The static type of a type name as host declarations write it; unknown names are variants so that
// declarations may name classes that are registered later.
TqsVarType TypeOfName(TqsScript* prog, const std::string& name) {
  // Checked in this order: an empty name, then an "array" prefix (case-insensitive), then the
  // newest visible entry of that name, then the class registry. "Array of Integer" lowers to
  // "array of integer" and gives fvtArray. If the newest entry of a name is a variable, only the
  // registry can still make the name a class.
  if (name.empty()) return fvtVariant;
  std::string l = Lower(name);
  if (l == "array" || l.rfind("array ", 0) == 0) return fvtArray;
  TqsCustomVariable* e = prog ? prog->Find(name) : nullptr;
  if (e && e->Kind() == TqsEntryKind::Type) return e->Typ;
  if (e && e->Kind() == TqsEntryKind::Class) return fvtClass;
  if (Registry().Find(name)) return fvtClass;
  return fvtVariant;
}

// A default written in a declaration: a number, a negative number, a string or a constant's name.
Value DefaultOf(TqsScript* prog, const std::string& text) {
  // Tried in this order: a quoted string, an integer, a float, an entry visible from `prog`, then
  // true/false/nil. Because the entry lookup comes first, a constant named "true" would win over
  // the literal. Text that matches nothing gives Null.
  std::string t = Trim(text);
  if (t.size() >= 2 && t.front() == '\'' && t.back() == '\'') {
    std::string s;
    for (size_t i = 1; i + 1 < t.size(); ++i) {
      s += t[i];
      // A doubled quote stands for one quote. For 'it''s', i=3 appends the first quote and skips
      // the second, which gives "it's".
      if (t[i] == '\'' && i + 2 < t.size() && t[i + 1] == '\'') ++i;
    }
    return Value(s);
  }
  std::int64_t i;
  if (ParseInteger(t, i)) return Value::FromInteger(i);
  double d;
  if (ParseTolerantFloat(t, d)) return Value(d);
  if (prog)
    if (TqsCustomVariable* e = prog->Find(t)) return e->GetValue();
  std::string l = Lower(t);
  if (l == "true") return Value(true);
  if (l == "false") return Value(false);
  if (l == "nil") return Value(ObjectRef());
  return Value::Null();
}
}  // namespace script

// Modules are compared by function pointer, so a second registration of the same function adds
// nothing.
void RegisterScriptLibrary(TqsLibraryModule module) {
  std::lock_guard<std::mutex> lock(ModulesMutex());
  auto& list = Modules();
  if (std::find(list.begin(), list.end(), module) == list.end()) list.push_back(module);
}

// ---- entries -------------------------------------------------------------------------------------

TqsCustomVariable::TqsCustomVariable(TqsEntryKind kind, std::string name, TqsVarType typ, std::string typeName)
    : Name(std::move(name)), Typ(typ), TypeName(std::move(typeName)), kind_(kind) {}
TqsCustomVariable::~TqsCustomVariable() = default;

// Base entries have no value and cannot be assigned. Kinds that do not override these raise
// qsLeftSide on any write.
Value TqsCustomVariable::GetValue() { return Value::Null(); }
void TqsCustomVariable::SetValue(const Value&) { RaiseScript("qsLeftSide", "Left side cannot be assigned to"); }

TqsVariable::TqsVariable(std::string name, TqsVarType typ, std::string typeName, TqsEntryKind kind)
    : TqsCustomVariable(kind, std::move(name), typ, std::move(typeName)) {}

// A non-null answer from the host callback wins but is not stored. A Null answer falls back to the
// stored value.
Value TqsVariable::GetValue() {
  if (OnGetVarValue) {
    Value v = OnGetVarValue(Name, Typ, value);
    if (!v.IsNull()) return v;
  }
  return value;
}

void TqsVariable::SetValue(const Value& v) {
  // Writes to read-only entries are dropped without an error; constants rely on this.
  if (IsReadOnly) return;
  switch (Typ) {
    case fvtVariant:
    case fvtArray: value = v; return;
    case fvtClass:
      // Only objects (or nil) go into object variables: a number is never an object.
      if (!v.IsObject() && !v.IsEmptyOrNull()) RaiseScript("qsIncompatible", "Incompatible types");
      value = v;
      return;
    // Typed scalars are converted to the static type on every write, not only at declaration.
    default: value = script::ConvertToType(v, Typ);
  }
}

TqsMethodHelper::TqsMethodHelper(const script::Declaration& decl, TqsCallMethodEvent call, TqsScript* prog)
    : TqsCustomVariable(TqsEntryKind::Method, decl.name, fvtVariant, decl.resultType),
      Decl(decl),
      UpperName(Upper(decl.name)),
      CallEvent(std::move(call)) {
  IsMacro = decl.isMacro;
  // Types are resolved when the method is registered. A class registered later resolves to variant
  // here. Procedures always get a variant result, and Typ mirrors resultType.
  resultType = decl.isFunction ? script::TypeOfName(prog, decl.resultType) : fvtVariant;
  Typ = resultType;
  for (const auto& p : decl.params) {
    paramTypes.push_back(script::TypeOfName(prog, p.typeName));
    // `defaults` stays parallel to `params`, with an empty Value where a parameter has no default.
    defaults.push_back(p.hasDefault ? script::DefaultOf(prog, p.defaultText) : Value());
  }
}

// The procedure owns a child program whose parent is the enclosing program, so the body's locals
// shadow outer names and share the outer run state.
TqsProcVariable::TqsProcVariable(std::string name, bool isFunc, TqsScript* parent)
    : TqsCustomVariable(TqsEntryKind::Proc, std::move(name), fvtVariant, ""),
      IsFunc(isFunc),
      Prog(std::make_unique<TqsScript>(parent)) {
  Prog->ProgName = Name;
}
TqsProcVariable::~TqsProcVariable() = default;

// ---- program -------------------------------------------------------------------------------------

TqsScript::TqsScript(TqsScript* parent) : Parent(parent) {
  // A child program shares its parent's RunState, which holds limits, stop requests and hooks. It
  // copies ExtendedCharset once, at construction; later changes on the parent are not seen.
  if (parent) {
    state_ = parent->state_;
    ExtendedCharset = parent->ExtendedCharset;
  } else {
    // Only a root program owns a RunState, and it records itself as that state's root.
    ownState_ = std::make_unique<script::RunState>();
    state_ = ownState_.get();
    state_->root = this;
  }
}

TqsScript::~TqsScript() {
  // Keeps the shared hook count equal to the number of programs with a run-line hook.
  if (onRunLine_) --state_->hooks;
  // Statements refer to entries; drop them first.
  statements_.clear();
  // items_ holds only non-owning pointers, so it is emptied before owned_ destroys the entries.
  items_.clear();
  owned_.clear();
  retired_.clear();
  scriptObjects.clear();
}

TqsScript* TqsScript::Root() {
  TqsScript* p = this;
  while (p->Parent) p = p->Parent;
  return p;
}

TqsCustomVariable* TqsScript::Add(std::unique_ptr<TqsCustomVariable> entry) {
  TqsCustomVariable* raw = entry.get();
  // An entry with no owner tag inherits the program's current AddedBy. This is how AddRTTI tags
  // library entries.
  if (!raw->AddedBy) raw->AddedBy = AddedBy;
  // Duplicate names are allowed. Each name's bucket grows at the end, and lookups take the back,
  // so the newest entry shadows older ones.
  items_[Lower(raw->Name)].push_back(raw);
  owned_.push_back(std::move(entry));
  return raw;
}

TqsCustomVariable* TqsScript::FindLocal(const std::string& name) const {
  auto it = items_.find(Lower(name));
  if (it == items_.end() || it->second.empty()) return nullptr;
  return it->second.back();
}

// Walks from this program up through its parents. The first program with a non-empty bucket
// answers, even when its entry is of another kind than the caller wants.
TqsCustomVariable* TqsScript::Find(const std::string& name) const {
  std::string l = Lower(name);
  for (const TqsScript* p = this; p; p = p->Parent) {
    auto it = p->items_.find(l);
    if (it != p->items_.end() && !it->second.empty()) return it->second.back();
  }
  return nullptr;
}

TqsClassVariable* TqsScript::FindClass(const std::string& name) {
  if (name.empty()) return nullptr;
  std::string l = Lower(name);
  for (const TqsScript* p = this; p; p = p->Parent) {
    auto it = p->items_.find(l);
    if (it == p->items_.end()) continue;
    // Unlike Find, each bucket is scanned newest-first for a Class entry, so a variable of the
    // same name does not hide the class.
    for (auto e = it->second.rbegin(); e != it->second.rend(); ++e)
      if ((*e)->Kind() == TqsEntryKind::Class) return static_cast<TqsClassVariable*>(*e);
  }
  // A class known only to the registry is registered in the root program, so every program sharing
  // that root sees it afterwards.
  if (const ClassInfo* info = Registry().Find(name))
    return Root()->AddClass(info, info->Base() ? info->Base()->Name() : std::string());
  return nullptr;
}

void TqsScript::RemoveEntry(TqsCustomVariable* entry) {
  auto it = items_.find(Lower(entry->Name));
  if (it != items_.end()) {
    auto& v = it->second;
    v.erase(std::remove(v.begin(), v.end(), entry), v.end());
    // Only the name index changes here; ownership stays with the caller.
    if (v.empty()) items_.erase(it);
  }
}

void TqsScript::AddType(const std::string& name, TqsVarType typ) {
  // Like the other Add* helpers, this one ignores a name already visible here or in any parent,
  // without reporting it.
  if (Find(name)) return;
  Add(std::make_unique<TqsTypeVariable>(name, typ, name));
}

void TqsScript::AddConst(const std::string& name, const std::string& typeName, const Value& value) {
  if (Find(name)) return;
  auto v = std::make_unique<TqsVariable>(name, script::TypeOfName(this, typeName), typeName);
  // The value is converted once, to the static type. IsReadOnly then makes later SetValue calls
  // no-ops.
  v->value = script::ConvertToType(value, v->Typ);
  v->IsReadOnly = true;
  Add(std::move(v));
}

void TqsScript::AddVariable(const std::string& name, const std::string& typeName, const Value& value) {
  if (Find(name)) return;
  auto v = std::make_unique<TqsVariable>(name, script::TypeOfName(this, typeName), typeName);
  // Goes through SetValue, so a class-typed variable given a non-object raises qsIncompatible.
  v->SetValue(value);
  // The callback is copied when the variable is added. Later changes to the program's
  // OnGetVarValue do not reach this variable.
  v->OnGetVarValue = OnGetVarValue;
  Add(std::move(v));
}

void TqsScript::AddObject(const std::string& name, Object* obj) {
  if (Find(name)) return;
  // A null object is stored under the class name "TObject".
  std::string cls = obj ? std::string(obj->ClassName()) : std::string("TObject");
  // Registers the object's class on first use when the registry describes it.
  if (obj) FindClass(cls);
  auto v = std::make_unique<TqsVariable>(name, fvtClass, cls);
  v->value = Value::FromObject(obj);
  Add(std::move(v));
}

void TqsScript::AddEnum(const std::string& typeName, const std::string& names) {
  // No check for existing names is made here, so a repeated enum adds entries that shadow the
  // older ones.
  Add(std::make_unique<TqsTypeVariable>(typeName, fvtEnum, typeName));
  std::int32_t i = 0;
  for (const std::string& n : SplitNames(names)) {
    auto v = std::make_unique<TqsVariable>(n, fvtEnum, typeName);
    // Values count from 0 in list order: "Red,Green,Blue" gives Red=0, Green=1, Blue=2.
    v->value = Value(i++);
    v->IsReadOnly = true;
    Add(std::move(v));
  }
}

void TqsScript::AddEnumSet(const std::string& typeName, const std::string& names) {
  Add(std::make_unique<TqsTypeVariable>(typeName, fvtEnum, typeName));
  // Each name gets the next power of two (1, 2, 4, ...), so members can be combined and tested
  // bitwise.
  std::int64_t bit = 1;
  for (const std::string& n : SplitNames(names)) {
    auto v = std::make_unique<TqsVariable>(n, fvtEnum, typeName);
    v->value = Value::FromInteger(bit);
    bit <<= 1;
    v->IsReadOnly = true;
    Add(std::move(v));
  }
}

TqsMethodHelper* TqsScript::AddMethod(const std::string& declaration, TqsCallMethodEvent call,
                                      const std::string& category, const std::string& description) {
  auto m = std::make_unique<TqsMethodHelper>(script::ParseDeclaration(declaration), std::move(call), this);
  m->Category = category;
  m->Description = description;
  return static_cast<TqsMethodHelper*>(Add(std::move(m)));
}

TqsClassVariable* TqsScript::AddClass(const ClassInfo* info, const std::string& ancestorName) {
  if (!info) return nullptr;
  return AddClass(info->Name(), ancestorName);
}

TqsClassVariable* TqsScript::AddClass(const std::string& className, const std::string& ancestorName) {
  std::string l = Lower(className);
  for (const TqsScript* p = this; p; p = p->Parent) {
    auto it = p->items_.find(l);
    if (it == p->items_.end()) continue;
    // An existing Class entry anywhere in the chain is returned instead of adding a second one.
    for (TqsCustomVariable* e : it->second)
      if (e->Kind() == TqsEntryKind::Class) return static_cast<TqsClassVariable*>(e);
  }
  // `info` may be null. The class is then still registered, by name only.
  const ClassInfo* info = Registry().Find(className);
  // The ancestor's entry first, so that the chain of entries mirrors the class descriptions.
  if (!ancestorName.empty()) FindClass(ancestorName);
  auto c = std::make_unique<TqsClassVariable>(className, ancestorName, info, this);
  TqsClassVariable* raw = c.get();
  // The default property is copied from the ancestor entry at creation. A default set on the
  // ancestor later is not inherited.
  if (TqsClassVariable* anc = raw->AncestorEntry()) raw->DefProperty = anc->DefProperty;
  Add(std::move(c));
  return raw;
}

void TqsScript::AddRTTI() {
  // The flag makes repeat calls no-ops; Clear does not reset it, because it keeps the library
  // entries.
  if (rttiAdded_) return;
  rttiAdded_ = true;
  // Everything added below gets the library tag, so Clear keeps it. The caller's tag is restored
  // at the end.
  const void* saved = AddedBy;
  AddedBy = kLibraryOwner;
  script::AddBuiltinLibrary(*this);
  for (const ClassInfo* info : Registry().Classes()) AddClass(info, info->Base() ? info->Base()->Name() : "");
  for (const EnumInfo* e : Registry().Enums()) {
    // A registry enum is skipped when its name is already visible.
    if (Find(e->Name())) continue;
    std::string names;
    // Values are joined with commas to reuse AddEnum; {A, B} becomes "A,B".
    for (const std::string& v : e->Values()) names += (names.empty() ? "" : ",") + v;
    AddEnum(e->Name(), names);
  }
  // Modules run on a copy taken under the lock. A module that calls RegisterScriptLibrary
  // therefore does not lock the non-recursive mutex twice.
  std::vector<TqsLibraryModule> modules;
  {
    std::lock_guard<std::mutex> lock(ModulesMutex());
    modules = Modules();
  }
  for (TqsLibraryModule m : modules) m(*this);
  AddedBy = saved;
}

void TqsScript::Clear() {
  // Raises instead of freeing statements that a run may still be executing.
  if (IsRunning) RaiseScript("qsClearRunning", "A running program cannot be cleared");
  statements_.clear();
  procs.clear();
  scriptObjects.clear();
  retired_.clear();
  // Only entries tagged kLibraryOwner survive. The index is rebuilt from them in owned_ order, so
  // the newest entry of a name stays last in its bucket.
  std::vector<std::unique_ptr<TqsCustomVariable>> keep;
  for (auto& e : owned_) {
    if (e->AddedBy == kLibraryOwner) keep.push_back(std::move(e));
  }
  items_.clear();
  owned_ = std::move(keep);
  for (auto& e : owned_) items_[Lower(e->Name)].push_back(e.get());
  ErrorMsg.clear();
  ErrorPos.clear();
  ErrorUnit.clear();
}

void TqsScript::ClearItems(const void* owner) {
  if (IsRunning) RaiseScript("qsClearRunning", "A running program cannot be cleared");
  std::vector<std::unique_ptr<TqsCustomVariable>> keep;
  for (auto& e : owned_) {
    // Owners are compared as pointers; a nullptr owner removes every untagged entry.
    if (e->AddedBy == owner) {
      RemoveEntry(e.get());
      retired_.push_back(std::move(e));
    } else {
      keep.push_back(std::move(e));
    }
  }
  owned_ = std::move(keep);
}

void TqsScript::SetOnRunLine(TqsRunLineEvent e) {
  if (onRunLine_) --state_->hooks;
  onRunLine_ = std::move(e);
  // Replacing one hook with another leaves the count unchanged; setting an empty hook lowers it by
  // one.
  if (onRunLine_) ++state_->hooks;
}

bool TqsScript::Terminated() const {
  // Either the Terminated bit in the pending flags or the atomic request set by Terminate counts
  // as stopped.
  return (state_->pending & script::RunState::kTerminated) != 0 ||
         state_->stopRequested.load(std::memory_order_acquire);
}

std::string TqsScript::LastSourcePos() const {
  // Empty when no statement is current.
  return state_->current ? state_->current->pos.Text() : std::string();
}

void TqsScript::Terminate() {
  // Safe from any thread: the run sees the request before its next statement (at once when called
  // from the running thread, within a few statements from another).
  state_->stopRequested.store(true, std::memory_order_release);
  // Only atomics are written here. A zero countdown makes the run check its stop conditions before
  // its next statement.
  state_->countdown.store(0, std::memory_order_relaxed);
}

void TqsScript::SetRunLimits(double seconds, std::int64_t statements) {
  script::RunState& st = *state_;
  // A value of seconds at or below 0 removes the deadline. SetRunLimits(2.5, 1000) sets the
  // deadline to now plus 2.5 s and allows 1000 statements.
  st.hasDeadline = seconds > 0;
  if (st.hasDeadline)
    st.deadline = std::chrono::steady_clock::now() +
                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
  // A count at or below 0 is stored as -1, which means no statement limit.
  st.statementsLeft = statements > 0 ? statements : -1;
  st.lastInterval = st.countdown.load(std::memory_order_relaxed);
}

void TqsScript::SetStopFlag(const std::atomic<bool>* flag, std::string text) {
  // The flag is only pointed to, so the host must keep it alive until it is removed with nullptr.
  state_->stopFlag = flag;
  state_->stopText = std::move(text);
}

bool TqsScript::Compile() {
  // Errors are cleared first, so a true result also leaves empty error fields.
  ErrorMsg.clear();
  ErrorPos.clear();
  ErrorUnit.clear();
  if (IsRunning) {
    ErrorMsg = "A running program cannot be compiled";
    return false;
  }
  script::TqsUnitSource units;
  units.IncludePath = IncludePath;
  units.MainFile = SourceFile;
  units.Access = FileAccess;
  // Wraps the host callback so it receives this program as the sender.
  if (OnGetUnit) units.OnGetUnit = [this](const std::string& name, std::string& text) { return OnGetUnit(this, name, text); };
  script::ParseResult r;
  try {
    r = script::ParseScript(Lines, SyntaxType, &units);
  } catch (const std::exception& e) {
    ErrorMsg = e.what();
    return false;
  }
  if (!r.Ok()) {
    ErrorMsg = r.errorMsg;
    ErrorPos = r.errorPos.ToString();
    ErrorUnit = r.errorUnit;
    return ErrorMsg.empty();
  }
  // Errors raised while compiling the tree are reported through ErrorMsg, which decides the
  // result.
  ParseILScript(*r.tree);
  return ErrorMsg.empty();
}

bool TqsScript::Execute() {
  script::RunState& st = *state_;
  if (IsRunning) {
    ErrorMsg = "The program is already running";
    return false;
  }
  st.pending = 0;
  // A Terminate called before Execute is cleared here and does not stop this run.
  st.stopRequested.store(false, std::memory_order_relaxed);
  st.errorSet = false;
  st.depth = 0;
  // The address of a local in this frame is recorded as the run's stack base.
  char base = 0;
  st.stackBase = &base;
  IsRunning = true;
  MainProg = true;
  // The previous running program is saved and restored after the run, so nested runs that share
  // the state put it back.
  TqsScript* prevRunning = st.running;
  st.running = this;
  ErrorMsg.clear();
  ErrorPos.clear();
  ErrorUnit.clear();
  bool ok = true;
  try {
    for (auto& list : statements_) {
      // Any pending flag, such as terminate or exit, stops the remaining statement lists.
      if (st.pending) break;
      list->Exec();
    }
  } catch (const std::exception& e) {
    ok = false;
    ErrorMsg = e.what();
    // Uses the position stored with the error when one was set, otherwise the last statement
    // reached.
    ErrorPos = st.errorSet ? st.errorPos.Text() : LastSourcePos();
    ErrorUnit = st.errorUnit;
  }
  // Terminate stays visible to the host after the run; exit and loop flags do not.
  st.pending &= script::RunState::kTerminated;
  st.running = prevRunning;
  IsRunning = false;
  MainProg = false;
  return ok;
}

Value TqsScript::CallFunction(const std::string& name, std::vector<Value>& params) {
  TqsCustomVariable* e = Find(name);
  if (!e) throw script::ScriptError("qsUndeclared", "Undeclared identifier: '" + name + "'");
  script::RunState& st = *state_;
  if (e->Kind() == TqsEntryKind::Method) return script::InvokeHost(static_cast<TqsMethodHelper*>(e), nullptr, nullptr, params);
  if (e->Kind() != TqsEntryKind::Proc) throw script::ScriptError("qsNotProc", "'" + name + "' is not a procedure");
  // Only a call from outside any run resets the stored error position.
  bool outer = !IsRunning && st.depth == 0;
  // The caller's exit or loop flags are set aside so they do not cut the called procedure short.
  // They are restored on success and on failure.
  std::uint8_t savedFlow = st.pending & script::RunState::kFlow;
  st.pending &= static_cast<std::uint8_t>(~script::RunState::kFlow);
  if (outer) st.errorSet = false;
  try {
    auto* proc = static_cast<TqsProcVariable*>(e);
    // The procedure works on a copy of the arguments. Only `var` parameters are copied back: for
    // p(a, var b) called with {1, 2}, where b becomes 5, params ends as {1, 5}.
    std::vector<Value> work(params);
    Value r = script::InvokeProc(proc, work, st);
    st.pending |= savedFlow;
    for (size_t i = 0; i < proc->params.size() && i < params.size(); ++i)
      if (proc->params[i]->IsVarParam) params[i] = std::move(work[i]);
    return r;
  } catch (const std::exception& ex) {
    // The error text and position are recorded before rethrowing, so the host sees them in both
    // ways.
    st.pending |= savedFlow;
    ErrorMsg = ex.what();
    ErrorPos = st.errorSet ? st.errorPos.Text() : LastSourcePos();
    throw;
  }
}

Value TqsScript::Evaluate(const std::string& expression) {
  script::RunState& st = *state_;
  // Inside a run the expression sees the locals of the procedure being run.
  TqsScript* parent = this;
  // During a run of this program tree, the temporary program hangs under the procedure being run,
  // so that procedure's locals are visible.
  if (Root()->IsRunning && st.running && st.running->Root() == Root()) parent = st.running;
  // The temporary program shares the run state and is destroyed when Evaluate returns. The result
  // is returned by value.
  TqsScript tmp(parent);
  tmp.noLineReports = true;
  tmp.OnGetVarValue = OnGetVarValue;
  tmp.SyntaxType = SyntaxType;
  // The library is added to the temporary program only if the root lacks it.
  if (!Root()->RTTIAdded()) tmp.AddRTTI();
  // The syntax name is compared case-insensitively. An unknown syntax uses the Pascal form.
  std::string lang = Lower(SyntaxType);
  if (lang == "c++script")
    tmp.Lines = "Variant qsEvaluateFUNC() { return " + expression + "; } {}";
  else if (lang == "basicscript")
    tmp.Lines = "function qsEvaluateFUNC\r\nreturn " + expression + "\r\nend function";
  else if (lang == "jscript")
    tmp.Lines = "function qsEvaluateFUNC() { return (" + expression + "); }";
  else
    tmp.Lines = "function qsEvaluateFUNC: Variant; begin Result := " + expression + " end; begin end.";
  // When this flag is set, the returned value is an error message rather than a result, so callers
  // must check it.
  EvaluteRiseError = false;
  if (!tmp.Compile()) {
    EvaluteRiseError = true;
    return Value(tmp.ErrorMsg);
  }
  TqsCustomVariable* f = tmp.FindLocal("qsEvaluateFUNC");
  if (!f || f->Kind() != TqsEntryKind::Proc) {
    EvaluteRiseError = true;
    return Value(std::string("Expression expected"));
  }
  // The wrapped function is called with no arguments.
  return script::InvokeProc(static_cast<TqsProcVariable*>(f), nullptr, 0, st);
}

Value TqsScript::GetVariable(const std::string& name) {
  TqsCustomVariable* e = Find(name);
  if (!e) throw script::ScriptError("qsUndeclared", "Undeclared identifier: '" + name + "'");
  return e->GetValue();
}

void TqsScript::SetVariable(const std::string& name, const Value& value) {
  TqsCustomVariable* e = Find(name);
  if (!e) throw script::ScriptError("qsUndeclared", "Undeclared identifier: '" + name + "'");
  // The outcome depends on the entry's kind: read-only variables ignore the write, and entries
  // without a settable value raise qsLeftSide.
  e->SetValue(value);
}

}  // namespace qpx
