// The formatting functions of the library: Format, FormatFloat and FormatMaskText.
#include "script/interp/Format.h"

#include <cmath>

#include "platform/NumberFormat.h"
#include "platform/PrintfFormat.h"

#include "script/interp/Utf8.h"
#include "script/interp/VariantOps.h"

namespace qpx::script {
namespace {

// Raises qsBadFormat with the whole pattern text in the message. Because it never returns, the
// catch blocks in FormatText and FormatFloatText need no return statement after calling it.
[[noreturn]] void BadFormat(const std::string& fmt) {
  RaiseScript("qsBadFormat", "Format '" + fmt + "' invalid or incompatible with argument");
}

// The script's values as printf arguments: integer conversions take integers and Booleans only,
// real ones anything but text and empty values.
class ScriptArguments : public PrintfArguments {
public:
  explicit ScriptArguments(const std::vector<Value>& args) : args_(args) {}
  std::size_t Count() const override { return args_.size(); }
  // Booleans pass the type check and go through VarToInt64. `narrow` is set for every kind except
  // Int64, so it is true for both Int32 and Boolean arguments.
  std::int64_t Integer(std::size_t i, bool& narrow) const override {
    const Value& a = args_[i];
    if (!a.IsInteger() && !a.IsBoolean()) throw FormatPatternError("qsBadFormat", "not an integer");
    narrow = a.Kind() != ValueKind::Int64;
    return VarToInt64(a);
  }
  double Real(std::size_t i) const override {
    const Value& a = args_[i];
    if (a.IsString() || a.IsEmptyOrNull()) throw FormatPatternError("qsBadFormat", "not a number");
    return VarToDouble(a);
  }
  std::string Text(std::size_t i) const override { return VarToText(args_[i]); }
  std::string General(double v, int digits) const override { return FormatGeneralFloat(v, digits); }

private:
  // Only a reference is held, so the object must not outlive the vector. FormatText meets this by
  // building it as a temporary inside the one call.
  const std::vector<Value>& args_;
};

}  // namespace

std::string FormatText(const std::string& fmt, const std::vector<Value>& args) {
  try {
    // A FormatPatternError from the pattern engine, or from the argument checks above, becomes
    // qsBadFormat with the original pattern text. Any other exception passes through unchanged.
    return FormatPrintfPattern(fmt, ScriptArguments(args));
  } catch (const FormatPatternError&) {
    BadFormat(fmt);
  }
}

std::string FormatFloatText(const std::string& fmt, double value) {
  // Not-a-number and the infinities show as their plain text, whatever the picture.
  if (!std::isfinite(value)) return FormatGeneralFloat(value);
  try {
    return FormatFloatPicture(value, fmt);
  } catch (const FormatPatternError&) {
    BadFormat(fmt);
  }
}

// For "(000) 000-0000;0;_" the mask becomes "(000) 000-0000" and the rest becomes "0;_". That
// gives saveLiterals false and '_' as the blank character.
std::string FormatMask(const std::string& editMask, const std::string& value) {
  std::string mask = editMask;
  bool saveLiterals = true;
  char blank = ' ';
  size_t semi = mask.find(';');
  if (semi != std::string::npos) {
    std::string rest = mask.substr(semi + 1);
    mask = mask.substr(0, semi);
    if (!rest.empty()) saveLiterals = rest[0] != '0';
    size_t semi2 = rest.find(';');
    // Only the single character right after the second ';' is used. With a rest of "1;" the blank
    // stays a space.
    if (semi2 != std::string::npos && semi2 + 1 < rest.size()) blank = rest[semi2 + 1];
  }
  std::string out;
  size_t v = 0;
  // Both v and vlen count UTF-8 characters, not bytes, so a multibyte character fills exactly one
  // placeholder.
  size_t vlen = Utf8Length(value);
  auto next = [&]() -> std::string {
    // Once the value runs out, each remaining placeholder is filled with the blank character.
    if (v >= vlen) return std::string(1, blank);
    return Utf8Sub(value, v++, 1);
  };
  for (size_t i = 0; i < mask.size(); ++i) {
    char c = mask[i];
    switch (c) {
      case '!':
      case '>':
      // These case markers produce no output and take no value character; the value's letter case
      // is left as it is.
      case '<': break;
      case '\\':
        if (i + 1 < mask.size()) {
          out += mask[++i];
          if (saveLiterals && v < vlen && Utf8Sub(value, v, 1) == std::string(1, mask[i])) ++v;
        }
        break;
      case '0':
      case '9':
      case '#':
      case 'L':
      case 'l':
      case 'A':
      case 'a':
      case 'C':
      // Each placeholder takes the next value character without checking whether it is a digit or
      // a letter. Value characters left over when the mask ends are dropped.
      case 'c': out += next(); break;
      default:
        out += c;
        // With saveLiterals set, a value character equal to the literal is consumed, so a value
        // that already contains the literals stays aligned. With "(000) 000-0000;0;_" and
        // "1234567890" the result is "(123) 456-7890".
        if (saveLiterals && v < vlen && Utf8Sub(value, v, 1) == std::string(1, c)) ++v;
    }
  }
  return out;
}

}  // namespace qpx::script
