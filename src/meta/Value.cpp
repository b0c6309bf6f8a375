/*
 * Implements the out-of-line half of Value: conversion errors with translated messages, Currency
 * rounding, the string, array and object storage paths, the To* conversions, equality and the text
 * helpers. Arrays are held by shared_ptr with a deleter that frees nested arrays iteratively, and
 * MutableArray copies a shared array before exposing it. The assignment paths take the source out
 * before releasing the target, because the source may be an element of the target's array.
 * String-to-number conversions all go through ParseInteger and ParseTolerantFloat.
 */
#include "meta/Value.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <clocale>
#include <limits>

#include "platform/CivilDate.h"
#include "platform/Texts.h"

namespace qpx {

namespace {

// Fills the first two %s of the translated message by hand, in order; any other % text is copied
// as it stands, so a translation with fewer placeholders still yields a message.
[[noreturn]] void ThrowConvert(ValueKind from, const char* to) {
  std::string text = Tr("SVarTypeCouldNotConvert", "Could not convert variant of type (%s) into type (%s)");
  std::string out;
  const char* args[2] = {ValueKindName(from), to};
  int used = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's' && used < 2) {
      out += args[used++];
      ++i;
    } else {
      out += text[i];
    }
  }
  throw ValueError("SVarTypeCouldNotConvert", out);
}

[[noreturn]] void ThrowOverflow(ValueKind from, const char* to) {
  throw ValueError("SVarOverflow", Tr("SVarOverflow", "Overflow while converting variant of type (") +
                                       ValueKindName(from) + ") into type (" + to + ")");
}

// Picks the message key by the target name; anything other than "integer" or "boolean" is reported
// as a float.
[[noreturn]] void ThrowNotNumber(const std::string& s, const char* what) {
  if (std::string_view(what) == "integer")
    throw ValueError("SInvalidInteger", TrArg("SInvalidInteger", "'%s' is not a valid integer value", s));
  if (std::string_view(what) == "boolean")
    throw ValueError("SInvalidBoolean", TrArg("SInvalidBoolean", "'%s' is not a valid boolean value", s));
  throw ValueError("SInvalidFloat", TrArg("SInvalidFloat", "'%s' is not a valid floating point value", s));
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Folds ASCII letters only; other bytes, including UTF-8 sequences, must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Round half to even and range-check into int64.
bool RealToInt64(double d, std::int64_t& out) {
  if (!std::isfinite(d)) return false;
  double r = std::nearbyint(d);  // default rounding mode: ties to even
  // The bounds are -2^63 and 2^63, both exact in a double; 2^63 itself does not fit an int64, so
  // 9.3e18 returns false instead of reaching an out-of-range cast.
  if (r < -9223372036854775808.0 || r >= 9223372036854775808.0) return false;
  out = static_cast<std::int64_t>(r);
  return true;
}


}  // namespace

const char* ValueKindName(ValueKind kind) noexcept {
  switch (kind) {
    case ValueKind::Empty: return "Empty";
    case ValueKind::Null: return "Null";
    case ValueKind::Boolean: return "Boolean";
    case ValueKind::Int32: return "Integer";
    case ValueKind::Int64: return "Int64";
    case ValueKind::Double: return "Double";
    case ValueKind::Currency: return "Currency";
    case ValueKind::DateTime: return "Date";
    case ValueKind::String: return "String";
    case ValueKind::Array: return "Array";
    case ValueKind::Object: return "Object";
  }
  return "Unknown";
}

Currency Currency::FromDouble(double d) {
  std::int64_t out = 0;
  // The magnitude check keeps d times 10000 inside int64: 922337203685477 is the largest whole
  // amount whose scaled value fits. Not-finite values fail too, and every failure is reported as
  // overflow. Example: 1.5 becomes scaled 15000.
  if (!std::isfinite(d) || std::fabs(d) > 922337203685477.0 || !RealToInt64(d * kScale, out))
    ThrowOverflow(ValueKind::Double, "Currency");
  return Currency{out};
}

Value Value::Null() noexcept {
  Value v;
  v.kind_ = ValueKind::Null;
  return v;
}

