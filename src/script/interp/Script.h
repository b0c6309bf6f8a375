#pragma once
// The script program `TqsScript`: its named entries, host registration, compilation of a syntax tree
// into executable objects, and running them.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "meta/Value.h"
#include "script/interp/Declaration.h"
#include "script/interp/Types.h"

namespace qpx {

class ClassInfo;
class FileAccessPolicy;
class TqsScript;
class TqsClassVariable;
class TqsProcVariable;

namespace script {
struct Expr;
struct Stmt;
struct StmtList;
struct RunState;
struct SyntaxNode;
struct SyntaxTree;
class Compiler;
}  // namespace script

enum class TqsEntryKind : std::uint8_t {
  Variable,
  Type,
  Param,
  Proc,
  Method,
  Property,
  Component,
  Event,
  Class,
};

// Reads a variable's value from the host: (name, type, old value) -> value; Null means "no answer".
using TqsGetVarValueEvent = std::function<Value(const std::string& name, TqsVarType type, const Value& old)>;
// A host function or method: instance (nullptr for plain functions), class entry (nullptr for plain
// functions), upper-cased name ("NAME.GET"/"NAME.SET" for indexed properties), arguments that the
// callee may change (`var` parameters are copied back).
using TqsCallMethodEvent =
    std::function<Value(Object* instance, TqsClassVariable* cls, const std::string& name, std::vector<Value>& params)>;
using TqsGetPropEvent = std::function<Value(Object* instance, TqsClassVariable* cls, const std::string& name)>;
using TqsSetPropEvent =
    std::function<void(Object* instance, TqsClassVariable* cls, const std::string& name, const Value& value)>;
using TqsRunLineEvent = std::function<void(TqsScript* sender, const std::string& unitName, const std::string& pos)>;
using TqsGetUnitEvent = std::function<bool(TqsScript* sender, const std::string& unitName, std::string& unitText)>;

class TqsCustomVariable {
public:
  TqsCustomVariable(TqsEntryKind kind, std::string name, TqsVarType typ, std::string typeName);
  virtual ~TqsCustomVariable();
  TqsCustomVariable(const TqsCustomVariable&) = delete;
  TqsCustomVariable& operator=(const TqsCustomVariable&) = delete;

  TqsEntryKind Kind() const { return kind_; }
  virtual Value GetValue();
  virtual void SetValue(const Value& v);

  std::string Name;
  TqsVarType Typ;
  std::string TypeName;
  bool IsReadOnly = false;
  bool IsMacro = false;
  bool NeedResult = true;
  TqsCustomVariable* RefItem = nullptr;
  std::string SourcePos;
  std::string SourceUnit;
  const void* AddedBy = nullptr;
  TqsGetVarValueEvent OnGetVarValue;

protected:
  TqsEntryKind kind_;
};

// A variable or constant. Writing converts to the static type; read-only entries ignore writes.
class TqsVariable : public TqsCustomVariable {
public:
  TqsVariable(std::string name, TqsVarType typ, std::string typeName, TqsEntryKind kind = TqsEntryKind::Variable);
  Value GetValue() override;
  void SetValue(const Value& v) override;

  // Fixed arrays: the low bound of each dimension (dynamic arrays have none and index from 0).
  std::vector<std::int64_t> lowBounds;
  TqsVarType elemType = fvtVariant;
  // Parameters only.
  bool IsOptional = false;
  bool IsVarParam = false;
  Value DefValue;

  Value value;
};
using TqsParamItem = TqsVariable;

class TqsTypeVariable : public TqsCustomVariable {
public:
  TqsTypeVariable(std::string name, TqsVarType typ, std::string typeName)
      : TqsCustomVariable(TqsEntryKind::Type, std::move(name), typ, std::move(typeName)) {}
};

// A host function or method.
class TqsMethodHelper : public TqsCustomVariable {
public:
  TqsMethodHelper(const script::Declaration& decl, TqsCallMethodEvent call, TqsScript* prog);
  script::Declaration Decl;
  std::string UpperName;
  std::string Category;
  std::string Description;
  TqsCallMethodEvent CallEvent;
  std::vector<TqsVarType> paramTypes;
  std::vector<Value> defaults;  // Empty where the parameter has no default
  bool IsConstructor = false;
  TqsVarType resultType = fvtVariant;
  // Set on the built-in library's Length: the compiler may count a string in place instead of
  // copying it into an argument list.
  bool isLengthIntrinsic = false;
};

// A host property served by callbacks, or an indexed property served by the method callback.
class TqsPropertyHelper : public TqsCustomVariable {
public:
  TqsPropertyHelper(std::string name, TqsVarType typ, std::string typeName)
      : TqsCustomVariable(TqsEntryKind::Property, std::move(name), typ, std::move(typeName)) {}
  TqsGetPropEvent GetEvent;
  TqsSetPropEvent SetEvent;
  // Indexed properties.
  bool indexed = false;
  std::vector<TqsVarType> indexTypes;
  TqsCallMethodEvent CallEvent;
  // Published properties read through the class description.
  const void* published = nullptr;
};

// An event property of a host class and the adapter that turns its calls into script calls.
class TqsEventHelper : public TqsCustomVariable {
public:
  TqsEventHelper(std::string name, std::string adapterClass)
      : TqsCustomVariable(TqsEntryKind::Event, std::move(name), fvtVariant, adapterClass),
        AdapterClass(std::move(adapterClass)) {}
  std::string AdapterClass;
  const void* published = nullptr;
};

// A registered host class.
class TqsClassVariable : public TqsCustomVariable {
public:
  TqsClassVariable(std::string name, std::string ancestor, const ClassInfo* info, TqsScript* prog);
  ~TqsClassVariable() override;

