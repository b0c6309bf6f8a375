#pragma once
// The one value type that flows between datasets, variables, expressions, scripts and properties.
// Scalars live inline (no heap); strings use the small-string buffer; arrays are shared and copied on
// write, so copying a Value is always cheap. The arithmetic and comparison rules of scripts are built
// on top of this type by the interpreter; here are only the kinds, typed access and plain conversions.
#include <cstdint>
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

  Value() noexcept = default;  // Empty
  static Value Null() noexcept;
  Value(bool b) noexcept : data_(b) {}
  Value(std::int32_t i) noexcept : data_(i) {}
  Value(std::int64_t i) noexcept : data_(i) {}
  Value(double d) noexcept : data_(d) {}
  Value(Currency c) noexcept : data_(c) {}
  Value(DateTime t) noexcept : data_(t) {}
  Value(std::string s) noexcept : data_(std::move(s)) {}
  Value(std::string_view s) : data_(std::string(s)) {}
  Value(const char* s) : data_(std::string(s ? s : "")) {}
  Value(ArrayType a);
  Value(ObjectRef r) noexcept : data_(std::move(r)) {}
  // Object pointers must not turn into Booleans: use FromObject.
  template <class T>
    requires(!std::is_same_v<std::remove_cv_t<T>, char>)
  Value(T*) = delete;
  // An object reference (nil for nullptr); deliberately not implicit from other pointer types.
  static Value FromObject(const Object* obj) { return Value(ObjectRef(obj)); }
  // Other integer widths pick the smallest kind that holds them.
  static Value FromInteger(long long i) noexcept;

  ValueKind Kind() const noexcept { return static_cast<ValueKind>(data_.index()); }
  bool IsEmpty() const noexcept { return Kind() == ValueKind::Empty; }
  bool IsNull() const noexcept { return Kind() == ValueKind::Null; }
  bool IsEmptyOrNull() const noexcept { return IsEmpty() || IsNull(); }
  bool IsBoolean() const noexcept { return Kind() == ValueKind::Boolean; }
  bool IsInteger() const noexcept { return Kind() == ValueKind::Int32 || Kind() == ValueKind::Int64; }
  // Int32, Int64, Double, Currency or DateTime.
  bool IsNumber() const noexcept;
  bool IsString() const noexcept { return Kind() == ValueKind::String; }
  bool IsArray() const noexcept { return Kind() == ValueKind::Array; }
  bool IsObject() const noexcept { return Kind() == ValueKind::Object; }

  // Exact access: the value must be of that kind, otherwise ValueError.
  bool GetBoolean() const;
  std::int32_t GetInt32() const;
  std::int64_t GetInt64() const;  // Int32 or Int64
  double GetDouble() const;
  Currency GetCurrency() const;
  DateTime GetDateTime() const;
  const std::string& GetString() const;
  const ArrayType& GetArray() const;
  ArrayType& MutableArray();  // copies a shared array first
  const ObjectRef& GetObjectRef() const;
  // The referenced live object, nullptr for nil or a destroyed one; ValueError when not an object.
  Object* GetObject() const;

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
  struct NullTag {
    friend bool operator==(NullTag, NullTag) noexcept { return true; }
  };
  struct EmptyTag {
    friend bool operator==(EmptyTag, EmptyTag) noexcept { return true; }
  };
  using Data = std::variant<EmptyTag, NullTag, bool, std::int32_t, std::int64_t, double, Currency, DateTime,
                            std::string, std::shared_ptr<ArrayType>, ObjectRef>;
  [[noreturn]] void ThrowWrongKind(ValueKind wanted) const;
  Data data_;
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
