#pragma once
// The one value type that flows between datasets, variables, expressions, scripts and properties.
// Scalars live inline (no heap) and copy as plain bits; strings use the small-string buffer; arrays are
// shared and copied on write, so copying a Value is always cheap. The arithmetic and comparison rules of scripts are built
// on top of this type by the interpreter; here are only the kinds, typed access and plain conversions.
#include <bit>
#include <cstdint>
#include <new>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "meta/Object.h"
#include "platform/Error.h"

namespace qpx {

enum class ValueKind : std::uint8_t {
  Empty,     // never assigned
  Null,      // assigned "no value"
  Boolean,
  Int32,
  Int64,
  Double,
  Currency,  // fixed point, 4 decimals
  DateTime,  // days since 1899-12-30, time of day in the fraction
  String,    // UTF-8
  Array,
  Object,    // a reference to an Object; never a number
};

// "Empty", "Null", "Boolean", "Integer", "Int64", "Double", "Currency", "Date", "String", "Array",
// "Object": the names used in conversion messages.
const char* ValueKindName(ValueKind kind) noexcept;

// A fixed-point amount: the value times 10,000 in 64 bits.
struct Currency {
  static constexpr std::int64_t kScale = 10000;
  std::int64_t scaled = 0;

  static Currency FromScaled(std::int64_t s) noexcept { return Currency{s}; }
  // Rounds half to even to 4 decimals; throws ValueError when out of range or not finite.
  static Currency FromDouble(double d);
  double ToDouble() const noexcept { return static_cast<double>(scaled) / kScale; }
  friend bool operator==(Currency a, Currency b) noexcept { return a.scaled == b.scaled; }
};

// A point in time: days since 1899-12-30 (negative before it), time of day in the fraction.
struct DateTime {
  double days = 0;
  friend bool operator==(DateTime a, DateTime b) noexcept { return a.days == b.days; }
};

// Raised by the conversions below: a value that cannot become the requested kind.
class ValueError : public Exception {
public:
  using Exception::Exception;
};

class Value {
public:
  using ArrayType = std::vector<Value>;

  Value() noexcept { u_.bits = 0; }  // Empty
  static Value Null() noexcept;
  // Narrow scalars are written as the whole word (little-endian: the member reads back the low
  // bytes), so that copying the word never reads half-written memory.
  Value(bool b) noexcept : kind_(ValueKind::Boolean) { u_.bits = b ? 1u : 0u; }
  Value(std::int32_t i) noexcept : kind_(ValueKind::Int32) { u_.bits = static_cast<std::uint32_t>(i); }
  Value(std::int64_t i) noexcept : kind_(ValueKind::Int64) { u_.i64 = i; }
  Value(double d) noexcept : kind_(ValueKind::Double) { u_.d = d; }
  Value(Currency c) noexcept : kind_(ValueKind::Currency) { u_.c = c; }
  Value(DateTime t) noexcept : kind_(ValueKind::DateTime) { u_.t = t; }
  Value(std::string s) noexcept : kind_(ValueKind::String) { new (&u_.s) std::string(std::move(s)); }
  Value(std::string_view s) : kind_(ValueKind::String) { new (&u_.s) std::string(s); }
  Value(const char* s) : kind_(ValueKind::String) { new (&u_.s) std::string(s ? s : ""); }
  Value(ArrayType a);
  Value(ObjectRef r) noexcept : kind_(ValueKind::Object) { new (&u_.o) ObjectRef(std::move(r)); }
  // Object pointers must not turn into Booleans: use FromObject.
  template <class T>
    requires(!std::is_same_v<std::remove_cv_t<T>, char>)
  Value(T*) = delete;
  // An object reference (nil for nullptr); deliberately not implicit from other pointer types.
  static Value FromObject(const Object* obj) { return Value(ObjectRef(obj)); }
  // Other integer widths pick the smallest kind that holds them.
  static Value FromInteger(long long i) noexcept;

  // Scalars are copied as plain bits; only strings, arrays and objects take the out-of-line paths.
  Value(const Value& o) : kind_(o.kind_) {
    if (o.Heavy()) CopyHeavy(o);
    else u_.bits = o.u_.bits;
  }
  Value(Value&& o) noexcept : kind_(o.kind_) {
    if (o.Heavy()) MoveHeavy(std::move(o));
    else u_.bits = o.u_.bits;
  }
  Value& operator=(const Value& o) {
    if (!o.Heavy()) {
      // Read the source before releasing this one: it may live inside this value's array.
      TakeLight(o.u_.bits, o.kind_);
      return *this;
    }
    if (this != &o) AssignHeavy(o);
    return *this;
  }
  Value& operator=(Value&& o) noexcept {
    if (!o.Heavy()) {
      TakeLight(o.u_.bits, o.kind_);
      return *this;
    }
    if (this != &o) MoveAssignHeavy(std::move(o));
    return *this;
  }
  ~Value() {
    if (Heavy()) DestroyHeavy();
  }

  ValueKind Kind() const noexcept { return kind_; }
  bool IsEmpty() const noexcept { return Kind() == ValueKind::Empty; }
  bool IsNull() const noexcept { return Kind() == ValueKind::Null; }
  bool IsEmptyOrNull() const noexcept { return IsEmpty() || IsNull(); }
  bool IsBoolean() const noexcept { return Kind() == ValueKind::Boolean; }
  bool IsInteger() const noexcept { return Kind() == ValueKind::Int32 || Kind() == ValueKind::Int64; }
  // Int32, Int64, Double, Currency or DateTime.
  bool IsNumber() const noexcept { return kind_ >= ValueKind::Int32 && kind_ <= ValueKind::DateTime; }
  bool IsString() const noexcept { return Kind() == ValueKind::String; }
  bool IsArray() const noexcept { return Kind() == ValueKind::Array; }
  bool IsObject() const noexcept { return Kind() == ValueKind::Object; }

