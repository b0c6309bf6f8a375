#pragma once
// The node classes that the compiler builds and the runtime runs.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "script/interp/Nodes.h"

namespace qpx::script {

// ---- expressions ---------------------------------------------------------------------------------

struct ConstExpr : Expr {
  Value v;
  bool isInt = false;
  std::int32_t iv = 0;
  explicit ConstExpr(Value value) : v(std::move(value)) {
    pure = true;
    isInt = v.Kind() == ValueKind::Int32;
    if (isInt) iv = v.GetInt32();
  }
  Value Eval() override { return v; }
  const Value* Peek() override { return &v; }
  bool EvalI(std::int32_t& out, std::optional<Value>& slow) override {
    if (isInt) {
      out = iv;
      return true;
    }
    slow.emplace(v);
    return false;
  }
};

struct VarExpr : Expr {
  TqsVariable* var;
  explicit VarExpr(TqsVariable* v) : var(v) {
    type = v->Typ;
    typeName = v->TypeName;
    pure = true;
  }
  const Value* Peek() override { return var->OnGetVarValue ? nullptr : &var->value; }
  void AssignMove(Value&& v) override;
  bool EvalI(std::int32_t& out, std::optional<Value>& slow) override {
    if (!var->OnGetVarValue && var->value.Kind() == ValueKind::Int32) {
      out = var->value.GetInt32();
      return true;
    }
    slow.emplace(Eval());
    if (slow->Kind() == ValueKind::Int32) {
      out = slow->GetInt32();
      slow.reset();
      return true;
    }
    return false;
  }
  Value Eval() override {
    if (!var->OnGetVarValue) return var->value;
    return var->GetValue();
  }
  Value* Ref() override { return var->IsReadOnly ? nullptr : &var->value; }
  bool Assignable() const override { return !var->IsReadOnly; }
  void Assign(const Value& v) override;
  TqsVariable* AsVariable() override { return var; }
};

struct BinaryExpr : Expr {
  TqsOperatorType op;
  ExprPtr left, right;
  Value Eval() override;
};

// An operand that an operator reads directly: a constant or a plain variable.
struct IntOperand {
  TqsVariable* var = nullptr;
  const Value* fixed = nullptr;  // a constant that is no Int32
  bool isConst = false;          // an Int32 constant, in k
  std::int32_t k = 0;
};

// A binary operator known while compiling, with the Int32 cases done in place and other operands
// read without copies where that cannot change the result.
template <TqsOperatorType Op>
struct BinOp : BinaryExpr {
  IntOperand lf, rf;
  // The right operand has no side effects, so the left one may be read in place.
  bool leftInPlace = false;
  Value Eval() override;
  bool EvalBool() override;
  bool EvalI(std::int32_t& out, std::optional<Value>& slow) override;
};
// Makes the node for an operator; `left`/`right` let it pick a form specialised for a plain
// variable against an integer constant.
std::unique_ptr<BinaryExpr> MakeBinOp(TqsOperatorType op, Expr* left = nullptr, Expr* right = nullptr);

// Stores an Int32 in a variable's slot without going through a temporary Value.
inline void StoreInt(Value& slot, std::int32_t i) { slot = Value(i); }

// A long run of operators of one level (`1+1+...+1`) evaluated in a loop, not by recursion: each
// step is an ordinary operator node whose left operand is a ChainInput that delivers the value
// so far (read once, before the step's right operand runs).
struct ChainInput final : Expr {
  Value* slot;
  explicit ChainInput(Value* s) : slot(s) { pure = true; }
  Value Eval() override { return std::move(*slot); }
  bool EvalI(std::int32_t& out, std::optional<Value>& slow) override {
    if (slot->Kind() == ValueKind::Int32) {
      out = slot->GetInt32();
      return true;
    }
    slow.emplace(std::move(*slot));
    return false;
  }
};

struct ChainExpr final : Expr {
  ExprPtr first;
  std::vector<ExprPtr> steps;
  std::vector<std::unique_ptr<Value>> slots;  // one per step, read by its ChainInput
  RunState* st = nullptr;
  Value Eval() override;
};

// `and`/`or` between two Boolean operands: the right one runs only when it decides the result.
struct ShortCircuitExpr : Expr {
  bool isAnd;
  ExprPtr left, right;
  Value Eval() override { return Value(EvalBool()); }
  bool EvalBool() override;
};

struct UnaryExpr : Expr {
  TqsOperatorType op;
  ExprPtr operand;
  Value Eval() override;
};

// A set constructor: values and ranges.
struct SetExpr : Expr {
  struct Item {
    ExprPtr lo, hi;  // hi empty for a single value
  };
  std::vector<Item> items;
  Value Eval() override;
  bool Contains(const Value& v);
};

struct InExpr : Expr {
  ExprPtr value;
  ExprPtr set;
  SetExpr* literal = nullptr;  // the set when it is written in place
  Value Eval() override;
};

struct IsExpr : Expr {
  ExprPtr object;
  TqsClassVariable* cls = nullptr;
  Value Eval() override;
};

// The checked cast `x as TFoo`: the object itself when it is of that class, nil for nil, else a
// script error.
struct AsExpr : Expr {
  ExprPtr object;
  TqsClassVariable* cls = nullptr;
  Value Eval() override;
};

// Raises a script error unless `v` is nil or an object of class `cls` (or a descendant): "Invalid
// class typecast" for an object of another class.
void CheckClassCast(const Value& v, TqsClassVariable* cls);

// Calls of a script procedure or function.
struct ProcCallExpr : Expr {
  TqsProcVariable* proc;
  std::vector<ExprPtr> args;
  std::vector<Expr*> varTargets;  // per parameter: the argument to write back, or nullptr
  Value Eval() override;

private:
  // Per argument: the variable it reads, when it is a plain one (copied without a virtual call).
  std::vector<TqsVariable*> argVars_;
  bool scanned_ = false;
  [[gnu::noinline]] Value EvalMany();
  Value Arg(size_t i) {
    TqsVariable* v = argVars_[i];
    if (v && !v->OnGetVarValue) return v->value;
    return args[i]->Eval();
  }
};

// Calls of a host function or method; `instance` is empty for plain functions.
struct HostCallExpr : Expr {
  TqsMethodHelper* method;
  ExprPtr instance;
  TqsClassVariable* cls = nullptr;
  std::vector<ExprPtr> args;
  std::vector<Expr*> varTargets;
  // Argument storage kept between calls (a call that re-enters the same node uses its own).
  std::vector<Value> scratch;
  bool busy = false;
  Value Eval() override;
};

// The library's Length of a string read in place; anything else goes through the ordinary call.
struct LengthExpr final : HostCallExpr {
  Value Eval() override;
};


// Indexing of arrays and strings, and the default indexed property of objects.
struct IndexExpr : Expr {
  ExprPtr base;
  std::vector<ExprPtr> indices;
  std::vector<std::int64_t> lowBounds;  // per index; missing ones are 0
  TqsVarType elemType = fvtVariant;
  TqsScript* prog = nullptr;
  bool stringBase1 = true;
  Value Eval() override;
  Value* Ref() override;
  bool Assignable() const override { return true; }
  void Assign(const Value& v) override;
};

// A member of an object, resolved by the object's class when first used (and cached per class).
struct MemberExpr : Expr {
  ExprPtr base;
  std::string name;
  std::vector<ExprPtr> args;
  bool hasArgs = false;
  // `Obj.Member[i]` where Member is no indexed property: the last indexCount arguments index the
  // member's value instead of going to it.
  bool indexAfter = false;
  size_t indexCount = 0;
  TqsScript* prog = nullptr;
  const void* cachedClass = nullptr;
  TqsClassVariable* cachedEntry = nullptr;
  TqsCustomVariable* cachedMember = nullptr;
  Value Eval() override;
  bool Assignable() const override { return true; }
  void Assign(const Value& v) override;

