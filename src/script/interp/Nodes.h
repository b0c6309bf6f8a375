#pragma once
// Executable objects built by the compiler: expressions, designators and statements. Every name is
// resolved to its entry while compiling, so running looks nothing up by name.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "script/interp/Script.h"
#include "script/interp/VariantOps.h"

namespace qpx::script {

// Nested script calls allowed before "Stack overflow", and the C++ stack they may use between them
// (frames are larger in sanitizer builds; whichever limit comes first stops the recursion).
constexpr int kMaxCallDepth = 1000;
constexpr std::size_t kMaxStackBytes = 2u * 1024 * 1024;
// Largest string or array a script may make (characters or elements).
constexpr std::int64_t kMaxLength = 64 * 1024 * 1024;

struct Pos {
  int line = 0;
  int col = 0;
  std::string Text() const { return line ? std::to_string(line) + ":" + std::to_string(col) : std::string(); }
};
Pos ParsePos(const std::string& text);

// Statements run between two looks at the stop requests and the limits.
constexpr int kPollInterval = 256;

// A run ended from outside (time or statement limit, an interrupt): the script's own
// try/except cannot catch it.
class ScriptStopped : public ScriptError {
public:
  using ScriptError::ScriptError;
};

struct RunState {
  enum : std::uint8_t { kBreak = 1, kContinue = 2, kExit = 4, kTerminated = 8, kFlow = kBreak | kContinue | kExit };
  std::uint8_t pending = 0;
  // Only these two may be written by another thread (Terminate); the running thread counts the
  // countdown down and looks at the requests and limits when it reaches zero.
  std::atomic<bool> stopRequested{false};
  std::atomic<int> countdown{kPollInterval};
  // A flag the host owns (an interrupt, the report's Terminated): with a text it ends the run with
  // that error, without one it stops quietly as Terminate does.
  const std::atomic<bool>* stopFlag = nullptr;
  std::string stopText;
  bool hasDeadline = false;
  std::chrono::steady_clock::time_point deadline{};
  std::int64_t statementsLeft = -1;  // -1: no statement limit
  int lastInterval = kPollInterval;
  // Looks at the requests and limits: sets kTerminated, or throws ScriptStopped.
  void SlowPoll();
  int depth = 0;
  // Stack address where the outermost call into the program began (nullptr when not running).
  const char* stackBase = nullptr;
  int hooks = 0;  // programs with an OnRunLine callback
  const Stmt* current = nullptr;
  // Where the error being propagated happened (set by the innermost statement list it leaves).
  bool errorSet = false;
  Pos errorPos;
  std::string errorUnit;
  TqsScript* root = nullptr;
  TqsScript* running = nullptr;
};

struct Expr {
  virtual ~Expr() = default;
  virtual Value Eval() = 0;
  // The storage the designator names, when it has one (lets `a[i] := x` change an array in place).
  virtual Value* Ref() { return nullptr; }
  // The value without a copy, when the expression names stored data (nullptr otherwise).
  virtual const Value* Peek() { return nullptr; }
  virtual bool EvalBool() { return VarTruth(Eval()); }
  // Evaluates; an Int32 result comes back in `out` (true) without making a Value, anything else
  // in `slow` (false). Integer loops run through this without touching the variant machinery.
  virtual bool EvalI(std::int32_t& out, std::optional<Value>& slow) {
    Value v = Eval();
    if (v.Kind() == ValueKind::Int32) {
      out = v.GetInt32();
      return true;
    }
    slow.emplace(std::move(v));
    return false;
  }
  virtual bool Assignable() const { return false; }
  virtual void Assign(const Value& v);
  virtual void AssignMove(Value&& v) { Assign(v); }
  // True for a plain variable designator (a `var` argument can be written back to it).
  virtual TqsVariable* AsVariable() { return nullptr; }
  TqsVarType type = fvtVariant;
  // No side effects: evaluating it cannot change a variable (so an operand before it may be read
  // in place).
  bool pure = false;
  std::string typeName;
  Pos pos;
  std::string source;  // the expression's text, for macro functions
};
using ExprPtr = std::unique_ptr<Expr>;

struct Stmt {
  virtual ~Stmt() = default;
  virtual void Exec() = 0;
  Pos pos;
  TqsScript* prog = nullptr;
  RunState* st = nullptr;
  std::string unit;
};
using StmtPtr = std::unique_ptr<Stmt>;

struct StmtList final : Stmt {
  std::vector<StmtPtr> items;
  void Exec() override;
};

// Called before every statement, loop turn and call: cheap until the countdown runs out.
[[gnu::always_inline]] inline void Poll(RunState& s) {
  int c = s.countdown.load(std::memory_order_relaxed) - 1;
  s.countdown.store(c, std::memory_order_relaxed);
  if (__builtin_expect(c <= 0, 0)) s.SlowPoll();
}

// An operand read in place when possible, else evaluated into `tmp`.
inline const Value& Operand(Expr* e, Value& tmp) {
  if (const Value* p = e->Peek()) return *p;
  tmp = e->Eval();
  return tmp;
}

// Reports a statement to the nearest OnRunLine callback.
void ReportLine(const Stmt& s);

// Exceptions raised inside a script carry their class name for `ExceptionClassName`.
std::string ExceptionClassOf(const std::exception& e);

}  // namespace qpx::script
