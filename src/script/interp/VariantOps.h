#pragma once
// Script operators and conversions on qpx::Value.
//
// Decision table (a = left operand, b = right operand; "number" = Int32, Int64, Double, Currency,
// DateTime; Empty counts as 0 in arithmetic and as "" next to a string; Boolean counts as 0/1 when
// mixed with numbers):
//
//   operator      operands                         result
//   ------------  -------------------------------  -------------------------------------------------
//   + - *         Int32, Int32                     Int32; Int64 when it does not fit in 32 bits
//                 integers (one Int64)             Int64; Double when it does not fit in 64 bits
//                 Currency with integer/Currency   Currency (* also); Double with Double
//                 DateTime +/- number              DateTime; DateTime - DateTime gives Double (days)
//                 any other numbers                Double
//   +             a or b String                    texts joined (numbers in their display form), as
//                                                  report scripts build captions with "'Page ' + n"
//   - * / div mod String that reads as a number    that number; any other text is a conversion error
//   /             numbers                          Double, always; b = 0 is "Division by zero"
//   div mod       integers (reals are rounded)     truncating division, remainder has a's sign;
//                                                  b = 0 "Division by zero"; MinInt64 div -1 overflow
//   and or xor    Boolean, Boolean                 logical
//                 integers                         bitwise
//   not           Boolean / integer                logical / bitwise complement
//   shl shr       integer, count 0..31 (0..63 for  Int32 shifts work on 32 bits (shr is logical);
//                 Int64)                           other counts are "Invalid shift count"
//   unary -       number                           negation (MinInt32 becomes Int64)
//   strcat        a String                         texts joined; otherwise as +
//   Null          in arithmetic                    Null (it propagates)
//   = <>          numbers                          compared numerically
//                 String, String                   byte-wise (code point order), with case
//                 String, number                   numerically when the text reads as a number,
//                                                  otherwise as texts
//                 Boolean, Boolean                 False < True
//                 Objects                          identity; nil equals Empty and Null
//                 Null or Empty, other             unequal; Null = Null and Empty = Empty
//   < > <= >=     as = for numbers, texts,         Null/Empty against anything else: Empty is 0 or "",
//                 Booleans                         Null is False for every ordering
//   conversion    Double to integer                rounds half to even; NaN or out of range is an error
//                 String to number                 "." or "," separator; anything else an error
//                 any to String                    Integers in decimal, reals with up to 15
//                                                  significant digits, Booleans "True"/"False",
//                                                  Null and Empty "", dates "YYYY-MM-DD HH:MM:SS"
#include <cstdint>
#include <string>

#include "meta/Value.h"
#include "script/interp/Types.h"

namespace qpx::script {

// Raised for every run-time fault of a script; the runtime adds the position.
class ScriptError : public Exception {
public:
  using Exception::Exception;
};

[[noreturn]] void RaiseScript(const char* name, const std::string& text);

// Longest text a script may build, in bytes.
constexpr std::size_t kMaxTextBytes = 64u * 1024 * 1024;

Value VarAdd(const Value& a, const Value& b);
Value VarSub(const Value& a, const Value& b);
Value VarMul(const Value& a, const Value& b);
Value VarDivFloat(const Value& a, const Value& b);
Value VarDivInt(const Value& a, const Value& b);
Value VarMod(const Value& a, const Value& b);
Value VarAnd(const Value& a, const Value& b);
Value VarOr(const Value& a, const Value& b);
Value VarXor(const Value& a, const Value& b);
Value VarShl(const Value& a, const Value& b);
Value VarShr(const Value& a, const Value& b);
Value VarStrCat(const Value& a, const Value& b);
Value VarNot(const Value& a);
Value VarNeg(const Value& a);

// -1, 0, 1; 2 when the values cannot be ordered (Null against a value).
int VarCompare(const Value& a, const Value& b);
bool VarEquals(const Value& a, const Value& b);

// Truth of a condition: Booleans, numbers (non-zero), "True"/"False" texts; Null and Empty are false.
bool VarTruth(const Value& v);

// Display text of any value (the "any to String" row above); arrays as "[a, b]", objects by class.
std::string VarToText(const Value& v);

// Checked conversions used when a value is stored with a static type.
std::int32_t VarToInt32(const Value& v);
std::int64_t VarToInt64(const Value& v);
double VarToDouble(const Value& v);
bool VarToBool(const Value& v);
// Converts for storage in an entry of the given type; Variant, class and array types keep the value.
Value ConvertToType(const Value& v, TqsVarType type);

// Rounds half to even; NaN and values outside the 32-bit range raise a script error.
std::int32_t RealToInt32(double d);
std::int64_t RealToInt64(double d);

}  // namespace qpx::script
