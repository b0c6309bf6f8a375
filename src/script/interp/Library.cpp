// The built-in library that AddRTTI gives every program: types, constants and functions.
#include <cctype>
#include <cmath>
#include <iostream>
#include <mutex>
#include <random>

#include "platform/AsciiCase.h"
#include "script/interp/DateUtil.h"
#include "script/interp/Exec.h"
#include "script/interp/Format.h"
#include "script/interp/Utf8.h"

namespace qpx {

namespace {

// Writes to stdout and stderr; no questions can be asked, so dialogs answer their default.
class HeadlessDialogs : public TqsDialogs {
public:
  // Each message is written as one line and flushed at once, so output interleaves in order with
  // other writes to stdout.
  void ShowMessage(const std::string& text) override { std::cout << text << '\n' << std::flush; }
  void Print(const std::string& text) override { std::cout << text << '\n' << std::flush; }
  // The dialog type is ignored. mbYesNo (3) includes the mbYes bit and also answers 6, while
  // mbOKCancel (12) answers 1.
  int MessageDlg(const std::string& text, int, int buttons) override {
    std::cout << text << '\n' << std::flush;
    // mbYes (1) answers mrYes (6), otherwise mrOk (1).
    return (buttons & 1) ? 6 : 1;
  }
  // The prompt goes to stderr and the reply string is left untouched. Returning false makes
  // InputBox give back its default and leaves InputQuery's var argument unchanged.
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string&) override {
    std::cerr << caption << ": " << prompt << " (no input in this mode)\n";
    return false;
  }
};

// A function-local static, built on first use. It is the fallback whenever no dialogs object has
// been installed.
HeadlessDialogs& Headless() {
  static HeadlessDialogs d;
  return d;
}
// Only the pointer is stored here; nothing in this code deletes the object it points to.
TqsDialogs* g_dialogs = nullptr;
std::mutex g_dialogsMutex;

}  // namespace

// Returns the previously installed object so the caller can restore it later. Passing nullptr
// returns scripts to the headless behaviour.
TqsDialogs* SetScriptDialogs(TqsDialogs* dialogs) {
  std::lock_guard<std::mutex> lock(g_dialogsMutex);
  TqsDialogs* old = g_dialogs;
  g_dialogs = dialogs;
  return old;
}

// The lock covers only the read of the pointer, and callers use the returned reference without it.
// An installed object must therefore stay alive until every call made through it has finished.
TqsDialogs& ScriptDialogs() {
  std::lock_guard<std::mutex> lock(g_dialogsMutex);
  return g_dialogs ? *g_dialogs : Headless();
}