  Object* Target(Value& holder);
  TqsCustomVariable* Resolve(Object* obj);
};

// A class used as a value: `TFoo.Create`, `x is TFoo`, `TFoo(x)`.
struct ClassCallExpr : Expr {
  TqsClassVariable* cls;
  TqsMethodHelper* ctor = nullptr;  // registered constructor, else the class description's factory
  std::vector<ExprPtr> args;
  std::vector<Expr*> varTargets;
  bool isCast = false;
  TqsScript* prog = nullptr;
  Value Eval() override;
};

// A type name applied like a function: Integer(x), String(x).
struct CastExpr : Expr {
  ExprPtr arg;
  TqsVarType to;
  Value Eval() override { return ConvertToType(arg->Eval(), to); }
};

// ---- statements ----------------------------------------------------------------------------------

struct AssignStmt : Stmt {
  ExprPtr target, value;
  // Set when the target is a plain Integer or Variant variable: integers are stored directly.
  TqsVariable* direct = nullptr;
  TqsOperatorType modifier = opNone;
  // `s := s + t` and `s += t` with t free of side effects: appended in place when both are texts.
  TqsVariable* appendTo = nullptr;
  Expr* appendValue = nullptr;
  void Exec() override;

protected:
  // `target := value` through the direct integer store when the value is an Int32.
  void AssignDirect();

private:
  bool TryAppend();
};

// `x := e` into a plain Integer or Variant variable: an Int32 result is stored without a Value.
struct DirectAssignStmt : AssignStmt {
  void Exec() override;
};
// The same statement for the commonest assignments, `x := a op b`: the operator runs inline. Returns
// the plain form when `value` is no such operator.
std::unique_ptr<DirectAssignStmt> MakeDirectAssign(Expr* value);


struct CallStmt : Stmt {
  ExprPtr call;
  int incDec = 0;
  void Exec() override;
};

struct IfStmt : Stmt {
  ExprPtr cond;
  std::unique_ptr<StmtList> thenPart, elsePart;
  void Exec() override;
};

struct CaseStmt : Stmt {
  ExprPtr selector;
  std::vector<std::pair<std::unique_ptr<SetExpr>, std::unique_ptr<StmtList>>> branches;
  std::unique_ptr<StmtList> elsePart;
  void Exec() override;
};

struct WhileStmt : Stmt {
  ExprPtr cond;
  std::unique_ptr<StmtList> body;
  void Exec() override;
};

struct RepeatStmt : Stmt {
  ExprPtr cond;
  bool inverse = false;
  std::unique_ptr<StmtList> body;
  void Exec() override;
};

struct ForStmt : Stmt {
  TqsVariable* counter;
  ExprPtr from, to;
  bool down = false;
  std::unique_ptr<StmtList> body;
  void Exec() override;
};

struct VbForStmt : Stmt {
  TqsVariable* counter;
  ExprPtr from, to, step;
  std::unique_ptr<StmtList> body;
  void Exec() override;
};

struct CppForStmt : Stmt {
  std::unique_ptr<StmtList> init, step, body;
  ExprPtr cond;
  void Exec() override;
};

struct TryStmt : Stmt {
  std::unique_ptr<StmtList> body, handler;
  bool isFinally = false;
  TqsVariable* excClass = nullptr;
  TqsVariable* excMessage = nullptr;
  void Exec() override;
};

struct FlowStmt : Stmt {
  std::uint8_t flag;
  explicit FlowStmt(std::uint8_t f) : flag(f) {}
  void Exec() override { st->pending |= flag; }
};

struct ReturnStmt : Stmt {
  TqsVariable* result = nullptr;
  ExprPtr value;
  void Exec() override;
};

struct WithStmt : Stmt {
  TqsVariable* hidden;
  ExprPtr object;
  std::unique_ptr<StmtList> body;
  void Exec() override;
};

struct DeleteStmt : Stmt {
  ExprPtr object;
  TqsScript* root = nullptr;
  void Exec() override;
};

struct EmptyStmt : Stmt {
  void Exec() override {}
};

// Runs a script procedure with argument values already evaluated; used by calls, CallFunction and
// event adapters. `args` receives the final values of the parameters (for `var` write-back).
Value InvokeProc(TqsProcVariable* proc, Value* args, size_t count, RunState& st);
inline Value InvokeProc(TqsProcVariable* proc, std::vector<Value>& args, RunState& st) {
  return InvokeProc(proc, args.data(), args.size(), st);
}

// Calls a host method entry with the given arguments (defaults filled, types converted).
Value InvokeHost(TqsMethodHelper* m, Object* instance, TqsClassVariable* cls, std::vector<Value>& args);

// Indexed properties: the method callback with "NAME.GET" / "NAME.SET" (the value last).
Value CallIndexedGet(TqsPropertyHelper* p, Object* obj, TqsClassVariable* cls, std::vector<Value>& idx);
void CallIndexedSet(TqsPropertyHelper* p, Object* obj, TqsClassVariable* cls, std::vector<Value>& idx,
                    const Value& v);
// The class entry of an object's class (registered on first use from its class description).
TqsClassVariable* ClassEntryFor(TqsScript* prog, Object* obj);

// Refuses (MemoryLimitError naming `what`) an allocation of `bytes` that the memory budget has no
// room left for.
void CheckScriptAllocation(std::uint64_t bytes, const std::string& what);

// Objects created by scripts belong to the root program until freed.
void ScriptOwnObject(TqsScript* root, std::unique_ptr<Object> obj);
bool ScriptFreeObject(TqsScript* root, Object* obj);

// The object a value refers to; raises a script error for nil, freed objects and non-objects.
Object* RequireObject(const Value& v, const std::string& what);

}  // namespace qpx::script
