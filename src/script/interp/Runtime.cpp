// Running the executable objects: statements, expressions and script calls.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

#include "meta/ClassInfo.h"
#include "platform/MemoryBudget.h"
#include "script/interp/Exec.h"
#include "script/interp/Utf8.h"

namespace qpx::script {

Pos ParsePos(const std::string& text) {
  Pos p;
  size_t colon = text.find(':');
  if (colon == std::string::npos) return p;
  try {
    p.line = std::stoi(text.substr(0, colon));
    p.col = std::stoi(text.substr(colon + 1));
  } catch (const std::exception&) {
    return Pos{};
  }
  return p;
}

// Assignable expressions such as VarExpr and IndexExpr override this. Every other expression
// raises when it is used as an assignment target.
void Expr::Assign(const Value&) { RaiseScript("qsLeftSide", "Left side cannot be assigned to"); }

// Walks from the statement's script up the Parent chain. The first script with noLineReports
// silences reporting for the whole chain. Otherwise the first script with an OnRunLine handler
// gets the call, so at most one handler fires per statement.
void ReportLine(const Stmt& s) {
  if (!s.prog) return;
  for (TqsScript* p = s.prog; p; p = p->Parent) {
    if (p->noLineReports) return;
    if (p->OnRunLine()) {
      p->OnRunLine()(p, s.unit, s.pos.Text());
      return;
    }
  }
}

// Turns a caught exception into the class name that TryStmt stores for the script. Script errors
// map by their name, and a script error with an unlisted name becomes plain "Exception".
// ValueError and bad_alloc get their own names, and any other exception is "Exception".
std::string ExceptionClassOf(const std::exception& e) {
  if (const auto* se = dynamic_cast<const ScriptError*>(&e)) {
    const std::string& n = se->Name();
    if (n == "qsDivByZero") return "EDivByZero";
    if (n == "qsIntOverflow") return "EIntOverflow";
    if (n == "qsRangeError") return "ERangeError";
    if (n == "qsVarConvert") return "EVariantTypeCastError";
    if (n == "qsStackOverflow") return "EStackOverflow";
    if (n == "qsInvalidCast") return "EInvalidCast";
    return "Exception";
  }
  if (dynamic_cast<const ValueError*>(&e)) return "EVariantError";
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "EOutOfMemory";
  return "Exception";
}

// Runs when the fast poll counter runs out. `spent` is how much of the last interval was used:
// lastInterval minus what is left of countdown, with a negative remainder counted as zero.
void RunState::SlowPoll() {
  std::int64_t spent = lastInterval - std::max(0, countdown.load(std::memory_order_relaxed));
  int next = kPollInterval;
  // A negative statementsLeft means no statement limit. At least 1 is charged so the budget always
  // shrinks. Example: lastInterval 1000, countdown at -3, statementsLeft 2500 gives spent 1000,
  // leaving 1500.
  if (statementsLeft >= 0) {
    statementsLeft = std::max<std::int64_t>(0, statementsLeft - std::max<std::int64_t>(spent, 1));
    if (statementsLeft == 0) throw ScriptStopped("qsStopped", "Script stopped: statement limit reached");
    // The next interval is clamped to the remaining budget, so the following poll lands exactly
    // when the limit is reached.
    next = static_cast<int>(std::min<std::int64_t>(next, statementsLeft));
  }
  lastInterval = next;
  countdown.store(next, std::memory_order_relaxed);
  // A stop request only sets kTerminated, so the script winds down through the pending checks. A
  // stopFlag with a text throws instead, carrying that text as the message.
  if (stopRequested.load(std::memory_order_acquire)) pending |= kTerminated;
  if (stopFlag && stopFlag->load(std::memory_order_acquire)) {
    if (stopText.empty()) pending |= kTerminated;
    else throw ScriptStopped("qsStopped", stopText);
  }
  if (hasDeadline && std::chrono::steady_clock::now() >= deadline)
    throw ScriptStopped("qsStopped", "Script stopped: time limit reached");
}

// Polls before each statement and returns without running the rest once any pending flag (break,
// continue, exit, terminate) is set. The enclosing loop or call then handles the flag.
void StmtList::Exec() {
  RunState& s = *st;
  for (auto& item : items) {
    try {
      Poll(s);
      if (s.pending) return;
      s.current = item.get();
      if (s.hooks) ReportLine(*item);
      item->Exec();
    } catch (...) {
      // The innermost failing statement records its position first. errorSet stays true while the
      // exception unwinds through the enclosing lists, so they do not overwrite it.
      if (!s.errorSet) {
        s.errorSet = true;
        s.errorPos = item->pos;
        s.errorUnit = item->unit;
      }
      throw;
    }
  }
}

// ---- expressions ---------------------------------------------------------------------------------

void VarExpr::Assign(const Value& v) { var->SetValue(v); }

// Moves the value straight into the variable when it is writable and the value's kind already
// matches its static type. For example, an Int32 into fvtInt or any kind into fvtVariant.
// Everything else, such as a Double into an fvtInt variable, goes through SetValue, which receives
// the value unmoved.
void VarExpr::AssignMove(Value&& v) {
  if (!var->IsReadOnly) {
    ValueKind k = v.Kind();
    switch (var->Typ) {
      case fvtVariant:
        var->value = std::move(v);
        return;
      case fvtInt:
      case fvtEnum:
        if (k == ValueKind::Int32) {
          var->value = std::move(v);
          return;
        }
        break;
      case fvtString:
        if (k == ValueKind::String) {
          var->value = std::move(v);
          return;
        }
        break;
      case fvtFloat:
        if (k == ValueKind::Double) {
          var->value = std::move(v);
          return;
        }
        break;
      case fvtBool:
        if (k == ValueKind::Boolean) {
          var->value = std::move(v);
          return;
        }
        break;
      default: break;
    }
  }
  var->SetValue(v);
}

Value BinaryExpr::Eval() {
  Value ta, tb;
  // When the right side is pure, the left operand can be read through Operand, possibly in place.
  // Otherwise the left is evaluated into `ta` before the right runs, so a side effect of the right
  // side cannot change the left value already read.
  const Value& a = right->pure ? Operand(left.get(), ta) : (ta = left->Eval(), ta);
  const Value& b = Operand(right.get(), tb);
  switch (op) {
    case opPlus: return VarAdd(a, b);
    case opMinus: return VarSub(a, b);
    case opMul: return VarMul(a, b);
    case opDivFloat: return VarDivFloat(a, b);
    case opDivInt: return VarDivInt(a, b);
    case opMod: return VarMod(a, b);
    case opAnd: return VarAnd(a, b);
    case opOr: return VarOr(a, b);
    case opXor: return VarXor(a, b);
    case opShl: return VarShl(a, b);
    case opShr: return VarShr(a, b);
    case opStrCat: return VarStrCat(a, b);
    // Ordered comparisons test for exactly -1, 0 or 1. Any other VarCompare result makes all of
    // them false, while opNonEq is then true.
    case opEq: return Value(VarCompare(a, b) == 0);
    case opNonEq: return Value(VarCompare(a, b) != 0);
    case opLess: return Value(VarCompare(a, b) == -1);
    case opGreat: return Value(VarCompare(a, b) == 1);
    case opLessEq: {
      int c = VarCompare(a, b);
      return Value(c == -1 || c == 0);
    }
    case opGreatEq: {
      int c = VarCompare(a, b);
      return Value(c == 1 || c == 0);
    }
    default: RaiseScript("qsBadOperator", "Invalid operator");
  }
}

namespace {

// Compile-time counterpart of the switch in BinaryExpr::Eval, used by the typed BinOp fallbacks.
// The final else serves opGreatEq and any Op not listed before it.
template <TqsOperatorType Op>
inline Value Generic(const Value& a, const Value& b) {
  if constexpr (Op == opPlus) return VarAdd(a, b);
  else if constexpr (Op == opMinus) return VarSub(a, b);
  else if constexpr (Op == opMul) return VarMul(a, b);
  else if constexpr (Op == opDivFloat) return VarDivFloat(a, b);
  else if constexpr (Op == opDivInt) return VarDivInt(a, b);
  else if constexpr (Op == opMod) return VarMod(a, b);
  else if constexpr (Op == opAnd) return VarAnd(a, b);
  else if constexpr (Op == opOr) return VarOr(a, b);
  else if constexpr (Op == opXor) return VarXor(a, b);
  else if constexpr (Op == opShl) return VarShl(a, b);
  else if constexpr (Op == opShr) return VarShr(a, b);
  else if constexpr (Op == opStrCat) return VarStrCat(a, b);
  else if constexpr (Op == opEq) return Value(VarCompare(a, b) == 0);
  else if constexpr (Op == opNonEq) return Value(VarCompare(a, b) != 0);
  else if constexpr (Op == opLess) return Value(VarCompare(a, b) == -1);
  else if constexpr (Op == opGreat) return Value(VarCompare(a, b) == 1);
  else if constexpr (Op == opLessEq) {
    int c = VarCompare(a, b);
    return Value(c == -1 || c == 0);
  } else {
    int c = VarCompare(a, b);
    return Value(c == 1 || c == 0);
  }
}

}  // namespace

namespace {

// Reads an operand without a virtual call when it is a constant or a plain variable: an Int32 into
// `x` (true), anything else by reference in `ref` (when `inPlace`) or as a value in `own`.
[[gnu::always_inline]] inline bool FetchI(const IntOperand& f, Expr* e, std::int32_t& x, std::optional<Value>& own,
                                          const Value*& ref, bool inPlace) {
  // Order of checks: an Int32 constant, then a variable without a getter, then a fixed non-Int32
  // constant value, and finally the expression's own EvalI. When `inPlace` is false, a non-Int32
  // variable is copied so evaluating the other operand afterwards cannot change it.
  if (f.isConst) {
    x = f.k;
    return true;
  }
  if (f.var && !f.var->OnGetVarValue) {
    const Value& v = f.var->value;
    if (v.Kind() == ValueKind::Int32) {
      x = v.GetInt32();
      return true;
    }
    if (inPlace) ref = &v;
    else own.emplace(v);
    return false;
  }
  if (f.fixed) {
    ref = f.fixed;
    return false;
  }
  return e->EvalI(x, own);
}

// The operand that FetchI delivered.
inline const Value& Fetched(bool isInt, std::int32_t x, std::optional<Value>& own, const Value* ref) {
  // An Int32 operand is boxed into `own`, which is unused on that path, so a reference can be
  // returned. Otherwise `ref` wins. Failing that, `own` must hold the copy or the value EvalI left
  // there.
  if (isInt) return own.emplace(x);
  return ref ? *ref : *own;
}

// The Int32 result of `x Op y`; false when it overflows or is no Int32 operation.
template <TqsOperatorType Op>
inline bool IntOp(std::int32_t x, std::int32_t y, std::int32_t& out) {
  // Overflow is caught by the checked builtins. A false result makes the caller redo the operation
  // through Generic on full Values.
  if constexpr (Op == opPlus) {
    return !__builtin_add_overflow(x, y, &out);
  } else if constexpr (Op == opMinus) {
    return !__builtin_sub_overflow(x, y, &out);
  } else if constexpr (Op == opMul) {
    return !__builtin_mul_overflow(x, y, &out);
  } else if constexpr (Op == opDivInt) {
    // y == 0 and y == -1 both go to the general path; INT32_MIN / -1 would overflow. Example: 7
    // div 2 gives 3 and 7 mod 2 gives 1; -7 mod 2 gives -1 because C++ division truncates.
    if (y == 0 || y == -1) return false;
    out = x / y;
    return true;
  } else if constexpr (Op == opMod) {
    if (y == 0 || y == -1) return false;
    out = x % y;
    return true;
  } else if constexpr (Op == opAnd) {
    out = x & y;
    return true;
  } else if constexpr (Op == opOr) {
    out = x | y;
    return true;
  } else if constexpr (Op == opXor) {
    out = x ^ y;
    return true;
  } else {
    // Float division, shifts, string concatenation and comparisons never have an Int32 shortcut
    // here.
    return false;
  }
}

// Comparison operators evaluate through EvalBool, so Eval only boxes their bool result.
template <TqsOperatorType Op>
constexpr bool kIsComparison =
    Op == opEq || Op == opNonEq || Op == opLess || Op == opGreat || Op == opLessEq || Op == opGreatEq;

}  // namespace

// The general case of BinOp::EvalI: any operand kinds.
template <TqsOperatorType Op>
[[gnu::noinline]] bool BinEvalSlow(BinOp<Op>& e, std::int32_t& out, std::optional<Value>& slow) {
  // Both operands are fetched before anything else. The left is taken in place only when
  // leftInPlace (the right side is pure). The right is always taken in place because nothing is
  // evaluated after it. An Int32 result of Generic is still returned in `out`; any other result is
  // left in `slow`.
  const IntOperand& lf = e.lf;
  const IntOperand& rf = e.rf;
  std::int32_t x, y;
  std::optional<Value> sa, sb;
  const Value *pa = nullptr, *pb = nullptr;
  bool ia = FetchI(lf, e.left.get(), x, sa, pa, e.leftInPlace);
  bool ib = FetchI(rf, e.right.get(), y, sb, pb, true);
  if (ia && ib && IntOp<Op>(x, y, out)) return true;
  const Value& a = Fetched(ia, x, sa, pa);
  const Value& b = Fetched(ib, y, sb, pb);
  Value r = Generic<Op>(a, b);
  if (r.Kind() == ValueKind::Int32) {
    out = r.GetInt32();
    return true;
  }
  slow.emplace(std::move(r));
  return false;
}

// The rest once the left operand was evaluated: an Int32 in `x` (ia) or the value `*left`, which
// may live in `slow` itself.
template <TqsOperatorType Op>
[[gnu::noinline]] bool BinEvalRest(BinOp<Op>& e, bool ia, std::int32_t x, const Value* left, std::int32_t& out,
                                   std::optional<Value>& slow) {
  // The right operand is fetched after the left has been evaluated. Generic reads `*left` before
  // `slow` is overwritten with the result, so a left value living in `slow` stays valid for the
  // computation.
  std::int32_t y;
  std::optional<Value> sb;
  const Value* pb = nullptr;
  bool ib = FetchI(e.rf, e.right.get(), y, sb, pb, true);
  if (ia && ib && IntOp<Op>(x, y, out)) return true;
  Value r = ia ? Generic<Op>(Value(x), Fetched(ib, y, sb, pb)) : Generic<Op>(*left, Fetched(ib, y, sb, pb));
  if (r.Kind() == ValueKind::Int32) {
    out = r.GetInt32();
    return true;
  }
  slow.emplace(std::move(r));
  return false;
}

// Reads an Int32 constant or plain Int32 variable without any Value machinery.
[[gnu::always_inline]] inline bool QuickI(const IntOperand& f, std::int32_t& x) {
  if (f.isConst) {
    x = f.k;
    return true;
  }
  if (f.var && !f.var->OnGetVarValue && f.var->value.Kind() == ValueKind::Int32) {
    x = f.var->value.GetInt32();
    return true;
  }
  return false;
}

// The body of BinOp::EvalI, also inlined into the assignments that run an operator directly: Int32
// operands (constants, variables, nested operators) stay out of the variant machinery.
template <TqsOperatorType Op>
[[gnu::always_inline]] inline bool BinEvalI(BinOp<Op>& e, std::int32_t& out, std::optional<Value>& slow) {
  // Example: `a + 1` with a holding 5 reads both sides by QuickI and IntOp yields 6. With a
  // holding 2147483647 the add overflows and BinEvalRest redoes it through VarAdd.
  std::int32_t x, y;
  const IntOperand& lf = e.lf;
  if (!QuickI(lf, x)) {
    // A left operand that is a variable or constant but failed QuickI is one of: a non-Int32
    // value, a variable with a getter, or a fixed constant. These take the fully general path.
    if (lf.var || lf.fixed || lf.isConst) return BinEvalSlow(e, out, slow);
    // A nested expression: `slow` holds its value when it is no Int32.
    if (!e.left->EvalI(x, slow)) return BinEvalRest(e, false, 0, &*slow, out, slow);
  }
  // If the right side is not quick or IntOp refuses, BinEvalRest fetches the right operand again
  // the general way.
  if (QuickI(e.rf, y) && IntOp<Op>(x, y, out)) return true;
  return BinEvalRest(e, true, x, nullptr, out, slow);
}

template <TqsOperatorType Op>
bool BinOp<Op>::EvalI(std::int32_t& out, std::optional<Value>& slow) {
  return BinEvalI(*this, out, slow);
}

// EvalI must leave the result in `slow` whenever it returns false, which is why it can be moved
// out unchecked.
template <TqsOperatorType Op>
Value BinOp<Op>::Eval() {
  std::int32_t r;
  std::optional<Value> slow;
  if constexpr (kIsComparison<Op>) {
    return Value(EvalBool());
  } else {
    if (EvalI(r, slow)) return Value(r);
    return std::move(*slow);
  }
}

template <TqsOperatorType Op>
bool BinOp<Op>::EvalBool() {
  // Two Int32 operands compare natively without VarCompare. Mixed or non-Int32 operands use
  // VarCompare with the same rule as BinaryExpr::Eval: only exact -1, 0 or 1 satisfy an ordered
  // test.
  if constexpr (kIsComparison<Op>) {
    std::int32_t x, y;
    std::optional<Value> sa, sb;
    const Value *pa = nullptr, *pb = nullptr;
    bool ia = FetchI(lf, left.get(), x, sa, pa, leftInPlace);
    bool ib = FetchI(rf, right.get(), y, sb, pb, true);
    int c;
    if (ia && ib) {
      if constexpr (Op == opEq) return x == y;
      else if constexpr (Op == opNonEq) return x != y;
      else if constexpr (Op == opLess) return x < y;
      else if constexpr (Op == opGreat) return x > y;
      else if constexpr (Op == opLessEq) return x <= y;
      else return x >= y;
    }
    const Value& a = Fetched(ia, x, sa, pa);
    const Value& b = Fetched(ib, y, sb, pb);
    c = VarCompare(a, b);
    if constexpr (Op == opEq) return c == 0;
    else if constexpr (Op == opNonEq) return c != 0;
    else if constexpr (Op == opLess) return c == -1;
    else if constexpr (Op == opGreat) return c == 1;
    else if constexpr (Op == opLessEq) return c == -1 || c == 0;
    else return c == 1 || c == 0;
  } else {
    return VarTruth(Eval());
  }
}

namespace {

// An Int32 constant becomes an immediate. Any other constant becomes a pointer to the constant's
// stored value. A VarExpr becomes its variable. Everything else yields an empty operand, which
// BinEvalI treats as a nested expression.
IntOperand OperandOf(Expr* e) {
  IntOperand f;
  if (auto* k = dynamic_cast<ConstExpr*>(e)) {
    f.isConst = k->isInt;
    f.k = k->iv;
    if (!k->isInt) f.fixed = &k->v;
  } else if (auto* v = dynamic_cast<VarExpr*>(e)) {
    f.var = v->var;
  }
  return f;
}

template <TqsOperatorType Op>
std::unique_ptr<BinaryExpr> MakeTyped(Expr* left, Expr* right) {
  auto e = std::make_unique<BinOp<Op>>();
  if (left) e->lf = OperandOf(left);
  if (right) e->rf = OperandOf(right);
  // Reading the left operand in place is allowed only when the right operand is pure, matching
  // BinaryExpr::Eval.
  e->leftInPlace = right && right->pure;
  return e;
}

}  // namespace

// Listed operators get a BinOp specialised at compile time. Any other operator gets the plain
// BinaryExpr, whose switch raises qsBadOperator for it. `op` is set in both cases, since
// BinaryExpr::Eval and MakeDirectAssign read it.
std::unique_ptr<BinaryExpr> MakeBinOp(TqsOperatorType op, Expr* left, Expr* right) {
  std::unique_ptr<BinaryExpr> e;
  switch (op) {
#define QS_OP(o) \
  case o: e = MakeTyped<o>(left, right); break;
    QS_OP(opPlus)
    QS_OP(opMinus)
    QS_OP(opMul)
    QS_OP(opDivFloat)
    QS_OP(opDivInt)
    QS_OP(opMod)
    QS_OP(opAnd)
    QS_OP(opOr)
    QS_OP(opXor)
    QS_OP(opShl)
    QS_OP(opShr)
    QS_OP(opStrCat)
    QS_OP(opEq)
    QS_OP(opNonEq)
    QS_OP(opLess)
    QS_OP(opGreat)
    QS_OP(opLessEq)
    QS_OP(opGreatEq)
#undef QS_OP
    default: e = std::make_unique<BinaryExpr>();
  }
  e->op = op;
  return e;
}

// Each step reads the previous result through its slot, so slots[k] is filled before steps[k]
// runs. The value is the last step's result, or the first expression's when there are no steps.
Value ChainExpr::Eval() {
  Value acc = first->Eval();
  for (size_t k = 0; k < steps.size(); ++k) {
    if (st) Poll(*st);
    *slots[k] = std::move(acc);
    acc = steps[k]->Eval();
  }
  return acc;
}

// `and` stops on false and `or` stops on true, returning that left value without evaluating the
// right side.
bool ShortCircuitExpr::EvalBool() {
  bool x = left->EvalBool();
  if (isAnd ? !x : x) return x;
  return right->EvalBool();
}

// Only opNot negates logically; any other operator is treated as arithmetic negation.
Value UnaryExpr::Eval() {
  Value v = operand->Eval();
  return op == opNot ? VarNot(v) : VarNeg(v);
}

// Expands the set into an array. A range between two strings runs over the code points of their
// first characters, so 'a'..'c' gives "a", "b", "c". Other ranges run over integers, so 1..3 gives
// 1, 2, 3. A range with hi below lo adds nothing.
Value SetExpr::Eval() {
  Value::ArrayType out;
  for (auto& item : items) {
    Value lo = item.lo->Eval();
    if (!item.hi) {
      out.push_back(std::move(lo));
      continue;
    }
    Value hi = item.hi->Eval();
    bool chars = lo.IsString() && hi.IsString();
    std::int64_t a = chars ? Utf8First(lo.GetString()) : VarToInt64(lo);
    std::int64_t b = chars ? Utf8First(hi.GetString()) : VarToInt64(hi);
    // At most 65536 elements per range: b - a may be at most 65535.
    if (b >= a && b - a >= 65536) RaiseScript("qsSetTooLarge", "Set range too large");
    for (std::int64_t i = a; i <= b; ++i)
      out.push_back(chars ? Value(Utf8Encode(static_cast<std::uint32_t>(i))) : Value::FromInteger(i));
  }
  return Value(std::move(out));
}

// Tests membership without building the array, re-evaluating the bounds on every call. Ranges
// compare whole values with VarCompare, so for strings the test is by string order, not only the
// first character. An incomparable result matches nothing.
bool SetExpr::Contains(const Value& v) {
  for (auto& item : items) {
    Value lo = item.lo->Eval();
    if (!item.hi) {
      if (VarCompare(v, lo) == 0) return true;
      continue;
    }
    Value hi = item.hi->Eval();
    int c1 = VarCompare(lo, v), c2 = VarCompare(v, hi);
    if ((c1 == -1 || c1 == 0) && (c2 == -1 || c2 == 0)) return true;
  }
  return false;
}

Value InExpr::Eval() {
  Value v = value->Eval();
  // A literal set is tested bound by bound. Otherwise the evaluated set may be an array (equality
  // search), an integer bit mask, or empty/null (never contains anything).
  if (literal) return Value(literal->Contains(v));
  Value s = set->Eval();
  if (s.IsArray()) {
    for (const Value& e : s.GetArray())
      if (VarCompare(v, e) == 0) return Value(true);
    return Value(false);
  }
  if (s.IsInteger()) {
    // A set property: bit i of the mask stands for ordinal i.
    std::int64_t i = VarToInt64(v);
    // Example: mask 5 (binary 101) contains ordinals 0 and 2. Ordinals outside 0..63 are false
    // before any shift is attempted.
    return Value(i >= 0 && i < 64 && ((static_cast<std::uint64_t>(s.GetInt64()) >> i) & 1) != 0);
  }
  if (s.IsEmptyOrNull()) return Value(false);
  RaiseScript("qsIncompatible", "Incompatible types");
}

// Non-objects and nil objects are never instances. "TObject" matches any live object. Otherwise
// inheritance is checked through class info when the class entry has a ClassRef, and by class name
// when it does not.
Value IsExpr::Eval() {
  Value v = object->Eval();
  if (!v.IsObject()) return Value(false);
  Object* o = v.GetObjectRef().Get();
  if (!o) return Value(false);
  if (cls->Name == "TObject") return Value(true);
  if (cls->ClassRef) return Value(o->GetClassInfo() && o->GetClassInfo()->InheritsFrom(cls->ClassRef));
  return Value(o->InheritsFrom(cls->Name));
}

// Returns the live object or raises; every path without one ends in RaiseScript. A freed reference
// is reported differently from a nil one. A string value gets its own message because scripts may
// try members on strings.
Object* RequireObject(const Value& v, const std::string& what) {
  if (v.IsObject()) {
    const ObjectRef& r = v.GetObjectRef();
    if (Object* o = r.Get()) return o;
    if (r.IsDangling()) RaiseScript("qsFreedObject", "Object was freed: '" + what + "'");
    RaiseScript("qsNilObject", "Object is nil: '" + what + "'");
  }
  if (v.IsEmptyOrNull()) RaiseScript("qsNilObject", "Object is nil: '" + what + "'");
  if (v.IsString()) RaiseScript("qsStringMembers", "Strings do not have properties or methods");
  RaiseScript("qsObjectRequired", "Object required: '" + what + "'");
}

namespace {

// Restores the call state when CallProc leaves, including by exception. Locals belong to the
// procedure itself, so on re-entry the caller's locals are moved aside and moved back here, after
// the inner call's cleanup. Executing returns to its earlier value and the depth increment made
// before the guard is undone.
struct CallGuard {
  TqsProcVariable* proc;
  RunState& st;
  bool reentry;
  TqsScript* prevRunning;
  std::unique_ptr<std::vector<Value>> saved;  // the caller's locals, on recursion only
  ~CallGuard() {
    if (reentry && saved) {
      for (size_t i = 0; i < saved->size(); ++i) proc->locals[i]->value = std::move((*saved)[i]);
    }
    proc->Executing = reentry;
    st.running = prevRunning;
    --st.depth;
  }
};

}  // namespace

namespace {

// Stores an argument in its parameter; a value that already has the parameter's type goes in as it is.
constexpr std::uint16_t KindBit(ValueKind k) { return static_cast<std::uint16_t>(1u << static_cast<unsigned>(k)); }

// Per static type: the value kinds that it stores unconverted.
constexpr std::uint16_t kKindsKept[] = {
    KindBit(ValueKind::Int32),                                                                    // fvtInt
    KindBit(ValueKind::Boolean),                                                                  // fvtBool
    KindBit(ValueKind::Double) | KindBit(ValueKind::DateTime) | KindBit(ValueKind::Currency),     // fvtFloat
    KindBit(ValueKind::String),                                                                   // fvtChar
    KindBit(ValueKind::String),                                                                   // fvtString
    0,                                                                                            // fvtClass
    0xFFFF,                                                                                       // fvtArray
    0xFFFF,                                                                                       // fvtVariant
    KindBit(ValueKind::Int32),                                                                    // fvtEnum
    0,                                                                                            // fvtConstructor
    KindBit(ValueKind::Int64),                                                                    // fvtInt64
};
// The table is indexed by TqsVarType and must cover every type up to fvtInt64. fvtArray and
// fvtVariant keep any kind. fvtClass and fvtConstructor keep none, so their arguments always go
// through SetValue.
static_assert(std::size(kKindsKept) == fvtInt64 + 1);

// Read-only parameters and types past fvtInt64 always go through SetValue. A fitting value is
// moved only when the caller passed temporaries.
inline void StoreParam(TqsVariable* p, Value* arg, bool consume) {
  bool fits = !p->IsReadOnly && p->Typ <= fvtInt64 && (kKindsKept[p->Typ] & KindBit(arg->Kind())) != 0;
  if (!fits) p->SetValue(*arg);
  else if (consume) p->value = std::move(*arg);
  else p->value = *arg;
}

// `consume`: the arguments are the caller's temporaries, moved into the parameters.
Value CallProc(TqsProcVariable* proc, Value* args, size_t count, RunState& st, bool consume) {
  // The distance from the outermost call's stack probe to this frame's probe measures stack use.
  // It is taken in either direction, so the growth direction of the stack does not matter.
  if (!proc->body) RaiseScript("qsNoBody", "Procedure has no body: '" + proc->Name + "'");
  Poll(st);
  char probe = 0;
  if (!st.stackBase || st.depth == 0) st.stackBase = &probe;
  auto here = reinterpret_cast<std::uintptr_t>(&probe), base = reinterpret_cast<std::uintptr_t>(st.stackBase);
  std::size_t used = base > here ? base - here : here - base;
  if (st.depth >= kMaxCallDepth || used > kMaxStackBytes)
    RaiseScript("qsStackOverflow", "Stack overflow: calls nested too deeply");
  // The depth is raised before the guard exists, and only after the overflow check, so the guard's
  // decrement always pairs with it.
  ++st.depth;
  CallGuard guard{proc, st, proc->Executing, st.running, nullptr};
  if (guard.reentry) {
    // Moving the caller's locals out also leaves them empty for the new activation.
    guard.saved = std::make_unique<std::vector<Value>>();
    guard.saved->reserve(proc->locals.size());
    for (TqsVariable* l : proc->locals) guard.saved->push_back(std::move(l->value));
  }
  proc->Executing = true;
  // Parameters without an argument get their default value. Arguments beyond the parameter list
  // are ignored.
  for (size_t i = 0; i < proc->params.size(); ++i) {
    TqsVariable* p = proc->params[i];
    if (i < count) StoreParam(p, &args[i], consume);
    else p->SetValue(p->DefValue);
  }
  if (proc->result) proc->result->value = Value();
  st.running = proc->Prog.get();
  proc->body->Exec();
  // Clears the exit/break/continue flags the body left, so an exit inside the procedure does not
  // end statements in the caller.
  st.pending &= static_cast<std::uint8_t>(~RunState::kFlow);
  // The result variable is reset on entry, so its value can be handed over.
  Value r = proc->IsFunc && proc->result ? std::move(proc->result->value) : Value::Null();
  // Var parameters are copied back into the argument array, only for arguments actually passed.
  // Callers then assign them to their targets.
  for (size_t i = 0; i < proc->params.size() && i < count; ++i)
    if (proc->params[i]->IsVarParam) args[i] = proc->params[i]->value;
  // The root script is looked up once and cached on the procedure.
  if (!proc->rootProg) proc->rootProg = proc->Prog->Root();
  if (proc->rootProg->ClearLocalVars) {
    for (TqsVariable* l : proc->locals) {
      // Locals are reset to a zero of their type after the call, skipping the result variable and
      // locals that are already empty.
      if (l == proc->result || l->value.IsEmpty()) continue;
      switch (l->Typ) {
        case fvtInt:
        case fvtEnum: l->value = Value(std::int32_t{0}); break;
        case fvtInt64: l->value = Value(std::int64_t{0}); break;
        case fvtFloat: l->value = Value(0.0); break;
        case fvtBool: l->value = Value(false); break;
        case fvtString:
        case fvtChar: l->value = Value(std::string()); break;
        default: l->value = Value::Null();
      }
    }
  }
  return r;
}

}  // namespace

// Arguments are copied rather than moved, so the caller's values survive. Var parameters are still
// written back into `args`.
Value InvokeProc(TqsProcVariable* proc, Value* args, size_t count, RunState& st) {
  return CallProc(proc, args, count, st, false);
}

Value ProcCallExpr::Eval() {
  // Most calls have few arguments: keep them off the heap.
  constexpr size_t kInline = 6;
  size_t n = args.size();
  // Records, once per expression, which arguments are plain variables.
  if (!scanned_) {
    argVars_.clear();
    for (auto& a : args) argVars_.push_back(dynamic_cast<VarExpr*>(a.get()) ? a->AsVariable() : nullptr);
    scanned_ = true;
  }
  if (n > kInline) return EvalMany();
  // Raw storage for up to six Values. `made` counts the constructed ones, so if Arg throws midway
  // only those are destroyed.
  struct Slots {
    alignas(Value) unsigned char raw[kInline * sizeof(Value)];
    size_t made = 0;
    Value* at(size_t i) { return reinterpret_cast<Value*>(raw) + i; }
    ~Slots() {
      for (size_t i = 0; i < made; ++i) at(i)->~Value();
    }
  } slots;
  for (size_t i = 0; i < n; ++i) {
    new (slots.at(i)) Value(Arg(i));
    ++slots.made;
  }
  Value* argv = slots.at(0);
  Value r = CallProc(proc, argv, n, proc->Prog->State(), true);
  // CallProc has written var parameters back into argv; they are stored to their target
  // expressions here.
  for (size_t i = 0; i < varTargets.size(); ++i)
    if (varTargets[i]) varTargets[i]->Assign(argv[i]);
  return r;
}

Value ProcCallExpr::EvalMany() {
  std::vector<Value> argv;
  argv.reserve(args.size());
  for (size_t i = 0; i < args.size(); ++i) argv.push_back(Arg(i));
  Value r = CallProc(proc, argv.data(), argv.size(), proc->Prog->State(), true);
  for (size_t i = 0; i < varTargets.size(); ++i)
    if (varTargets[i]) varTargets[i]->Assign(argv[i]);
  return r;
}

// Missing trailing arguments are filled from the method's defaults. Each declared parameter is
// then converted to its type, except variant, class and array parameters, and var parameters still
// empty. This keeps an unassigned out variable from being forced to a typed value. Extra arguments
// pass through unconverted.
Value InvokeHost(TqsMethodHelper* m, Object* instance, TqsClassVariable* cls, std::vector<Value>& args) {
  size_t n = m->Decl.params.size();
  if (args.size() < n) {
    for (size_t i = args.size(); i < n; ++i) args.push_back(m->defaults[i]);
  }
  for (size_t i = 0; i < n; ++i) {
    TqsVarType t = m->paramTypes[i];
    if (t != fvtVariant && t != fvtClass && t != fvtArray && !(m->Decl.params[i].isVar && args[i].IsEmpty()))
      args[i] = ConvertToType(args[i], t);
  }
  if (!m->CallEvent) RaiseScript("qsNoHandler", "No handler for '" + m->Name + "'");
  return m->CallEvent(instance, cls, m->UpperName, args);
}

// Shortcut for a single string argument obtained through Peek: its length counted in UTF-8 code
// points. Any other case goes through the normal host call.
Value LengthExpr::Eval() {
  if (args.size() == 1)
    if (const Value* v = args[0]->Peek(); v && v->IsString())
      return Value(static_cast<std::int32_t>(Utf8Length(v->GetString())));
  return HostCallExpr::Eval();
}

// The instance value is held in `holder` for the whole call. The object is checked before any
// argument is evaluated.
Value HostCallExpr::Eval() {
  Object* inst = nullptr;
  Value holder;
  if (instance) {
    holder = instance->Eval();
    inst = RequireObject(holder, method->Name);
  }
  std::vector<Value> local;
  // `scratch` is reused across calls to keep its capacity. If this same expression is evaluated
  // again while a call is running (`busy`), the nested call uses a local vector so it does not
  // clear the outer call's arguments. The guard restores the flag even on exceptions.
  std::vector<Value>& argv = busy ? local : scratch;
  struct Busy {
    bool& flag;
    bool was;
    ~Busy() { flag = was; }
  } guard{busy, busy};
  busy = true;
  argv.clear();
  // Reserving the larger of argument and parameter counts leaves room for the defaults InvokeHost
  // appends.
  argv.reserve(std::max(args.size(), method->Decl.params.size()));
  for (auto& a : args) argv.push_back(a->Eval());
  Value r = InvokeHost(method, inst, cls, argv);
  for (size_t i = 0; i < varTargets.size() && i < argv.size(); ++i)
    if (varTargets[i]) varTargets[i]->Assign(argv[i]);
  // Cleared so the reused vector holds no values between calls.
  argv.clear();
  return r;
}

namespace {

// Reports the index as the script wrote it, not the offset into the array.
[[noreturn]] void OutOfBounds(std::int64_t i) {
  RaiseScript("qsIndexBounds", "Index out of bounds (" + std::to_string(i) + ")");
}

// The element of an array for one index, checked.
size_t Slot(const Value::ArrayType& arr, std::int64_t index, std::int64_t low) {
  // Example: low bound 1 and three elements accept indices 1..3. Index 0 or 4 raises.
  std::int64_t i = index - low;
  if (index < low || i >= static_cast<std::int64_t>(arr.size())) OutOfBounds(index);
  return static_cast<size_t>(i);
}

// A dimension without a recorded low bound starts at 0.
std::int64_t Low(const std::vector<std::int64_t>& lows, size_t k) { return k < lows.size() ? lows[k] : 0; }

Value DefaultPropGet(TqsScript* prog, Object* obj, std::vector<Value>& idx);
void DefaultPropSet(TqsScript* prog, Object* obj, std::vector<Value>& idx, const Value& v);

}  // namespace

// Defined with the host binding.
TqsClassVariable* ClassEntryFor(TqsScript* prog, Object* obj);

namespace {

// `cls` is set to the object's own class entry, while the property may come from the first
// ancestor that declares a default one.
TqsPropertyHelper* DefaultProp(TqsScript* prog, Object* obj, TqsClassVariable*& cls) {
  cls = ClassEntryFor(prog, obj);
  for (TqsClassVariable* c = cls; c; c = c->AncestorEntry())
    if (c->DefProperty) return c->DefProperty;
  RaiseScript("qsNoDefaultProp", "Class " + std::string(obj->ClassName()) + " does not have a default property");
}

Value DefaultPropGet(TqsScript* prog, Object* obj, std::vector<Value>& idx) {
  TqsClassVariable* cls;
  TqsPropertyHelper* p = DefaultProp(prog, obj, cls);
  return CallIndexedGet(p, obj, cls, idx);
}

void DefaultPropSet(TqsScript* prog, Object* obj, std::vector<Value>& idx, const Value& v) {
  TqsClassVariable* cls;
  TqsPropertyHelper* p = DefaultProp(prog, obj, cls);
  CallIndexedSet(p, obj, cls, idx, v);
}

}  // namespace

// A reference to the base is used when available so arrays are not copied just to read one
// element. Objects route all indices to the default property getter.
Value IndexExpr::Eval() {
  Value holder;
  const Value* b = base->Ref();
  if (!b) {
    holder = base->Eval();
    b = &holder;
  }
  if (b->IsObject()) {
    Object* obj = RequireObject(*b, "[]");
    std::vector<Value> idx;
    for (auto& e : indices) idx.push_back(e->Eval());
    return DefaultPropGet(prog, obj, idx);
  }
  if (b->IsString()) {
    if (indices.size() != 1) RaiseScript("qsArrayRequired", "Array type required");
    std::int64_t i = VarToInt64(indices[0]->Eval());
    const std::string& s = b->GetString();
    // Strings index by code point, from 1 or 0 depending on stringBase1. Example: "héllo"[2] with
    // base 1 gives "é".
    std::int64_t first = stringBase1 ? 1 : 0;
    if (i < first || i - first >= static_cast<std::int64_t>(Utf8Length(s))) OutOfBounds(i);
    return Value(Utf8Sub(s, static_cast<size_t>(i - first), 1));
  }
  // Each index descends one array dimension, using that dimension's low bound.
  for (size_t k = 0; k < indices.size(); ++k) {
    if (!b->IsArray()) RaiseScript("qsArrayRequired", "Array type required");
    const auto& arr = b->GetArray();
    std::int64_t i = VarToInt64(indices[k]->Eval());
    b = &arr[Slot(arr, i, Low(lowBounds, k))];
  }
  return *b;
}

// Returns null when the base has no reference or a non-array (string, object) is reached, so
// callers fall back to evaluating or assigning by value.
Value* IndexExpr::Ref() {
  Value* b = base->Ref();
  if (!b) return nullptr;
  for (size_t k = 0; k < indices.size(); ++k) {
    if (!b->IsArray()) return nullptr;
    std::int64_t i = VarToInt64(indices[k]->Eval());
    auto& arr = b->MutableArray();
    b = &arr[Slot(arr, i, Low(lowBounds, k))];
  }
  return b;
}

// Without a reference to the base, the value is changed in a copy that is then written back
// through base->Assign. Objects return early, since their setter acts on the object itself.
void IndexExpr::Assign(const Value& v) {
  Value* b = base->Ref();
  Value holder;
  bool writeBack = false;
  if (!b) {
    holder = base->Eval();
    b = &holder;
    writeBack = true;
  }
  if (b->IsObject()) {
    Object* obj = RequireObject(*b, "[]");
    std::vector<Value> idx;
    for (auto& e : indices) idx.push_back(e->Eval());
    DefaultPropSet(prog, obj, idx, v);
    return;
  }
  if (b->IsString()) {
    if (indices.size() != 1) RaiseScript("qsArrayRequired", "Array type required");
    std::int64_t i = VarToInt64(indices[0]->Eval());
    std::string s = b->GetString();
    std::int64_t first = stringBase1 ? 1 : 0;
    if (i < first || i - first >= static_cast<std::int64_t>(Utf8Length(s))) OutOfBounds(i);
    // Byte offset of the target code point. The length of that one character is the offset of the
    // first code point after it in the remaining text.
    size_t off = Utf8Offset(s, static_cast<size_t>(i - first));
    size_t len = Utf8Offset(std::string_view(s).substr(off), 1);
    std::string ch = VarToText(v);
    // Only the first code point of the assigned text is used.
    ch = Utf8Sub(ch, 0, 1);
    s.replace(off, len, ch);
    *b = Value(std::move(s));
  } else {
    Value* e = b;
    for (size_t k = 0; k < indices.size(); ++k) {
      if (!e->IsArray()) RaiseScript("qsArrayRequired", "Array type required");
      std::int64_t i = VarToInt64(indices[k]->Eval());
      auto& arr = e->MutableArray();
      e = &arr[Slot(arr, i, Low(lowBounds, k))];
    }
    *e = ConvertToType(v, elemType);
  }
  if (writeBack) base->Assign(holder);
}

// ---- statements ----------------------------------------------------------------------------------

void AssignStmt::AssignDirect() {
  // An Int32 result is stored directly into the target's variable. Any other result is in `slow`
  // and goes through AssignMove's type checks.
  std::int32_t i;
  std::optional<Value> slow;
  if (value->EvalI(i, slow)) {
    StoreInt(direct->value, i);
    return;
  }
  target->AssignMove(std::move(*slow));
}

void DirectAssignStmt::Exec() { AssignDirect(); }

namespace {

// Runs a known operator through the inlined BinEvalI instead of a virtual EvalI call.
template <TqsOperatorType Op>
struct DirectOpAssignStmt final : DirectAssignStmt {
  BinOp<Op>* op = nullptr;  // the statement's value
  void Exec() override {
    std::int32_t i;
    std::optional<Value> slow;
    if (BinEvalI(*op, i, slow)) {
      StoreInt(direct->value, i);
      return;
    }
    target->AssignMove(std::move(*slow));
  }
};

template <TqsOperatorType Op>
std::unique_ptr<DirectAssignStmt> DirectOp(Expr* value) {
  auto* b = dynamic_cast<BinOp<Op>*>(value);
  // When the value is not the typed BinOp for this operator, the plain direct assignment is used.
  if (!b) return std::make_unique<DirectAssignStmt>();
  auto s = std::make_unique<DirectOpAssignStmt<Op>>();
  s->op = b;
  return s;
}

}  // namespace

// Only operators with an Int32 shortcut in IntOp get a specialised statement. opDivFloat, shifts,
// string and comparison operators, and non-binary values use the plain one.
std::unique_ptr<DirectAssignStmt> MakeDirectAssign(Expr* value) {
  auto* b = dynamic_cast<BinaryExpr*>(value);
  switch (b ? b->op : opNone) {
    case opPlus: return DirectOp<opPlus>(value);
    case opMinus: return DirectOp<opMinus>(value);
    case opMul: return DirectOp<opMul>(value);
    case opDivInt: return DirectOp<opDivInt>(value);
    case opMod: return DirectOp<opMod>(value);
    case opAnd: return DirectOp<opAnd>(value);
    case opOr: return DirectOp<opOr>(value);
    case opXor: return DirectOp<opXor>(value);
    default: return std::make_unique<DirectAssignStmt>();
  }
}

// Appends in place to the current string instead of building a new one. This applies only when the
// variable holds a string, has no getter, and the added value is a string. Otherwise it returns
// false and the assignment runs normally.
bool AssignStmt::TryAppend() {
  Value& cur = appendTo->value;
  if (!cur.IsString() || appendTo->OnGetVarValue) return false;
  Value tmp;
  const Value& add = Operand(appendValue, tmp);
  if (!add.IsString()) return false;
  const std::string& tail = add.GetString();
  // The combined length is checked before appending, so the variable never exceeds kMaxTextBytes.
  if (cur.GetString().size() + tail.size() > kMaxTextBytes) RaiseScript("qsStringTooLong", "String too long");
  cur.AppendString(tail);
  return true;
}

void AssignStmt::Exec() {
  if (appendTo && TryAppend()) return;
  if (modifier == opNone) {
    if (direct) {
      AssignDirect();
      return;
    }
    target->AssignMove(value->Eval());
    return;
  }
  // Compound assignments read the target before evaluating the right side. Any modifier other than
  // plus, minus and times is treated as float division.
  Value cur = target->Eval();
  Value rhs = value->Eval();
  switch (modifier) {
    case opPlus: target->Assign(VarAdd(cur, rhs)); break;
    case opMinus: target->Assign(VarSub(cur, rhs)); break;
    case opMul: target->Assign(VarMul(cur, rhs)); break;
    default: target->Assign(VarDivFloat(cur, rhs)); break;
  }
}

void CallStmt::Exec() {
  if (incDec == 0) {
    call->Eval();
    return;
  }
  // Increments and decrements read the call once and assign the result back through Assign, using
  // the variant add or subtract by 1. The expression must therefore accept assignment.
  Value cur = call->Eval();
  call->Assign(incDec > 0 ? VarAdd(cur, Value(std::int32_t{1})) : VarSub(cur, Value(std::int32_t{1})));
}

void IfStmt::Exec() {
  if (cond->EvalBool()) {
    if (thenPart) thenPart->Exec();
  } else if (elsePart) {
    elsePart->Exec();
  }
}

// The selector is evaluated once. Branches are tested in order and the first match runs alone, so
// later branches' sets are never evaluated.
void CaseStmt::Exec() {
  Value v = selector->Eval();
  for (auto& [set, body] : branches) {
    if (set->Contains(v)) {
      if (body) body->Exec();
      return;
    }
  }
  if (elsePart) elsePart->Exec();
}

namespace {

// After one run of a loop body: true when the loop must end (break, exit, terminate).
inline bool LoopEnds(RunState& s) {
  // A break is consumed by this loop and ends it. A continue is consumed and the loop goes on. Any
  // other flag (exit, terminate) stays set and ends the loop, so enclosing code sees it. Example:
  // pending == kContinue leaves pending 0 and returns false.
  if (!s.pending) return false;
  if (s.pending & RunState::kBreak) {
    s.pending &= static_cast<std::uint8_t>(~RunState::kBreak);
    return true;
  }
  s.pending &= static_cast<std::uint8_t>(~RunState::kContinue);
  return s.pending != 0;
}

}  // namespace

void WhileStmt::Exec() {
  RunState& s = *st;
  // Polls before every test of the condition, including the first.
  while ((Poll(s), !s.pending) && cond->EvalBool()) {
    body->Exec();
    if (LoopEnds(s)) break;
  }
}

void RepeatStmt::Exec() {
  RunState& s = *st;
  for (;;) {
    // The body runs at least once. The loop ends when the condition is true, or when it is false
    // if `inverse` is set.
    body->Exec();
    if (LoopEnds(s) || s.pending) break;
    Poll(s);
    if (s.pending) break;
    bool c = cond->EvalBool();
    if (inverse ? !c : c) break;
  }
}

void ForStmt::Exec() {
  RunState& s = *st;
  // Both bounds are evaluated once. A range that runs the wrong way returns without touching the
  // counter.
  std::int64_t a = VarToInt64(from->Eval());
  std::int64_t b = VarToInt64(to->Eval());
  if (down ? a < b : a > b) return;
  // A plain Int32 counter is stored without the variant path while the value fits in 32 bits.
  bool small = counter->Typ == fvtInt && !counter->OnGetVarValue;
  for (std::int64_t i = a;; down ? --i : ++i) {
    if (small && i >= std::numeric_limits<std::int32_t>::min() && i <= std::numeric_limits<std::int32_t>::max())
      StoreInt(counter->value, static_cast<std::int32_t>(i));
    else
      counter->SetValue(Value::FromInteger(i));
    body->Exec();
    if (LoopEnds(s) || s.pending) break;
    // The bound is checked after the body by equality, so the counter never steps past `b` and
    // cannot wrap at the int64 limits. Example: 1 to 3 runs with 1, 2, 3 and leaves the counter at
    // 3. Changes the body makes to the counter do not affect the loop.
    if (i == b) break;
    Poll(s);
    if (s.pending) break;
  }
}

void VbForStmt::Exec() {
  RunState& s = *st;
  Value cur = from->Eval();
  Value end = to->Eval();
  Value stp = step ? step->Eval() : Value(std::int32_t{1});
  // A step that is zero, or that VarCompare reports as 2 against zero, raises.
  int sign = VarCompare(stp, Value(std::int32_t{0}));
  if (sign == 0 || sign == 2) RaiseScript("qsStepZero", "For loop step must not be zero");
  counter->SetValue(cur);
  for (;;) {
    Poll(s);
    if (s.pending) break;
    int c = VarCompare(counter->GetValue(), end);
    // The counter is re-read on every test, so changes made by the body count. A positive step
    // stops once the counter exceeds `end`, a negative one once it drops below. Example: 1 to 10
    // step 3 runs 1, 4, 7, 10 and stops at 13.
    if (c == 2 || (sign > 0 ? c == 1 : c == -1)) break;
    body->Exec();
    if (LoopEnds(s) || s.pending) break;
    counter->SetValue(VarAdd(counter->GetValue(), stp));
  }
}

void CppForStmt::Exec() {
  RunState& s = *st;
  if (init) init->Exec();
  // A missing condition loops until a break or another flag ends it. The step runs after a
  // continue as well, since LoopEnds returns false for it.
  while ((Poll(s), !s.pending) && (!cond || cond->EvalBool())) {
    body->Exec();
    if (LoopEnds(s)) break;
    if (step) step->Exec();
  }
}

void TryStmt::Exec() {
  RunState& s = *st;
  if (isFinally) {
    // The finally part always runs whole: flags set by the body wait until it is done.
    auto runFinally = [&] {
      // Flow flags from the body are held back while the finally part runs. They are then added to
      // whatever the handler set.
      std::uint8_t saved = s.pending & RunState::kFlow;
      s.pending &= static_cast<std::uint8_t>(~RunState::kFlow);
      if (handler) handler->Exec();
      s.pending |= saved;
    };
    try {
      body->Exec();
    } catch (...) {
      // The handler may contain its own try/except, which clears errorSet. The original failure's
      // position is restored before rethrowing.
      bool errorSet = s.errorSet;
      Pos errorPos = s.errorPos;
      std::string errorUnit = s.errorUnit;
      runFinally();
      s.errorSet = errorSet;
      s.errorPos = errorPos;
      s.errorUnit = errorUnit;
      throw;
    }
    runFinally();
    return;
  }
  try {
    body->Exec();
  } catch (const ScriptStopped&) {
    throw;
  } catch (const MemoryLimitError&) {
    throw;
  } catch (const std::exception& e) {
    // The exception's class name and message go into the handler's variables. errorSet is reset so
    // the next error records its own position.
    if (excClass) excClass->value = Value(ExceptionClassOf(e));
    if (excMessage) excMessage->value = Value(std::string(e.what()));
    if (s.root) s.root->ErrorPos = s.errorPos.Text();
    s.errorSet = false;
    if (handler) handler->Exec();
  }
}

void ReturnStmt::Exec() {
  // The return value goes through SetValue with its conversions. kExit then ends statement lists
  // and loops until CallProc clears it.
  if (value) {
    Value v = value->Eval();
    if (result) result->SetValue(v);
  }
  st->pending |= RunState::kExit;
}

void WithStmt::Exec() {
  Value v = object->Eval();
  // Only an object or an empty/null value is accepted. It is stored in the hidden variable that
  // the body's member accesses use.
  if (!v.IsObject() && !v.IsEmptyOrNull()) RaiseScript("qsClassRequired", "Class type required");
  hidden->value = std::move(v);
  body->Exec();
}

// The charge is released at once, so the check does not keep the bytes reserved.
void CheckScriptAllocation(std::uint64_t bytes, const std::string& what) {
  MemoryBudget& budget = MemoryBudget::Global();
  budget.Charge(bytes, what);
  budget.Release(bytes);
}

void ScriptOwnObject(TqsScript* root, std::unique_ptr<Object> obj) { root->scriptObjects.push_back(std::move(obj)); }

// Only objects the script created and registered in the root can be freed. The object is destroyed
// when `doomed` goes out of scope, after it has been erased, so its destructor never finds itself
// in the list.
bool ScriptFreeObject(TqsScript* root, Object* obj) {
  auto& list = root->scriptObjects;
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == obj; });
  if (it == list.end()) return false;
  std::unique_ptr<Object> doomed = std::move(*it);
  list.erase(it);
  return true;
}

void DeleteStmt::Exec() {
  Value v = object->Eval();
  // Deleting nil or empty is a no-op.
  if (v.IsEmptyOrNull() || (v.IsObject() && v.GetObjectRef().IsNil())) return;
  Object* o = RequireObject(v, "delete");
  if (!ScriptFreeObject(root, o))
    RaiseScript("qsCannotFree", "Cannot free an object that the script did not create");
}

}  // namespace qpx::script