namespace script {
namespace {

using Args = std::vector<Value>;
using Fn = Value (*)(Args&);

std::string Text(const Value& v) { return VarToText(v); }

// Each byte is mapped through AsciiLower, so the result has the same byte length as the input.
std::string LowerUtf(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    c = AsciiLower(c);
  return out;
}
std::string UpperUtf(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    c = AsciiUpper(c);
  return out;
}

// A DateTime gives its day count directly. A string must parse as date and time or qsConvert is
// raised. Anything else is converted as a plain number.
double DateOf(const Value& v) {
  if (v.Kind() == ValueKind::DateTime) return v.GetDateTime().days;
  if (v.IsString()) {
    double d;
    if (ParseDateTimeText(v.GetString(), d)) return d;
    RaiseScript("qsConvert", "'" + v.GetString() + "' is not a valid date and time");
  }
  return VarToDouble(v);
}

// Accepts 0 through kMaxLength (64*1024*1024 = 67108864). Anything outside that range raises
// qsLengthRange.
std::int64_t CheckedLength(std::int64_t n) {
  if (n < 0 || n > kMaxLength) RaiseScript("qsLengthRange", "Length " + std::to_string(n) + " is out of range");
  return n;
}

std::mt19937_64& Rng() {
  // Each thread starts from the same fixed seed, so its sequence of Random results repeats from
  // run to run until Randomize reseeds it.
  static thread_local std::mt19937_64 rng(0x5eed);
  return rng;
}

// Only NaN raises qsInvalidOp; infinities are returned as they are. For example, Sin of an
// infinity yields NaN and therefore raises.
Value RealResult(double d) {
  if (std::isnan(d)) RaiseScript("qsInvalidOp", "Invalid floating point operation");
  return Value(d);
}

// Delete(var s, from, count): characters, not bytes; out-of-range starts change nothing.
Value DeleteChars(Args& a) {
  // Positions are 1-based characters. For Delete(s, 2, 2) with s = 'Hello', the code keeps
  // Utf8Sub(s,0,1) = 'H' plus Utf8Sub(s,3,5) = 'lo', giving 'Hlo'.
  std::string s = Text(a[0]);
  std::int64_t from = VarToInt64(a[1]), count = VarToInt64(a[2]);
  std::int64_t len = static_cast<std::int64_t>(Utf8Length(s));
  // When the start is out of range or the count is not positive, a[0] is not assigned, so the
  // script's variable keeps its value.
  if (from < 1 || from > len || count <= 0) return Value();
  a[0] = Value(Utf8Sub(s, 0, static_cast<size_t>(from - 1)) +
               Utf8Sub(s, static_cast<size_t>(from - 1 + std::min(count, len)), static_cast<size_t>(len)));
  return Value();
}

// decl is the script-side declaration that AddMethod registers and category is its group tag. fn
// receives the argument vector, and var parameters are returned by assigning into their slots in
// that vector.
struct Entry {
  const char* decl;
  const char* category;
  Fn fn;
};

const Entry kFunctions[] = {
    // Conversions
    {"function IntToStr(i: Int64): String", "ctConv", [](Args& a) { return Value(std::to_string(VarToInt64(a[0]))); }},
    {"function FloatToStr(e: Extended): String", "ctConv", [](Args& a) { return Value(FormatGeneralFloat(VarToDouble(a[0]))); }},
    {"function DateToStr(e: Variant): String", "ctConv", [](Args& a) { return Value(DateText(DateOf(a[0]))); }},
    {"function TimeToStr(e: Variant): String", "ctConv", [](Args& a) { return Value(TimeText(DateOf(a[0]))); }},
    {"function DateTimeToStr(e: Variant): String", "ctConv", [](Args& a) { return Value(DateTimeText(DateOf(a[0]))); }},
    {"function BoolToStr(B: Boolean): string;", "ctConv", [](Args& a) { return Value(VarToBool(a[0]) ? "True" : "False"); }},
    {"function VarToStr(v: Variant): String", "ctConv", [](Args& a) { return Value(Text(a[0])); }},
    {"function StrToInt(s: String): Integer", "ctConv",
     [](Args& a) {
       std::int64_t i;
       // The text is parsed as 64-bit and then checked against the 32-bit range. So '3000000000'
       // raises qsConvert here, while StrToInt64 accepts it.
       if (!ParseInteger(Text(a[0]), i) || i < INT32_MIN || i > INT32_MAX)
         RaiseScript("qsConvert", "'" + Text(a[0]) + "' is not a valid integer value");
       return Value(static_cast<std::int32_t>(i));
     }},
    {"function StrToInt64(s: String): Int64", "ctConv",
     [](Args& a) {
       std::int64_t i;
       if (!ParseInteger(Text(a[0]), i)) RaiseScript("qsConvert", "'" + Text(a[0]) + "' is not a valid integer value");
       return Value(i);
     }},
    {"function StrToFloat(s: String): Extended", "ctConv",
     [](Args& a) {
       double d;
       if (!ParseTolerantFloat(Text(a[0]), d))
         RaiseScript("qsConvert", "'" + Text(a[0]) + "' is not a valid floating point value");
       return Value(d);
     }},
    {"function StrToDate(s: String): TDateTime", "ctConv",
     [](Args& a) {
       double d;
       if (!ParseDateText(Text(a[0]), d)) RaiseScript("qsConvert", "'" + Text(a[0]) + "' is not a valid date");
       return Value(DateTime{d});
     }},
    {"function StrToTime(s: String): TDateTime", "ctConv",
     [](Args& a) {
       double d;
       if (!ParseTimeText(Text(a[0]), d)) RaiseScript("qsConvert", "'" + Text(a[0]) + "' is not a valid time");
       return Value(DateTime{d});
     }},
    {"function StrToDateTime(s: String): TDateTime", "ctConv",
     [](Args& a) {
       double d;
       if (!ParseDateTimeText(Text(a[0]), d))
         RaiseScript("qsConvert", "'" + Text(a[0]) + "' is not a valid date and time");
       return Value(DateTime{d});
     }},
    {"function StrToBool(const S: string): Boolean;", "ctConv",
     [](Args& a) {
       try {
         // Boolean conversion is delegated to Value::ToBoolean on the text. Its ValueError is
         // turned into qsConvert with the offending text in the message.
         return Value(Value(Text(a[0])).ToBoolean());
       } catch (const ValueError&) {
         RaiseScript("qsConvert", "'" + Text(a[0]) + "' is not a valid boolean value");
       }
     }},
    // Formatting
    {"function Format(Fmt: String; Args: array): String", "ctFormat",
     [](Args& a) {
       Args list;
       // An array supplies the argument list. A single non-empty value becomes a one-element list,
       // and Empty or Null gives no arguments at all.
       if (a[1].IsArray()) list = a[1].GetArray();
       else if (!a[1].IsEmptyOrNull()) list.push_back(a[1]);
       return Value(FormatText(Text(a[0]), list));
     }},
    {"function FormatFloat(Fmt: String; Value: Extended): String", "ctFormat",
     [](Args& a) { return Value(FormatFloatText(Text(a[0]), VarToDouble(a[1]))); }},
    {"function FormatDateTime(Fmt: String; DateTime: Variant): String", "ctFormat",
     [](Args& a) { return Value(FormatDateTimePattern(Text(a[0]), DateOf(a[1]))); }},
    {"function FormatMaskText(EditMask: string; Value: string): string", "ctFormat",
     [](Args& a) { return Value(FormatMask(Text(a[0]), Text(a[1]))); }},
    // Date and time
    {"function EncodeDate(Year, Month, Day: Integer): TDateTime", "ctDate",
     [](Args& a) {
       double d;
       // The year is read as Int64 while month and day are read as Int32. EncodeDay reporting
       // failure raises qsConvert.
       if (!EncodeDay(VarToInt64(a[0]), VarToInt32(a[1]), VarToInt32(a[2]), d))
         RaiseScript("qsConvert", "Invalid argument to date encode");
       return Value(DateTime{d});
     }},
    {"procedure DecodeDate(Date: Variant; var Year, Month, Day: Integer)", "ctDate",
     [](Args& a) {
       std::int64_t y;
       int m, d;
       DecodeDay(DateOf(a[0]), y, m, d);
       // The year is 64-bit, so it goes through FromInteger. Month and day always fit in Int32.
       a[1] = Value::FromInteger(y);
       a[2] = Value(static_cast<std::int32_t>(m));
       a[3] = Value(static_cast<std::int32_t>(d));
       return Value();
     }},
    {"function EncodeTime(Hour, Min, Sec, MSec: Integer): TDateTime", "ctDate",
     [](Args& a) {
       double d;
       if (!EncodeClock(VarToInt32(a[0]), VarToInt32(a[1]), VarToInt32(a[2]), VarToInt32(a[3]), d))
         RaiseScript("qsConvert", "Invalid argument to time encode");
       return Value(DateTime{d});
     }},
    {"procedure DecodeTime(Time: Variant; var Hour, Min, Sec, MSec: Integer)", "ctDate",
     [](Args& a) {
       int h, n, s, ms;
       DecodeClock(DateOf(a[0]), h, n, s, ms);
       a[1] = Value(static_cast<std::int32_t>(h));
       a[2] = Value(static_cast<std::int32_t>(n));
       a[3] = Value(static_cast<std::int32_t>(s));
       a[4] = Value(static_cast<std::int32_t>(ms));
       return Value();
     }},
    {"function Date: TDateTime", "ctDate", [](Args&) { return Value(DateTime{std::floor(NowValue())}); }},
    {"function Time: TDateTime", "ctDate",
     [](Args&) {
       double n = NowValue();
       return Value(DateTime{n - std::floor(n)});
     }},
    {"function Now: TDateTime", "ctDate", [](Args&) { return Value(DateTime{NowValue()}); }},
    {"function DayOfWeek(aDate: Variant): Integer", "ctDate",
     [](Args& a) { return Value(static_cast<std::int32_t>(WeekDay(DateOf(a[0])))); }},
    {"function IsLeapYear(Year: Integer): Boolean", "ctDate", [](Args& a) { return Value(IsLeap(VarToInt64(a[0]))); }},
    {"function DaysInMonth(nYear, nMonth: Integer): Integer", "ctDate",
     [](Args& a) { return Value(static_cast<std::int32_t>(DaysIn(VarToInt64(a[0]), VarToInt32(a[1])))); }},
    // String
    {"function Length(s: Variant): Integer", "ctString",
     [](Args& a) {
       // Arrays report their element count and strings their UTF-8 character count. Any other
       // value reports the length of its text form, so 123 gives 3.
       if (a[0].IsArray()) return Value(static_cast<std::int32_t>(a[0].GetArray().size()));
       if (a[0].IsString()) return Value(static_cast<std::int32_t>(Utf8Length(a[0].GetString())));
       return Value(static_cast<std::int32_t>(Utf8Length(Text(a[0]))));
     }},
    {"function Copy(s: String; from, count: Integer): String", "ctString",
     [](Args& a) {
       std::string s = Text(a[0]);
       std::int64_t from = VarToInt64(a[1]), count = VarToInt64(a[2]);
       // A start below 1 shortens the count by the overshoot. Copy('abcdef', -1, 4) gives count 4
       // + (-2) = 2 from position 1, which is 'ab'.
       if (from < 1) {
         count += from - 1;
         from = 1;
       }
       if (count <= 0) return Value(std::string());
       return Value(Utf8Sub(s, static_cast<size_t>(from - 1), static_cast<size_t>(count)));
     }},
    {"function Pos(substr, s: String): Integer", "ctString",
     [](Args& a) {
       std::string sub = Text(a[0]), s = Text(a[1]);
       if (sub.empty()) return Value(std::int32_t{0});
       size_t p = s.find(sub);
       if (p == std::string::npos) return Value(std::int32_t{0});
       // The search finds a byte offset, which is converted to a 1-based character position. An
       // empty substring gives 0.
       return Value(static_cast<std::int32_t>(Utf8Length(std::string_view(s).substr(0, p)) + 1));
     }},
    {"procedure Delete(var s: String; from, count: Integer)", "ctString",
     DeleteChars},
    {"procedure DeleteStr(var s: String; from, count: Integer)", "ctString",
     DeleteChars},
    {"procedure Insert(s: String; var s2: String; pos: Integer)", "ctString",
     [](Args& a) {
       std::string s = Text(a[0]), s2 = Text(a[1]);
       std::int64_t pos = VarToInt64(a[2]);
       std::int64_t len = static_cast<std::int64_t>(Utf8Length(s2));
       // The position is clamped to 1..len+1, so 0 or a negative position inserts at the front and
       // anything past the end appends.
       pos = std::max<std::int64_t>(1, std::min(pos, len + 1));
       // The combined byte size is checked. Calling CheckedLength with kMaxLength + 1 is how the
       // qsLengthRange error is raised.
       if (static_cast<std::int64_t>(s.size() + s2.size()) > kMaxLength) CheckedLength(kMaxLength + 1);
       // The character position is converted to a byte offset so the insertion never splits a
       // multibyte character.
       size_t off = Utf8Offset(s2, static_cast<size_t>(pos - 1));
       s2.insert(off, s);
       a[1] = Value(std::move(s2));
       return Value();
     }},
    {"function Uppercase(s: String): String", "ctString", [](Args& a) { return Value(UpperUtf(Text(a[0]))); }},
    {"function Lowercase(s: String): String", "ctString", [](Args& a) { return Value(LowerUtf(Text(a[0]))); }},
    {"function Trim(s: String): String", "ctString",
     [](Args& a) {
       std::string s = Text(a[0]);
       // Bytes with a value up to 32 are stripped from both ends; this covers space and all
       // control characters. Bytes of 0x80 and above are kept.
       size_t b = 0, e = s.size();
       while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
       while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
       return Value(s.substr(b, e - b));
     }},
    {"function NameCase(s: String): String", "ctString",
     [](Args& a) {
       // The whole text is lowered first, then the first character and each character after a
       // space, hyphen or tab is raised. So 'jean-luc o'neil' gives 'Jean-Luc O'neil'.
       std::string s = LowerUtf(Text(a[0]));
       bool start = true;
       for (char& c : s) {
         if (start) c = AsciiUpper(c);
         start = c == ' ' || c == '-' || c == '\t';
       }
       return Value(s);
     }},
    {"function CompareText(s, s1: String): Integer", "ctString",
     [](Args& a) {
       // The lowered strings are compared byte by byte, and the result is reduced to -1, 0 or 1.
       int c = LowerUtf(Text(a[0])).compare(LowerUtf(Text(a[1])));
       return Value(static_cast<std::int32_t>(c < 0 ? -1 : c > 0 ? 1 : 0));
     }},
    {"function Chr(i: Integer): String", "ctString",
     [](Args& a) {
       std::int64_t i = VarToInt64(a[0]);
       // Surrogates are no characters: UTF-8 cannot hold them alone.
       if (i < 0 || i > 0x10FFFF || (i >= 0xD800 && i <= 0xDFFF))
         RaiseScript("qsRangeError", "Character code " + std::to_string(i) + " out of range");
       return Value(Utf8Encode(static_cast<std::uint32_t>(i)));
     }},
    {"function Ord(ch: Variant): Integer", "ctString",
     [](Args& a) {
       // A string gives the code point of its first character, and a Boolean gives 0 or 1. Any
       // other value goes through the Int32 conversion.
       if (a[0].IsString()) return Value(static_cast<std::int32_t>(Utf8First(a[0].GetString())));
       if (a[0].IsBoolean()) return Value(static_cast<std::int32_t>(a[0].GetBoolean() ? 1 : 0));
       return Value(VarToInt32(a[0]));
     }},
    {"procedure SetLength(var S: Variant; L: Integer)", "ctString",
     [](Args& a) {
       // The length is checked before anything changes. A string is cut or padded with spaces by
       // characters, so 'ab' with length 4 becomes 'ab  '.
       std::int64_t n = CheckedLength(VarToInt64(a[1]));
       if (a[0].IsString()) {
         std::string s = a[0].GetString();
         std::int64_t len = static_cast<std::int64_t>(Utf8Length(s));
         if (n <= len) {
           a[0] = Value(Utf8Sub(s, 0, static_cast<size_t>(n)));
         } else {
           // The allocation check uses the string's current byte size plus one byte per added
           // space.
           CheckScriptAllocation(s.size() + static_cast<std::uint64_t>(n - len), "SetLength of a string of " + std::to_string(n) + " characters");
           a[0] = Value(s + std::string(static_cast<size_t>(n - len), ' '));
         }
         return Value();
       }
       // Any value that is not a string ends up as an array. A non-array value is replaced by n
       // new elements; an existing array keeps its first elements.
       CheckScriptAllocation(static_cast<std::uint64_t>(n) * sizeof(Value),
                             "SetLength of an array of " + std::to_string(n) + " elements");
       Value::ArrayType arr = a[0].IsArray() ? a[0].GetArray() : Value::ArrayType{};
       arr.resize(static_cast<size_t>(n));
       a[0] = Value(std::move(arr));
       return Value();
     }},
    // Mathematical
    {"function Round(e: Extended): Int64", "ctMath", [](Args& a) { return Value::FromInteger(RealToInt64(VarToDouble(a[0]))); }},
    {"function Trunc(e: Extended): Int64", "ctMath",
     [](Args& a) { return Value::FromInteger(RealToInt64(std::trunc(VarToDouble(a[0])))); }},
    {"function Int(e: Extended): Extended", "ctMath", [](Args& a) { return Value(std::trunc(VarToDouble(a[0]))); }},
    {"function Frac(X: Extended): Extended", "ctMath",
     [](Args& a) {
       double d = VarToDouble(a[0]);
       // The sign is kept, so -2.5 gives -0.5.
       return Value(d - std::trunc(d));
     }},
    {"function Sqrt(e: Extended): Extended", "ctMath",
     [](Args& a) {
       double d = VarToDouble(a[0]);
       if (d < 0) RaiseScript("qsInvalidOp", "Invalid floating point operation");
       return Value(std::sqrt(d));
     }},
    {"function Abs(e: Variant): Variant", "ctMath",
     [](Args& a) {
       if (a[0].Kind() == ValueKind::Int32 || a[0].Kind() == ValueKind::Int64) {
         std::int64_t i = a[0].GetInt64();
         // INT64_MIN has no positive counterpart, so it raises qsIntOverflow. Both Int32 and Int64
         // are read through GetInt64.
         if (i == INT64_MIN) RaiseScript("qsIntOverflow", "Integer overflow");
         return Value::FromInteger(i < 0 ? -i : i);
       }
       return Value(std::fabs(VarToDouble(a[0])));
     }},
    {"function Sin(e: Extended): Extended", "ctMath", [](Args& a) { return RealResult(std::sin(VarToDouble(a[0]))); }},
    {"function Cos(e: Extended): Extended", "ctMath", [](Args& a) { return RealResult(std::cos(VarToDouble(a[0]))); }},
    {"function ArcTan(X: Extended): Extended", "ctMath", [](Args& a) { return RealResult(std::atan(VarToDouble(a[0]))); }},
    {"function Tan(X: Extended): Extended", "ctMath",
     [](Args& a) {
       double x = VarToDouble(a[0]);
       // Only a NaN result raises. A cosine near zero gives a large finite result rather than an
       // error.
       return RealResult(std::sin(x) / std::cos(x));
     }},
    {"function Exp(X: Extended): Extended", "ctMath", [](Args& a) { return RealResult(std::exp(VarToDouble(a[0]))); }},
    {"function Ln(X: Extended): Extended", "ctMath",
     [](Args& a) {
       double x = VarToDouble(a[0]);
       // Zero and negative arguments are rejected here, because the logarithm would give -infinity
       // or NaN.
       if (x <= 0) RaiseScript("qsInvalidOp", "Invalid floating point operation");
       return Value(std::log(x));
     }},
    {"function Pi: Extended", "ctMath", [](Args&) { return Value(3.14159265358979323846); }},
    // Other
    {"procedure Inc(var i: Variant; incr: Integer = 1)", "ctOther",
     [](Args& a) {
       // The step comes from a[1], which defaults to 1 in the declaration. VarAdd does the
       // arithmetic, so any variant kind it accepts can be incremented.
       a[0] = VarAdd(a[0], a[1]);
       return Value();
     }},
    {"procedure Dec(var i: Variant; decr: Integer = 1)", "ctOther",
     [](Args& a) {
       a[0] = VarSub(a[0], a[1]);
       return Value();
     }},
    {"procedure RaiseException(Param: String)", "ctOther", [](Args& a) -> Value { throw ScriptError("", Text(a[0])); }},
    {"procedure ShowMessage(Msg: Variant)", "ctOther",
     [](Args& a) {
       ScriptDialogs().ShowMessage(Text(a[0]));
       return Value();
     }},
    {"procedure Print(Msg: Variant)", "ctOther",
     [](Args& a) {
       ScriptDialogs().Print(Text(a[0]));
       return Value();
     }},
    {"procedure WriteLn(Msg: Variant = '')", "ctOther",
     [](Args& a) {
       // Same as Print; with the default '' argument it writes an empty line.
       ScriptDialogs().Print(Text(a[0]));
       return Value();
     }},
    {"function MessageDlg(Msg: String; DlgType: Integer; Buttons: Integer; HelpCtx: Integer = 0): Integer", "ctOther",
     [](Args& a) {
       return Value(static_cast<std::int32_t>(ScriptDialogs().MessageDlg(Text(a[0]), VarToInt32(a[1]), VarToInt32(a[2]))));
     }},
    {"function InputBox(ACaption, APrompt, ADefault: String): String", "ctOther",
     [](Args& a) {
       std::string v = Text(a[2]);
       // When the query is declined, the default text is returned.
       if (!ScriptDialogs().InputQuery(Text(a[0]), Text(a[1]), v)) return Value(Text(a[2]));
       return Value(v);
     }},
    {"function InputQuery(ACaption, APrompt: String; var Value: String): Boolean", "ctOther",
     [](Args& a) {
       std::string v = Text(a[2]);
       bool ok = ScriptDialogs().InputQuery(Text(a[0]), Text(a[1]), v);
       // The var argument is written only when the query succeeds.
       if (ok) a[2] = Value(v);
       return Value(ok);
     }},
    {"procedure Randomize", "ctOther",
     [](Args&) {
       // Only the calling thread's generator is reseeded.
       Rng().seed(std::random_device{}());
       return Value();
     }},
    {"function Random: Extended", "ctOther",
     [](Args&) { return Value(std::uniform_real_distribution<double>(0.0, 1.0)(Rng())); }},
    {"function ValidInt(cInt: String): Boolean", "ctOther",
     [](Args& a) {
       std::int64_t i;
       // Uses the same rule as StrToInt: the text must parse and fit in 32 bits.
       return Value(ParseInteger(Text(a[0]), i) && i >= INT32_MIN && i <= INT32_MAX);
     }},
    {"function ValidFloat(cFlt: String): Boolean", "ctOther",
     [](Args& a) {
       double d;
       return Value(ParseTolerantFloat(Text(a[0]), d));
     }},
    {"function ValidDate(cDate: String): Boolean", "ctOther",
     [](Args& a) {
       double d;
       // Accepts any text that StrToDateTime would accept, not only plain dates.
       return Value(ParseDateTimeText(Text(a[0]), d));
     }},
    {"function ExtractFilePath(const FileName: string): string;", "ctOther",
     [](Args& a) {
       std::string s = Text(a[0]);
       // The last '/', '\' or ':' ends the path and is kept in the result. 'C:\dir\file.txt' gives
       // 'C:\dir\', and 'file.txt' gives ''.
       size_t p = s.find_last_of("/\\:");
       return Value(p == std::string::npos ? std::string() : s.substr(0, p + 1));
     }},
    {"function CreateOleObject(ClassName: String): Variant", "ctOther",
     [](Args&) -> Value { RaiseScript("qsNoOle", "OLE automation is not available on this platform"); }},
    {"function VarArrayCreate(Bounds: Array; Typ: Integer): Variant", "ctOther",
     [](Args& a) {
       // Bounds must be an array holding at least [low, high], and low must be 0. [0, 9] makes 10
       // elements. A high of -1 makes an empty array, and lower values raise qsLengthRange. Typ is
       // not read.
       if (!a[0].IsArray() || a[0].GetArray().size() < 2) RaiseScript("qsArrayRequired", "Array type required");
       const auto& b = a[0].GetArray();
       std::int64_t lo = VarToInt64(b[0]), hi = VarToInt64(b[1]);
       if (lo != 0) RaiseScript("qsArraySize", "Variant arrays start at index 0");
       std::int64_t n = CheckedLength(hi - lo + 1);
       CheckScriptAllocation(static_cast<std::uint64_t>(n) * sizeof(Value),
                             "VarArrayCreate of " + std::to_string(n) + " elements");
       return Value(Value::ArrayType(static_cast<size_t>(n)));
     }},
    {"function VarType(V: Variant): Integer", "ctOther",
     [](Args& a) {
       // The codes agree with the var* constants registered below. Strings give varString (0x100)
       // and arrays give varArray|varVariant (0x200C). A kind not listed keeps 12.
       std::int32_t code = 12;
       switch (a[0].Kind()) {
         case ValueKind::Empty: code = 0; break;
         case ValueKind::Null: code = 1; break;
         case ValueKind::Boolean: code = 11; break;
         case ValueKind::Int32: code = 3; break;
         case ValueKind::Int64: code = 20; break;
         case ValueKind::Double: code = 5; break;
         case ValueKind::Currency: code = 6; break;
         case ValueKind::DateTime: code = 7; break;
         case ValueKind::String: code = 0x100; break;
         case ValueKind::Array: code = 0x2000 | 12; break;
         case ValueKind::Object: code = 9; break;
       }
       return Value(code);
     }},
};

}  // namespace

void AddBuiltinLibrary(TqsScript& prog) {
  // Maps Pascal type names onto the interpreter's value types; several names share one type.
  static const std::pair<const char*, TqsVarType> types[] = {
      {"Byte", fvtInt},       {"Word", fvtInt},          {"Integer", fvtInt},   {"Longint", fvtInt},
      {"Cardinal", fvtInt64}, {"TColor", fvtInt},        {"TAlphaColor", fvtInt64}, {"Int64", fvtInt64},
      {"Boolean", fvtBool},   {"Real", fvtFloat},        {"Single", fvtFloat},  {"Double", fvtFloat},
      {"Extended", fvtFloat}, {"Currency", fvtFloat},    {"TDate", fvtFloat},   {"TTime", fvtFloat},
      {"TDateTime", fvtFloat}, {"Char", fvtChar},        {"String", fvtString}, {"Variant", fvtVariant},
      {"Pointer", fvtVariant}, {"Array", fvtArray},      {"Constructor", fvtConstructor},
  };
  for (const auto& [name, t] : types) prog.AddType(name, t);
  // TObject is added only when missing, so a class already registered under that name is kept.
  if (!prog.FindClass("TObject")) prog.AddClass("TObject", "");
  prog.AddConst("True", "Boolean", Value(true));
  prog.AddConst("False", "Boolean", Value(false));
  prog.AddConst("nil", "Variant", Value(ObjectRef()));
  prog.AddConst("Null", "Variant", Value::Null());
  // mbYes, mrYes and mrOk match the numbers HeadlessDialogs::MessageDlg tests and returns, and the
  // var* codes match VarType's results.
  static const std::pair<const char*, std::int32_t> varCodes[] = {
      {"varEmpty", 0},      {"varNull", 1},       {"varSmallint", 2},   {"varInteger", 3},  {"varSingle", 4},
      {"varDouble", 5},     {"varCurrency", 6},   {"varDate", 7},       {"varOleStr", 8},   {"varDispatch", 9},
      {"varError", 10},     {"varBoolean", 11},   {"varVariant", 12},   {"varUnknown", 13}, {"varShortInt", 16},
      {"varByte", 17},      {"varWord", 18},      {"varLongWord", 19},  {"varInt64", 20},   {"varStrArg", 0x48},
      {"varString", 0x100}, {"varAny", 0x101},    {"varTypeMask", 0xFFF}, {"varArray", 0x2000}, {"varByRef", 0x4000},
      {"mtWarning", 0},     {"mtError", 1},       {"mtInformation", 2}, {"mtConfirmation", 3}, {"mtCustom", 4},
      {"mbYes", 1},         {"mbNo", 2},          {"mbOK", 4},          {"mbCancel", 8},    {"mbYesNo", 3},
      {"mbOKCancel", 12},   {"mrNone", 0},        {"mrOk", 1},          {"mrCancel", 2},    {"mrYes", 6},
      {"mrNo", 7},
  };
  for (const auto& [name, v] : varCodes) prog.AddConst(name, "Integer", Value(v));
  // Both exception variables start as empty strings.
  prog.AddVariable("ExceptionClassName", "String", Value(std::string()));
  prog.AddVariable("ExceptionMessage", "String", Value(std::string()));
  for (const Entry& e : kFunctions) {
    // The function pointer is captured by value. The object, class-variable and name arguments of
    // the callback are ignored.
    Fn fn = e.fn;
    TqsMethodHelper* m = prog.AddMethod(
        e.decl, [fn](Object*, TqsClassVariable*, const std::string&, std::vector<Value>& args) { return fn(args); },
        e.category);
    // AddMethod may return null, so m is tested before use. Only Length is marked with
    // isLengthIntrinsic, matched by its upper-case name.
    if (m && m->UpperName == "LENGTH") m->isLengthIntrinsic = true;
  }
}

}  // namespace script
}  // namespace qpx