namespace {

// Frees arrays from a work list rather than recursively: an array nested a million levels deep
// (scripts can build one) would otherwise overflow the stack when its last reference goes.
void DeleteArray(Value::ArrayType* array) {
  // Set while an outer call is draining its list: a nested release then only queues its array, so
  // the depth stays at one however deep the nesting.
  thread_local std::vector<Value::ArrayType*>* pending = nullptr;
  if (pending) {
    pending->push_back(array);
    return;
  }
  std::vector<Value::ArrayType*> list{array};
  pending = &list;
  while (!list.empty()) {
    Value::ArrayType* next = list.back();
    list.pop_back();
    delete next;  // nested arrays whose last reference dies here join the list
  }
  pending = nullptr;
}

std::shared_ptr<Value::ArrayType> NewArray(Value::ArrayType&& a) {
  // Both array constructors and MutableArray's copy come through here, so every array gets the
  // iterative deleter.
  return std::shared_ptr<Value::ArrayType>(new Value::ArrayType(std::move(a)), DeleteArray);
}

}  // namespace

Value::Value(ArrayType a) : kind_(ValueKind::Array) { new (&u_.a) std::shared_ptr<ArrayType>(NewArray(std::move(a))); }

void Value::CopyHeavy(const Value& o) {
  switch (o.kind_) {
    case ValueKind::String: new (&u_.s) std::string(o.u_.s); break;
    case ValueKind::Array: new (&u_.a) std::shared_ptr<ArrayType>(o.u_.a); break;
    // Only heavy kinds reach this switch, so the default case is always Object.
    default: new (&u_.o) ObjectRef(o.u_.o); break;
  }
}

void Value::MoveHeavy(Value&& o) noexcept {
  switch (o.kind_) {
    case ValueKind::String: new (&u_.s) std::string(std::move(o.u_.s)); break;
    case ValueKind::Array: new (&u_.a) std::shared_ptr<ArrayType>(std::move(o.u_.a)); break;
    default: new (&u_.o) ObjectRef(std::move(o.u_.o)); break;
  }
}

void Value::DestroyHeavy() noexcept {
  switch (kind_) {
    case ValueKind::String: u_.s.~basic_string(); break;
    case ValueKind::Array: u_.a.~shared_ptr(); break;
    default: u_.o.~ObjectRef(); break;
  }
  // Leaves an Empty value with clean bits, which TakeLight and MoveAssignHeavy then overwrite.
  kind_ = ValueKind::Empty;
  u_.bits = 0;
}

void Value::AssignHeavy(const Value& o) {
  if (kind_ == ValueKind::String && o.kind_ == ValueKind::String) {
    u_.s = o.u_.s;  // reuses this string's buffer
    return;
  }
  // Copy first: the source may live inside this value's array.
  Value copy(o);
  MoveAssignHeavy(std::move(copy));
}

void Value::MoveAssignHeavy(Value&& o) noexcept {
  if (kind_ == ValueKind::String && o.kind_ == ValueKind::String) {
    u_.s = std::move(o.u_.s);
    return;
  }
  // Take the source out before releasing this one: it may live inside this value's array.
  Value taken;
  taken.kind_ = o.kind_;
  // The source keeps its kind with a moved-from payload, so its own destructor still destroys a
  // member of the matching type.
  taken.MoveHeavy(std::move(o));
  if (Heavy()) DestroyHeavy();
  kind_ = taken.kind_;
  MoveHeavy(std::move(taken));
}

Value Value::FromInteger(long long i) noexcept {
  // Example: 5 stays Int32; 3000000000 becomes Int64.
  if (i >= std::numeric_limits<std::int32_t>::min() && i <= std::numeric_limits<std::int32_t>::max())
    return Value(static_cast<std::int32_t>(i));
  return Value(static_cast<std::int64_t>(i));
}

void Value::ThrowWrongKind(ValueKind wanted) const { ThrowConvert(Kind(), ValueKindName(wanted)); }

Value::ArrayType& Value::MutableArray() {
  auto p = kind_ == ValueKind::Array ? &u_.a : nullptr;
  if (!p) ThrowWrongKind(ValueKind::Array);
  // Copy on write: when another Value shares the array, this one gets a private copy first, so
  // edits never show through other copies. The copied elements still share their own nested arrays
  // until those are changed in turn.
  if (p->use_count() > 1) *p = NewArray(ArrayType(**p));
  return **p;
}
Object* Value::GetObject() const { return GetObjectRef().Get(); }

