/*
 * Implements the script operators and conversions over Value. Each public operator takes a quick
 * path for its common case (two Int32s, two Strings) and otherwise hands off to shared helpers.
 * Numeric turns Empty, Boolean and numeric text into numbers. Arith promotes kinds for + - *.
 * IntOperand, Bitwise and Shift handle the integer operators. CompareNum and CompareText give the
 * orderings behind VarCompare. Faults found here are thrown as ScriptError through RaiseScript,
 * and no state is kept between calls.
 */
#include "script/interp/VariantOps.h"

#include <cmath>
#include <limits>

#include "platform/Texts.h"

namespace qpx::script {
namespace {

using K = ValueKind;

// The longest text a script may build.

[[noreturn]] void DivByZero() { RaiseScript("qsDivByZero", "Division by zero"); }
[[noreturn]] void IntOverflow() { RaiseScript("qsIntOverflow", "Integer overflow"); }

[[noreturn]] void CannotConvert(const Value& v, const char* to) {
  RaiseScript("qsVarConvert", std::string("Could not convert variant of type (") + ValueKindName(v.Kind()) +
                                  ") into type (" + to + ")");
}

// Kinds taken as numbers with no conversion; Boolean, Empty and String are not among them and go
// through Numeric first.
bool IsNum(K k) { return k == K::Int32 || k == K::Int64 || k == K::Double || k == K::Currency || k == K::DateTime; }

// A text that reads as a number, as a number value.
bool TextNumber(const std::string& s, Value& out) {
  // Integer parsing comes first so "12" gives an integer value rather than Double 12.0; text that
  // fails both parses returns false and leaves out untouched.
  std::int64_t i;
  if (ParseInteger(s, i)) {
    out = Value::FromInteger(i);
    return true;
  }
  double d;
  if (ParseTolerantFloat(s, d)) {
    out = Value(d);
    return true;
  }
  return false;
}

// Brings an operand into a number kind for arithmetic: Empty 0, Boolean 0/1, numeric text.
Value Numeric(const Value& v) {
  // Null, Object and Array reach the default and raise a conversion error, as does text that does
  // not read as a number.
  switch (v.Kind()) {
    case K::Empty: return Value(std::int32_t{0});
    case K::Boolean: return Value(std::int32_t{v.GetBoolean() ? 1 : 0});
    case K::String: {
      Value out;
      if (TextNumber(v.GetString(), out)) return out;
      // CannotConvert never returns, so control cannot fall into the number cases below.
      CannotConvert(v, "Double");
    }
    case K::Int32:
    case K::Int64:
    case K::Double:
    case K::Currency:
    case K::DateTime: return v;
    default: CannotConvert(v, "Double");
  }
}

// DateTime gives its day count and Currency its double value; non-number kinds go through
// VarToDouble, which converts Empty, Boolean and text or raises.
double AsDouble(const Value& v) {
  switch (v.Kind()) {
    case K::Int32: return v.GetInt32();
    case K::Int64: return static_cast<double>(v.GetInt64());
    case K::Double: return v.GetDouble();
    case K::Currency: return v.GetCurrency().ToDouble();
    case K::DateTime: return v.GetDateTime().days;
    default: return VarToDouble(v);
  }
}

// Narrows to Int32 when the value fits: 3 becomes Int32, 10000000000 stays Int64.
Value FromI64(std::int64_t r) {
  if (r >= std::numeric_limits<std::int32_t>::min() && r <= std::numeric_limits<std::int32_t>::max())
    return Value(static_cast<std::int32_t>(r));
  return Value(r);
}

enum class Op { Add, Sub, Mul };

// Null in either operand wins before any conversion. Integer pairs are computed in 64 bits, so
// Int32 2147483647 + 1 (after VarAdd's 32-bit overflow) yields Int64 2147483648 through FromI64.
Value Arith(const Value& a0, const Value& b0, Op op) {
  if (a0.IsNull() || b0.IsNull()) return Value::Null();
  const Value& a = IsNum(a0.Kind()) ? a0 : Numeric(a0);
  const Value& b = IsNum(b0.Kind()) ? b0 : Numeric(b0);
  K ka = a.Kind(), kb = b.Kind();
  bool ia = ka == K::Int32 || ka == K::Int64, ib = kb == K::Int32 || kb == K::Int64;
  if (ia && ib) {
    std::int64_t x = a.GetInt64(), y = b.GetInt64(), r;
    bool over = op == Op::Add ? __builtin_add_overflow(x, y, &r)
                : op == Op::Sub ? __builtin_sub_overflow(x, y, &r)
                                : __builtin_mul_overflow(x, y, &r);
    if (!over) return ka == K::Int64 || kb == K::Int64 ? Value(r) : FromI64(r);
    // On 64-bit overflow the original operands are redone in double, so Int64 max + 1 becomes a
    // Double of about 9.22e18 rather than wrapping.
    double dx = static_cast<double>(x), dy = static_cast<double>(y);
    return Value(op == Op::Add ? dx + dy : op == Op::Sub ? dx - dy : dx * dy);
  }
  double x = AsDouble(a), y = AsDouble(b);
  double r = op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y;
  // DateTime - DateTime is a plain Double of days; DateTime with + or - stays DateTime; DateTime *
  // anything falls through to the Currency/Double rules below.
  if (ka == K::DateTime || kb == K::DateTime) {
    if (op == Op::Sub && ka == K::DateTime && kb == K::DateTime) return Value(r);
    if (op != Op::Mul) return Value(DateTime{r});
  }
  bool ca = ka == K::Currency, cb = kb == K::Currency;
  // Currency only when each operand is Currency or integer: Currency + Int32 2 is Currency,
  // Currency * Double is Double.
  if ((ca || cb) && (ca || ia) && (cb || ib)) return Value(Currency::FromDouble(r));
  return Value(r);
}

// Reals are rounded half to even through RealToInt64, so 2.5 gives 2 and 3.5 gives 4; numeric text
// is converted first.
std::int64_t IntOperand(const Value& v0) {
  const Value& v = IsNum(v0.Kind()) ? v0 : Numeric(v0);
  if (v.IsInteger()) return v.GetInt64();
  return RealToInt64(AsDouble(v));
}

// Only an Int64 operand counts as wide, so Double or Boolean operands leave div, mod and bitwise
// results in the 32-bit kind.
bool BothInt32(const Value& a, const Value& b) {
  auto small = [](const Value& v) { return v.Kind() != K::Int64; };
  return small(a) && small(b);
}

enum class Bit { And, Or, Xor };

// Two Booleans are handled logically before the Null check; a Boolean next to a number becomes 0
// or 1 through IntOperand.
Value Bitwise(const Value& a, const Value& b, Bit op) {
  if (a.IsBoolean() && b.IsBoolean()) {
    bool x = a.GetBoolean(), y = b.GetBoolean();
    return Value(op == Bit::And ? (x && y) : op == Bit::Or ? (x || y) : (x != y));
  }
  if (a.IsNull() || b.IsNull()) return Value::Null();
  std::int64_t x = IntOperand(a), y = IntOperand(b);
  std::int64_t r = op == Bit::And ? (x & y) : op == Bit::Or ? (x | y) : (x ^ y);
  return BothInt32(a, b) ? Value(static_cast<std::int32_t>(r)) : Value(r);
}

// The width follows the left operand: Int64 kind or a value outside 32 bits shifts on 64 bits,
// otherwise on 32. The count check keeps the C++ shift defined.
Value Shift(const Value& a, const Value& b, bool left) {
  if (a.IsNull() || b.IsNull()) return Value::Null();
  std::int64_t x = IntOperand(a), n = IntOperand(b);
  bool wide = a.Kind() == K::Int64 || x < std::numeric_limits<std::int32_t>::min() ||
              x > std::numeric_limits<std::int32_t>::max();
  int bits = wide ? 64 : 32;
  if (n < 0 || n >= bits) RaiseScript("qsShiftCount", "Invalid shift count " + std::to_string(n));
  if (wide) {
    auto u = static_cast<std::uint64_t>(x);
    u = left ? u << n : u >> n;
    return Value(static_cast<std::int64_t>(u));
  }
  // Shifting the unsigned form makes shr logical: Int32 -8 shr 1 is 0xFFFFFFF8 >> 1 = 2147483644,
  // and 1 shl 31 gives -2147483648.
  auto u = static_cast<std::uint32_t>(static_cast<std::int32_t>(x));
  u = left ? u << n : u >> n;
  return Value(static_cast<std::int32_t>(u));
}

// Ordering of two texts by code point (UTF-8 byte order is code point order).
int CompareText(const std::string& a, const std::string& b) {
  int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Integer pairs are compared exactly in 64 bits, avoiding double rounding above 2^53. A NaN on
// either side gives 2, so it is neither equal nor ordered.
int CompareNum(const Value& a, const Value& b) {
  if (a.IsInteger() && b.IsInteger()) {
    std::int64_t x = a.GetInt64(), y = b.GetInt64();
    return x < y ? -1 : x > y ? 1 : 0;
  }
  double x = AsDouble(a), y = AsDouble(b);
  if (std::isnan(x) || std::isnan(y)) return 2;
  return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace

void RaiseScript(const char* name, const std::string& text) { throw ScriptError(name, text); }

// Int32 overflow drops to Arith and widens there. The length check runs before any allocation.
// With one String side, Null still gives Null; otherwise both become text, so 'Page ' + 3 is "Page
// 3" and Empty adds "".
Value VarAdd(const Value& a, const Value& b) {
  if (a.Kind() == K::Int32 && b.Kind() == K::Int32) {
    std::int32_t r;
    if (!__builtin_add_overflow(a.GetInt32(), b.GetInt32(), &r)) return Value(r);
  }
  if (a.IsString() && b.IsString()) {
    const std::string& x = a.GetString();
    const std::string& y = b.GetString();
    if (x.size() + y.size() > kMaxTextBytes) RaiseScript("qsStringTooLong", "String too long");
    std::string r;
    r.reserve(x.size() + y.size());
    r.append(x).append(y);
    return Value(std::move(r));
  }
  if (a.IsString() || b.IsString()) {
    if (a.IsNull() || b.IsNull()) return Value::Null();
    // Both arguments are now Strings, so the recursion stops in the String branch above.
    return VarAdd(Value(VarToText(a)), Value(VarToText(b)));
  }
  return Arith(a, b, Op::Add);
}

Value VarSub(const Value& a, const Value& b) {
  if (a.Kind() == K::Int32 && b.Kind() == K::Int32) {
    std::int32_t r;
    if (!__builtin_sub_overflow(a.GetInt32(), b.GetInt32(), &r)) return Value(r);
  }
  return Arith(a, b, Op::Sub);
}

Value VarMul(const Value& a, const Value& b) { return Arith(a, b, Op::Mul); }

// The divisor is converted and checked before the dividend. The result is always Double, so 6 / 3
// is 2.0.
Value VarDivFloat(const Value& a0, const Value& b0) {
  if (a0.IsNull() || b0.IsNull()) return Value::Null();
  double y = AsDouble(Numeric(b0));
  if (y == 0) DivByZero();
  return Value(AsDouble(Numeric(a0)) / y);
}

// Uses C++ truncating division: 7 div -2 is -3. Minimum value div -1 raises overflow in both
// widths rather than widening as unary minus does.
Value VarDivInt(const Value& a, const Value& b) {
  if (a.IsNull() || b.IsNull()) return Value::Null();
  std::int64_t x = IntOperand(a), y = IntOperand(b);
  if (y == 0) DivByZero();
  if (y == -1 && x == std::numeric_limits<std::int64_t>::min()) IntOverflow();
  if (y == -1 && x == std::numeric_limits<std::int32_t>::min() && BothInt32(a, b)) IntOverflow();
  std::int64_t r = x / y;
  return BothInt32(a, b) ? FromI64(r) : Value(r);
}

Value VarMod(const Value& a, const Value& b) {
  if (a.IsNull() || b.IsNull()) return Value::Null();
  std::int64_t x = IntOperand(a), y = IntOperand(b);
  if (y == 0) DivByZero();
  // Any x mod -1 is 0, and answering it here keeps INT64_MIN % -1, which is undefined in C++, from
  // being evaluated. The remainder otherwise takes x's sign: -7 mod 2 is -1.
  if (y == -1) return BothInt32(a, b) ? Value(std::int32_t{0}) : Value(std::int64_t{0});
  std::int64_t r = x % y;
  return BothInt32(a, b) ? FromI64(r) : Value(r);
}

Value VarAnd(const Value& a, const Value& b) { return Bitwise(a, b, Bit::And); }
Value VarOr(const Value& a, const Value& b) { return Bitwise(a, b, Bit::Or); }
Value VarXor(const Value& a, const Value& b) { return Bitwise(a, b, Bit::Xor); }
Value VarShl(const Value& a, const Value& b) { return Shift(a, b, true); }
Value VarShr(const Value& a, const Value& b) { return Shift(a, b, false); }

// With a String on the left, the right side is always turned into text, so 'a' strcat Null gives
// "a" where 'a' + Null gives Null.
Value VarStrCat(const Value& a, const Value& b) {
  if (a.IsString() && b.IsString()) return VarAdd(a, b);
  if (a.IsString()) return VarAdd(a, Value(VarToText(b)));
  return VarAdd(a, b);
}

// Empty gives True. Reals go through IntOperand rounding, so not 2.6 is ~3 = -4 as Int64, and
// numeric text is complemented as the integer it reads as.
Value VarNot(const Value& a) {
  switch (a.Kind()) {
    case K::Boolean: return Value(!a.GetBoolean());
    case K::Null: return Value::Null();
    case K::Int32: return Value(static_cast<std::int32_t>(~a.GetInt32()));
    case K::Int64: return Value(~a.GetInt64());
    case K::Empty: return Value(true);
    default: {
      Value n = Numeric(a);
      if (n.IsInteger()) return VarNot(n);
      return Value(~IntOperand(n));
    }
  }
}

// Negating Int32 min widens to Int64 2147483648, while Int64 min has no wider kind and raises.
// Empty becomes 0 and True becomes -1 through Numeric.
Value VarNeg(const Value& a) {
  switch (a.Kind()) {
    case K::Null: return Value::Null();
    case K::Int32:
      if (a.GetInt32() == std::numeric_limits<std::int32_t>::min()) return Value(-std::int64_t{a.GetInt32()});
      return Value(static_cast<std::int32_t>(-a.GetInt32()));
    case K::Int64:
      if (a.GetInt64() == std::numeric_limits<std::int64_t>::min()) IntOverflow();
      return Value(-a.GetInt64());
    case K::Double: return Value(-a.GetDouble());
    case K::Currency: return Value(Currency::FromScaled(-a.GetCurrency().scaled));
    case K::DateTime: return Value(DateTime{-a.GetDateTime().days});
    default: return VarNeg(Numeric(a));
  }
}

// The order of tests decides mixed cases. Null matches only Null and gives 2 against anything
// else, including a nil Object.
int VarCompare(const Value& a, const Value& b) {
  K ka = a.Kind(), kb = b.Kind();
  if (ka == K::Int32 && kb == K::Int32) {
    std::int32_t x = a.GetInt32(), y = b.GetInt32();
    return x < y ? -1 : x > y ? 1 : 0;
  }
  if (IsNum(ka) && IsNum(kb)) return CompareNum(a, b);
  if (ka == K::String && kb == K::String) return CompareText(a.GetString(), b.GetString());
  if (ka == K::Null || kb == K::Null) return ka == kb ? 0 : 2;
  // Only Object or Empty operands compare, and only by pointer identity; a nil Object equals Empty
  // since both give nullptr. Distinct objects give 2, so objects have no ordering.
  if (ka == K::Object || kb == K::Object) {
    auto ref = [](const Value& v) { return v.IsObject() ? v.GetObjectRef().Get() : nullptr; };
    bool objOk = (ka == K::Object || ka == K::Empty) && (kb == K::Object || kb == K::Empty);
    if (!objOk) return 2;
    return ref(a) == ref(b) ? 0 : 2;
  }
  if (ka == K::Empty && kb == K::Empty) return 0;
  if (ka == K::Boolean && kb == K::Boolean) return static_cast<int>(a.GetBoolean()) - static_cast<int>(b.GetBoolean());
  // Numeric text against a number or Boolean is compared numerically, with the sign flipped when
  // the text is on the right: "10" vs 9 is 1, 9 vs "10" is -1. Other pairs compare as texts, e.g.
  // "abc" against "5".
  if (ka == K::String || kb == K::String) {
    const Value& s = ka == K::String ? a : b;
    const Value& o = ka == K::String ? b : a;
    Value n;
    if ((IsNum(o.Kind()) || o.IsBoolean()) && TextNumber(s.GetString(), n)) {
      int c = CompareNum(n, Numeric(o));
      return ka == K::String ? c : (c == 2 ? 2 : -c);
    }
    return CompareText(VarToText(a), VarToText(b));
  }
  // Arrays are only equal or unordered, decided by Value's own ==.
  if (ka == K::Array || kb == K::Array) return a == b ? 0 : 2;
  // Numbers against Booleans or Empty.
  return CompareNum(Numeric(a), Numeric(b));
}

bool VarEquals(const Value& a, const Value& b) { return VarCompare(a, b) == 0; }

// Null and Empty are false rather than errors; kinds not listed go through VarToBool, so text that
// is not a Boolean raises.
bool VarTruth(const Value& v) {
  switch (v.Kind()) {
    case K::Boolean: return v.GetBoolean();
    case K::Empty:
    case K::Null: return false;
    case K::Int32: return v.GetInt32() != 0;
    case K::Object: return v.GetObjectRef().Get() != nullptr;
    default: return VarToBool(v);
  }
}

std::string VarToText(const Value& v) {
  switch (v.Kind()) {
    case K::Empty:
    case K::Null: return std::string();
    case K::Boolean: return v.GetBoolean() ? "True" : "False";
    case K::Int32: return std::to_string(v.GetInt32());
    case K::Int64: return std::to_string(v.GetInt64());
    case K::Double: return FormatGeneralFloat(v.GetDouble());
    case K::Currency: return FormatGeneralFloat(v.GetCurrency().ToDouble());
    case K::DateTime: return FormatDateTime(v.GetDateTime());
    case K::String: return v.GetString();
    case K::Array: {
      std::string out = "[";
      const auto& arr = v.GetArray();
      for (size_t i = 0; i < arr.size(); ++i) {
        if (i) out += ", ";
        out += VarToText(arr[i]);
      }
      return out + "]";
    }
    case K::Object: {
      Object* o = v.GetObjectRef().Get();
      return o ? std::string(o->ClassName()) : std::string("nil");
    }
  }
  return std::string();
}

// The half-unit bounds let values that may round into range through. nearbyint then rounds in the
// current rounding mode, and the second check catches 2147483647.5, which rounds to the even
// 2147483648.
std::int32_t RealToInt32(double d) {
  if (std::isnan(d) || d < -2147483648.5 || d > 2147483647.5)
    RaiseScript("qsRangeError", "Value " + FormatGeneralFloat(d) + " is out of the integer range");
  double r = std::nearbyint(d);
  if (r < -2147483648.0 || r > 2147483647.0)
    RaiseScript("qsRangeError", "Value " + FormatGeneralFloat(d) + " is out of the integer range");
  return static_cast<std::int32_t>(r);
}

std::int64_t RealToInt64(double d) {
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  if (std::isnan(d) || !(d > -9223372036854775808.0 - 1.0 && d < 9223372036854775808.0))
    RaiseScript("qsRangeError", "Value " + FormatGeneralFloat(d) + " is out of the integer range");
  // After rounding, r must lie in [-2^63, 2^63) for the cast to int64 to be defined.
  double r = std::nearbyint(d);
  if (r >= 9223372036854775808.0 || r < -9223372036854775808.0)
    RaiseScript("qsRangeError", "Value " + FormatGeneralFloat(d) + " is out of the integer range");
  return static_cast<std::int64_t>(r);
}

// Numeric text converts as the number it reads as, so "2.5" gives 2; Null, Object and Array raise.
std::int64_t VarToInt64(const Value& v) {
  switch (v.Kind()) {
    case K::Int32: return v.GetInt32();
    case K::Int64: return v.GetInt64();
    case K::Empty: return 0;
    case K::Boolean: return v.GetBoolean() ? 1 : 0;
    case K::Double: return RealToInt64(v.GetDouble());
    case K::Currency: return RealToInt64(v.GetCurrency().ToDouble());
    case K::DateTime: return RealToInt64(v.GetDateTime().days);
    case K::String: {
      Value n;
      if (TextNumber(v.GetString(), n)) return VarToInt64(n);
      CannotConvert(v, "Integer");
    }
    default: CannotConvert(v, "Integer");
  }
}

// Double converts directly; other kinds go through 64 bits and are range-checked, so Int64
// 3000000000 raises.
std::int32_t VarToInt32(const Value& v) {
  if (v.Kind() == K::Int32) return v.GetInt32();
  if (v.Kind() == K::Double) return RealToInt32(v.GetDouble());
  std::int64_t i = VarToInt64(v);
  if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max())
    RaiseScript("qsRangeError", "Value " + std::to_string(i) + " is out of the integer range");
  return static_cast<std::int32_t>(i);
}

double VarToDouble(const Value& v) {
  switch (v.Kind()) {
    case K::Empty: return 0;
    case K::Boolean: return v.GetBoolean() ? 1 : 0;
    case K::Int32:
    case K::Int64:
    case K::Double:
    case K::Currency:
    case K::DateTime: return AsDouble(v);
    case K::String: return AsDouble(Numeric(v));
    default: CannotConvert(v, "Double");
  }
}

// Numbers are true when non-zero; text goes through Value::ToBoolean, and its ValueError is
// rethrown as a script conversion error.
bool VarToBool(const Value& v) {
  switch (v.Kind()) {
    case K::Boolean: return v.GetBoolean();
    case K::Empty: return false;
    case K::Int32:
    case K::Int64:
    case K::Double:
    case K::Currency:
    case K::DateTime: return AsDouble(v) != 0;
    case K::String: {
      try {
        return v.ToBoolean();
      } catch (const ValueError&) {
        CannotConvert(v, "Boolean");
      }
    }
    default: CannotConvert(v, "Boolean");
  }
}

// A value already of the target kind is returned unchanged; fvtFloat also keeps DateTime and
// Currency as they are, and fvtChar converts exactly as fvtString.
Value ConvertToType(const Value& v, TqsVarType type) {
  switch (type) {
    case fvtInt:
    case fvtEnum:
      if (v.Kind() == K::Int32) return v;
      return Value(VarToInt32(v));
    case fvtInt64:
      if (v.Kind() == K::Int64) return v;
      return Value(VarToInt64(v));
    case fvtBool:
      if (v.IsBoolean()) return v;
      return Value(VarToBool(v));
    case fvtFloat:
      if (v.Kind() == K::Double || v.Kind() == K::DateTime || v.Kind() == K::Currency) return v;
      return Value(VarToDouble(v));
    case fvtString:
    case fvtChar:
      if (v.IsString()) return v;
      return Value(VarToText(v));
    default: return v;
  }
}

}  // namespace qpx::script