  void AddConstructor(const std::string& declaration, TqsCallMethodEvent call);
  void AddMethod(const std::string& declaration, TqsCallMethodEvent call);
  void AddProperty(const std::string& name, const std::string& typeName, TqsGetPropEvent get,
                   TqsSetPropEvent set = nullptr);
  void AddIndexProperty(const std::string& name, const std::string& indexTypes, const std::string& typeName,
                        TqsCallMethodEvent call, bool isDefault = false);
  void AddDefaultProperty(const std::string& name, const std::string& indexTypes, const std::string& typeName,
                          TqsCallMethodEvent call);
  void AddEvent(const std::string& name, const std::string& adapterClass);

  // A member of this class or its ancestors (registered members first, then published properties).
  TqsCustomVariable* FindMember(const std::string& name);
  TqsClassVariable* AncestorEntry() const;
  bool InheritsFrom(const TqsClassVariable* other) const;

  const ClassInfo* ClassRef = nullptr;
  std::string Ancestor;
  TqsPropertyHelper* DefProperty = nullptr;

private:
  TqsCustomVariable* FindOwn(const std::string& lowerName);
  TqsScript* prog_;
  std::vector<std::unique_ptr<TqsCustomVariable>> members_;
  std::map<std::string, TqsCustomVariable*> byName_;
};

// A procedure or function written in the script.
class TqsProcVariable : public TqsCustomVariable {
public:
  TqsProcVariable(std::string name, bool isFunc, TqsScript* parent);
  ~TqsProcVariable() override;

  bool IsFunc;
  bool Executing = false;
  bool bodyCompiled = false;
  std::unique_ptr<TqsScript> Prog;
  std::vector<TqsVariable*> params;
  std::vector<TqsVariable*> locals;  // every variable of Prog, parameters and Result included
  TqsVariable* result = nullptr;
  std::unique_ptr<script::StmtList> body;
  // The outermost program, looked up on the first call.
  TqsScript* rootProg = nullptr;
};

class TqsScript {
public:
  explicit TqsScript(TqsScript* parent = nullptr);
  ~TqsScript();
  TqsScript(const TqsScript&) = delete;
  TqsScript& operator=(const TqsScript&) = delete;

  // Registration.
  void AddType(const std::string& name, TqsVarType typ);
  void AddConst(const std::string& name, const std::string& typeName, const Value& value);
  void AddVariable(const std::string& name, const std::string& typeName, const Value& value);
  void AddObject(const std::string& name, Object* obj);
  void AddEnum(const std::string& typeName, const std::string& names);
  void AddEnumSet(const std::string& typeName, const std::string& names);
  TqsMethodHelper* AddMethod(const std::string& declaration, TqsCallMethodEvent call,
                             const std::string& category = "", const std::string& description = "");
  // A host class; does nothing (and returns the existing entry) for a name already registered.
  TqsClassVariable* AddClass(const ClassInfo* info, const std::string& ancestorName);
  TqsClassVariable* AddClass(const std::string& className, const std::string& ancestorName);
  // Adds the built-in library and the classes of the class descriptions; once per program.
  void AddRTTI();
  void Clear();
  void ClearItems(const void* owner);
  void RemoveItems(const void* owner) { ClearItems(owner); }

  // Running.
  bool Compile();
  bool Execute();
  bool Run() { return Compile() && Execute(); }
  // Stops the run before its next statement; may be called from any thread.
  void Terminate();
  // Limits for everything this program runs from now on (shared with its procedures, units and
  // evaluations): a deadline `seconds` from now and a number of statements; 0 lifts a limit. A run
  // that reaches one ends with "Script stopped: time limit reached" (or "...statement limit
  // reached") at the statement it was at.
  void SetRunLimits(double seconds, std::int64_t statements = 0);
  // A flag the host owns, looked at with the limits: when it becomes true the run ends with `text`
  // as its error, or quietly like Terminate when `text` is empty. nullptr removes it.
  void SetStopFlag(const std::atomic<bool>* flag, std::string text = {});
  // Calls a procedure or function by name; the values of `var` parameters come back in `params`
  // (the other arguments are left as they were).
  Value CallFunction(const std::string& name, std::vector<Value>& params);
  Value CallFunction(const std::string& name, std::vector<Value>&& params) { return CallFunction(name, params); }
  Value Evaluate(const std::string& expression);