std::string Value::ToString() const {
  switch (Kind()) {
    case ValueKind::Empty:
    case ValueKind::Null: return std::string();
    case ValueKind::Boolean: return u_.b ? "True" : "False";
    case ValueKind::Int32: return std::to_string(u_.i32);
    case ValueKind::Int64: return std::to_string(u_.i64);
    case ValueKind::Double: return FormatGeneralFloat(u_.d);
    case ValueKind::Currency: {
      // Exact decimal text of the fixed-point value, trailing zeros dropped.
      std::int64_t s = u_.c.scaled;
      bool neg = s < 0;
      // Negating through unsigned handles the most negative amount, whose magnitude has no int64
      // form.
      unsigned long long u = neg ? 0ULL - static_cast<unsigned long long>(s) : static_cast<unsigned long long>(s);
      std::string out = neg ? "-" : "";
      out += std::to_string(u / 10000);
      unsigned frac = static_cast<unsigned>(u % 10000);
      if (frac) {
        char buf[8];
        // Example: scaled -12500 gives "-1", then ".2500" trimmed to ".25", so "-1.25".
        std::snprintf(buf, sizeof buf, ".%04u", frac);
        std::string f = buf;
        while (f.back() == '0') f.pop_back();
        out += f;
      }
      return out;
    }
    case ValueKind::DateTime: return FormatDateTime(u_.t);
    case ValueKind::String: return u_.s;
    case ValueKind::Array:
    case ValueKind::Object: break;
  }
  ThrowConvert(Kind(), "String");
}

double Value::ToDouble() const {
  switch (Kind()) {
    // Null has no case here and reaches the conversion error, like arrays and objects.
    case ValueKind::Empty: return 0;
    case ValueKind::Boolean: return u_.b ? 1 : 0;
    case ValueKind::Int32: return u_.i32;
    case ValueKind::Int64: return static_cast<double>(u_.i64);
    case ValueKind::Double: return u_.d;
    case ValueKind::Currency: return u_.c.ToDouble();
    case ValueKind::DateTime: return u_.t.days;
    case ValueKind::String: {
      const std::string& s = u_.s;
      double d = 0;
      if (!ParseTolerantFloat(s, d)) ThrowNotNumber(s, "float");
      return d;
    }
    default: break;
  }
  ThrowConvert(Kind(), "Double");
}

std::int64_t Value::ToInt64() const {
  switch (Kind()) {
    case ValueKind::Empty: return 0;
    case ValueKind::Boolean: return u_.b ? 1 : 0;
    case ValueKind::Int32: return u_.i32;
    case ValueKind::Int64: return u_.i64;
    case ValueKind::Currency: {
      // Round half to even on the exact fixed-point value.
      std::int64_t s = u_.c.scaled;
      std::int64_t q = s / 10000, r = s % 10000;
      // Example: 25000 (2.5) gives q 2 and r 5000; q is even, so 2, while 35000 gives 4. Division
      // truncates, so r is negative for negative amounts: -25000 gives -2 and -35000 gives -4.
      if (r > 5000 || (r == 5000 && (q & 1))) ++q;
      else if (r < -5000 || (r == -5000 && (q & 1))) --q;
      return q;
    }
    case ValueKind::Double:
    case ValueKind::DateTime: {
      std::int64_t out = 0;
      // Both kinds are already doubles; RealToInt64 rounds half to even and fails outside int64 or
      // for NaN and infinities, and that is reported as overflow.
      if (!RealToInt64(ToDouble(), out)) ThrowOverflow(Kind(), "Int64");
      return out;
    }
    case ValueKind::String: {
      const std::string& s = u_.s;
      std::int64_t out = 0;
      // Integer syntax is tried first, so large decimal or hexadecimal values keep all 64 bits;
      // only then is a real such as "2,5" read and rounded, to 2.
      if (ParseInteger(s, out)) return out;
      double d = 0;
      if (ParseTolerantFloat(s, d) && RealToInt64(d, out)) return out;
      ThrowNotNumber(s, "integer");
    }
    default: break;
  }
  ThrowConvert(Kind(), "Int64");
}

std::int32_t Value::ToInt32() const {
  std::int64_t v = ToInt64();
  // Example: "3000000000" reads as 3000000000 in ToInt64 and then reports overflow under the
  // source kind's name.
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    ThrowOverflow(Kind(), "Integer");
  return static_cast<std::int32_t>(v);
}