  // Exact access: the value must be of that kind, otherwise ValueError.
  bool GetBoolean() const {
    if (kind_ != ValueKind::Boolean) ThrowWrongKind(ValueKind::Boolean);
    return u_.b;
  }
  std::int32_t GetInt32() const {
    if (kind_ != ValueKind::Int32) ThrowWrongKind(ValueKind::Int32);
    return u_.i32;
  }
  std::int64_t GetInt64() const {  // Int32 or Int64
    if (kind_ == ValueKind::Int64) return u_.i64;
    if (kind_ != ValueKind::Int32) ThrowWrongKind(ValueKind::Int64);
    return u_.i32;
  }
  double GetDouble() const {
    if (kind_ != ValueKind::Double) ThrowWrongKind(ValueKind::Double);
    return u_.d;
  }
  Currency GetCurrency() const {
    if (kind_ != ValueKind::Currency) ThrowWrongKind(ValueKind::Currency);
    return u_.c;
  }
  DateTime GetDateTime() const {
    if (kind_ != ValueKind::DateTime) ThrowWrongKind(ValueKind::DateTime);
    return u_.t;
  }
  const std::string& GetString() const {
    if (kind_ != ValueKind::String) ThrowWrongKind(ValueKind::String);
    return u_.s;
  }
  const ArrayType& GetArray() const {
    if (kind_ != ValueKind::Array) ThrowWrongKind(ValueKind::Array);
    return *u_.a;
  }
  ArrayType& MutableArray();  // copies a shared array first
  const ObjectRef& GetObjectRef() const {
    if (kind_ != ValueKind::Object) ThrowWrongKind(ValueKind::Object);
    return u_.o;
  }
  // The referenced live object, nullptr for nil or a destroyed one; ValueError when not an object.
  Object* GetObject() const;

  // Appends to a string value in place (the value must be a String).
  void AppendString(std::string_view s) {
    if (kind_ != ValueKind::String) ThrowWrongKind(ValueKind::String);
    u_.s.append(s);
  }

  // Plain conversions. Empty converts to "", 0 and false; Null to "" only (a number or Boolean from
  // Null is an error); arrays and objects convert to nothing else. Numbers from strings accept "."
  // or "," as decimal separator and surrounding blanks; integers from reals round half to even.
  std::string ToString() const;
  double ToDouble() const;
  std::int64_t ToInt64() const;
  std::int32_t ToInt32() const;  // ValueError on overflow
  bool ToBoolean() const;        // numbers: non-zero; strings: "True"/"False" any case, or a number
  Currency ToCurrency() const;
  DateTime ToDateTime() const;

  // Same kind and same content (strings by bytes, arrays element-wise, objects by identity).
  friend bool operator==(const Value& a, const Value& b) noexcept;

private:
  // Kinds from String on own memory or references.
  bool Heavy() const noexcept { return kind_ >= ValueKind::String; }
  void CopyHeavy(const Value& o);
  void MoveHeavy(Value&& o) noexcept;
  void AssignHeavy(const Value& o);
  void MoveAssignHeavy(Value&& o) noexcept;
  void DestroyHeavy() noexcept;
  // Becomes a number, Boolean or other one-word kind (the bits are read by the caller first).
  void TakeLight(std::uint64_t bits, ValueKind k) noexcept {
    if (Heavy()) DestroyHeavy();
    u_.bits = bits;
    kind_ = k;
  }
  [[noreturn]] void ThrowWrongKind(ValueKind wanted) const;

  union Storage {
    Storage() noexcept : bits(0) {}
    ~Storage() {}
    std::uint64_t bits;  // every scalar kind fits here; copied as a whole
    bool b;
    std::int32_t i32;
    std::int64_t i64;
    double d;
    Currency c;
    DateTime t;
    std::string s;
    std::shared_ptr<ArrayType> a;
    ObjectRef o;
  };
  static_assert(sizeof(Currency) == 8 && sizeof(DateTime) == 8);
  static_assert(std::endian::native == std::endian::little);
  Storage u_;
  ValueKind kind_ = ValueKind::Empty;
};

// Text of a double in the general format with 15 significant digits and "." as separator: "0.5",
// "1E20", "1.5E-7", "-3". NaN and infinities give "NAN", "INF", "-INF".
std::string FormatGeneralFloat(double d, int digits = 15);

// Reads a real number written with "." or "," as separator, blanks anywhere ignored ("1 000,5").
// Returns false for anything else (including an empty text or trailing garbage).
bool ParseTolerantFloat(std::string_view text, double& out);
bool ParseTolerantFloat(std::string_view text, long double& out);

// Reads a decimal integer (optional sign, surrounding blanks); "$1F" hexadecimal is accepted too.
bool ParseInteger(std::string_view text, std::int64_t& out);

// "YYYY-MM-DD", "HH:MM:SS" or both for a date-time value (date only when the time is zero, time only
// when the date is day zero).
std::string FormatDateTime(DateTime t);

}  // namespace qpx