  // Look-up in this program and its parents / in this program only.
  TqsCustomVariable* Find(const std::string& name) const;
  TqsCustomVariable* FindLocal(const std::string& name) const;
  // A class entry; a class known only from its description is registered on first use.
  TqsClassVariable* FindClass(const std::string& name);
  Value GetVariable(const std::string& name);
  void SetVariable(const std::string& name, const Value& value);

  // Adds an entry owned by this program; the newest of one name is found first.
  TqsCustomVariable* Add(std::unique_ptr<TqsCustomVariable> entry);

  TqsScript* Parent = nullptr;
  std::string Lines;
  std::string SyntaxType = "PascalScript";
  std::vector<std::string> IncludePath{""};
  // The file Lines came from, if any: units are looked for beside it and it cannot use itself.
  std::string SourceFile;
  // What units may be read (nullptr: any file).
  const FileAccessPolicy* FileAccess = nullptr;
  std::string ErrorMsg;
  std::string ErrorPos;
  std::string ErrorUnit;
  std::string ProgName;
  const void* AddedBy = nullptr;
  bool ExtendedCharset = false;
  bool ClearLocalVars = false;
  bool EvaluteRiseError = false;
  bool UseClassLateBinding = true;
  bool IsRunning = false;
  bool MainProg = false;
  TqsGetVarValueEvent OnGetVarValue;
  TqsGetUnitEvent OnGetUnit;
  void SetOnRunLine(TqsRunLineEvent e);
  const TqsRunLineEvent& OnRunLine() const { return onRunLine_; }

  // Run flags shared with procedure programs and evaluations.
  bool Terminated() const;
  std::string LastSourcePos() const;
  bool RTTIAdded() const { return rttiAdded_; }

  // Compiles a syntax tree into this program (used by Compile and by tests).
  void ParseILScript(const script::SyntaxTree& tree);

  script::RunState& State() const { return *state_; }
  // Objects that scripts created with constructors; they live until freed or until Clear.
  std::vector<std::unique_ptr<Object>> scriptObjects;
  // Procedures compiled into this program (bodies are compiled after every heading is known).
  std::vector<TqsProcVariable*> procs;
  // Set while a compilation for Evaluate runs: no line reports.
  bool noLineReports = false;
  TqsScript* Root();

private:
  friend class script::Compiler;
  friend class TqsProcVariable;
  struct Bucket;
  std::map<std::string, std::vector<TqsCustomVariable*>> items_;
  std::vector<std::unique_ptr<TqsCustomVariable>> owned_;
  // Entries taken out by ClearItems: no longer found by name, but compiled statements may still
  // point at them, so they live until Clear.
  std::vector<std::unique_ptr<TqsCustomVariable>> retired_;
  std::vector<std::unique_ptr<script::StmtList>> statements_;
  std::unique_ptr<script::RunState> ownState_;
  script::RunState* state_ = nullptr;
  TqsRunLineEvent onRunLine_;
  bool rttiAdded_ = false;

  void RemoveEntry(TqsCustomVariable* entry);
};

// A library module: registers its functions, constants and classes into a program. AddRTTI adds the
// built-in library and then every registered module, in registration order.
using TqsLibraryModule = void (*)(TqsScript& prog);
// Registers a module once (a second registration of the same function is ignored); start-up only.
void RegisterScriptLibrary(TqsLibraryModule module);
// The owner tag of library entries (kept by Clear).
extern const char kLibraryOwner[];

// Where host dialogs go: ShowMessage and the other dialogs of the library.
class TqsDialogs {
public:
  virtual ~TqsDialogs() = default;
  virtual void ShowMessage(const std::string& text) = 0;
  // Writes a line for the print functions.
  virtual void Print(const std::string& text) = 0;
  // A question with buttons; returns the button's result code.
  virtual int MessageDlg(const std::string& text, int dlgType, int buttons) = 0;
  // Asks for a text; false when cancelled.
  virtual bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) = 0;
};

// Installs the process-wide dialogs (nullptr restores the headless ones that write to stdout and
// stderr); returns the previous ones.
TqsDialogs* SetScriptDialogs(TqsDialogs* dialogs);
TqsDialogs& ScriptDialogs();

}  // namespace qpx