bool Value::ToBoolean() const {
  switch (Kind()) {
    case ValueKind::Empty: return false;
    case ValueKind::Boolean: return u_.b;
    case ValueKind::Int32: return u_.i32 != 0;
    case ValueKind::Int64: return u_.i64 != 0;
    case ValueKind::Double: return u_.d != 0;
    case ValueKind::Currency: return u_.c.scaled != 0;
    case ValueKind::DateTime: return u_.t.days != 0;
    case ValueKind::String: {
      const std::string& s = u_.s;
      // Blanks are trimmed for the word test, and the number test ignores them anyway: " TRUE " is
      // true, "0,0" is false, "yes" throws.
      std::string_view t = Trim(s);
      if (EqualsNoCase(t, "true")) return true;
      if (EqualsNoCase(t, "false")) return false;
      double d = 0;
      if (ParseTolerantFloat(t, d)) return d != 0;
      ThrowNotNumber(s, "boolean");
    }
    default: break;
  }
  ThrowConvert(Kind(), "Boolean");
}

Currency Value::ToCurrency() const {
  switch (Kind()) {
    case ValueKind::Currency: return u_.c;
    case ValueKind::Int32:
    case ValueKind::Int64: {
      std::int64_t v = GetInt64();
      if (v > std::numeric_limits<std::int64_t>::max() / 10000 || v < std::numeric_limits<std::int64_t>::min() / 10000)
        ThrowOverflow(Kind(), "Currency");
      return Currency{v * 10000};
    }
    default: return Currency::FromDouble(ToDouble());
  }
}

DateTime Value::ToDateTime() const {
  if (kind_ == ValueKind::DateTime) return u_.t;
  if (Kind() == ValueKind::Boolean) ThrowConvert(Kind(), "Date");
  return DateTime{ToDouble()};
}

bool operator==(const Value& a, const Value& b) noexcept {
  // Kinds must match exactly: Int32 1 never equals Int64 1 or Double 1.0. Doubles compare with ==,
  // so a NaN never equals itself.
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case ValueKind::Empty:
    case ValueKind::Null: return true;
    case ValueKind::Boolean: return a.u_.b == b.u_.b;
    case ValueKind::Int32: return a.u_.i32 == b.u_.i32;
    case ValueKind::Int64: return a.u_.i64 == b.u_.i64;
    case ValueKind::Double: return a.u_.d == b.u_.d;
    case ValueKind::Currency: return a.u_.c == b.u_.c;
    case ValueKind::DateTime: return a.u_.t == b.u_.t;
    case ValueKind::String: return a.u_.s == b.u_.s;
    // Vector comparison calls this operator on each element, recursing into nested arrays.
    case ValueKind::Array: return *a.u_.a == *b.u_.a;
    case ValueKind::Object: return a.u_.o == b.u_.o;
  }
  return false;
}

std::string FormatGeneralFloat(double d, int digits) {
  if (std::isnan(d)) return "NAN";
  if (std::isinf(d)) return d < 0 ? "-INF" : "INF";
  if (d == 0) return "0";
  // The digit count is clamped to 1..17, and 17 significant digits are enough to round-trip any
  // double.
  if (digits < 1) digits = 1;
  if (digits > 17) digits = 17;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*G", digits, d);
  std::string s = buf;
  // printf writes "1E+20" / "1.5E-07"; the general format writes "1E20" / "1.5E-7".
  size_t e = s.find('E');
  if (e != std::string::npos) {
    std::string mant = s.substr(0, e);
    std::string exp = s.substr(e + 1);
    bool neg = !exp.empty() && exp[0] == '-';
    size_t i = (!exp.empty() && (exp[0] == '-' || exp[0] == '+')) ? 1 : 0;
    while (i + 1 < exp.size() && exp[i] == '0') ++i;
    s = mant + "E" + (neg ? "-" : "") + exp.substr(i);
  }
  // Some C libraries honour the locale's separator in printf; the text always uses ".".
  for (char& c : s)
    if (c == ',') c = '.';
  return s;
}

namespace {

// Collects the digits of a tolerant float into a plain "C" number text.
bool NormaliseFloatText(std::string_view text, std::string& out) {
  out.clear();
  for (char c : text) {
    if (IsBlank(c)) continue;
    if (c == ',') c = '.';
    out += c;
  }
  // Texts over 400 characters are refused outright; the character check only admits what the
  // number readers might accept, and they decide the actual syntax.
  if (out.empty() || out.size() > 400) return false;
  for (char c : out) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
  }
  return true;
}

}  // namespace

bool ParseTolerantFloat(std::string_view text, double& out) {
  std::string s;
  if (!NormaliseFloatText(text, s)) return false;
  const char* first = s.data();
  const char* last = s.data() + s.size();
  // from_chars rejects a leading plus, so it is skipped here; a plus after the exponent mark is
  // accepted by from_chars itself.
  if (*first == '+') ++first;
  // from_chars ignores the locale, so "." works whatever the C locale is.
  auto [ptr, ec] = std::from_chars(first, last, out);
  if (ec == std::errc::result_out_of_range) {
    // Denormal underflow reads as zero; overflow is an error.
    double probe = std::strtod(s.c_str(), nullptr);
    if (std::isinf(probe)) return false;
    out = probe;
    // ptr still marks where the number ended, so trailing text is rejected on this path too.
    return ptr == last;
  }
  return ec == std::errc() && ptr == last;
}

bool ParseTolerantFloat(std::string_view text, long double& out) {
  std::string s;
  if (!NormaliseFloatText(text, s)) return false;
  // strtold honours LC_NUMERIC; the text has "." so use the "C" convention by hand when needed.
  const char* dec = std::localeconv()->decimal_point;
  if (dec && dec[0] && dec[0] != '.') {
    for (char& c : s)
      if (c == '.') c = dec[0];
  }
  errno = 0;
  char* end = nullptr;
  long double v = std::strtold(s.c_str(), &end);
  // The whole text must be consumed and at least one character read; a value too large, reported
  // as infinite, fails, while underflow is accepted.
  if (end != s.c_str() + s.size() || end == s.c_str()) return false;
  if (errno == ERANGE && std::isinf(v)) return false;
  out = v;
  return true;
}

bool ParseInteger(std::string_view text, std::int64_t& out) {
  std::string_view t = Trim(text);
  if (t.empty()) return false;
  bool neg = false;
  if (t[0] == '+' || t[0] == '-') {
    neg = t[0] == '-';
    t.remove_prefix(1);
  }
  int base = 10;
  // Examples: "$1F" and "0x1F" give 31, and "-$10" gives -16; a lone "0x" is read as decimal and
  // fails at the "x".
  if (!t.empty() && t[0] == '$') {
    base = 16;
    t.remove_prefix(1);
  } else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    base = 16;
    t.remove_prefix(2);
  }
  if (t.empty()) return false;
  unsigned long long u = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), u, base);
  if (ec != std::errc() || ptr != t.data() + t.size()) return false;
  if (neg) {
    // 2^63 is allowed only when negative, giving the minimum int64, whose negation would not fit.
    if (u > 9223372036854775808ULL) return false;
    out = u == 9223372036854775808ULL ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(u);
  } else {
    // Example: "$FFFFFFFFFFFFFFFF" is kept as its bit pattern, -1, while a decimal above 2^63-1 is
    // refused.
    if (base == 10 && u > 9223372036854775807ULL) return false;
    out = static_cast<std::int64_t>(u);  // hexadecimal may fill all 64 bits
  }
  return true;
}

std::string FormatDateTime(DateTime t) {
  // Day counts beyond three million, or not finite, are written as plain numbers instead of dates.
  if (!std::isfinite(t.days) || std::fabs(t.days) > 3.0e6) return FormatGeneralFloat(t.days);
  // The fraction of a negative date-time counts forwards from the day it is written as (-1.25 is
  // 1899-12-29 06:00), so take the absolute value of the fraction.
  double whole = std::trunc(t.days);
  double frac = std::fabs(t.days - whole);
  double day = whole;
  // Rounding to milliseconds can reach a full day: 0.9999999999 gives 86400000 ms, which carries
  // into the next day, away from zero for negatives, with time zero.
  long long ms = std::llround(frac * 86400000.0);
  if (ms >= 86400000LL) {
    ms -= 86400000LL;
    day += t.days < 0 ? -1 : 1;
  }
  std::string out;
  char buf[48];
  // Day zero with a time prints the time alone, and with no time prints the epoch date. Examples:
  // 1.25 prints "1899-12-31 06:00:00" and 0.5 prints "12:00:00".
  if (day != 0 || ms == 0) {
    const CivilDate c = CivilFromDays(static_cast<long long>(day) + kDateTimeEpochDay);
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", c.year, c.month, c.day);
    out = buf;
  }
  if (ms != 0) {
    // Milliseconds are truncated to whole seconds in the text.
    long long secs = ms / 1000;
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", secs / 3600, (secs / 60) % 60, secs % 60);
    if (!out.empty()) out += ' ';
    out += buf;
  }
  return out;
}

}  // namespace qpx
