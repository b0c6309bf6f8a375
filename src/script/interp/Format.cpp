// The formatting functions of the library: Format, FormatFloat and FormatMaskText.
#include "script/interp/Format.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "script/interp/Utf8.h"
#include "script/interp/VariantOps.h"

namespace qpx::script {
namespace {

[[noreturn]] void BadFormat(const std::string& fmt) {
  RaiseScript("qsBadFormat", "Format '" + fmt + "' invalid or incompatible with argument");
}

std::string Fixed(double v, int decimals) {
  if (!std::isfinite(v)) return FormatGeneralFloat(v);
  decimals = std::max(0, std::min(decimals, 18));
  std::vector<char> buf(400);
  int n = std::snprintf(buf.data(), buf.size(), "%.*f", decimals, v);
  if (n < 0 || static_cast<size_t>(n) >= buf.size()) return FormatGeneralFloat(v);
  std::string s(buf.data(), static_cast<size_t>(n));
  if (s == "-0" || (s.size() > 2 && s.rfind("-0.", 0) == 0 && s.find_first_not_of("0.", 1) == std::string::npos))
    s.erase(0, 1);
  return s;
}

// Groups the integer digits of a plain decimal text by thousands.
std::string Group(const std::string& s) {
  size_t start = s[0] == '-' ? 1 : 0;
  size_t dot = s.find('.');
  size_t end = dot == std::string::npos ? s.size() : dot;
  std::string digits = s.substr(start, end - start);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return s.substr(0, start) + out + s.substr(end);
}

}  // namespace

std::string FormatText(const std::string& fmt, const std::vector<Value>& args) {
  std::string out;
  size_t argIndex = 0;
  size_t i = 0;
  while (i < fmt.size()) {
    char c = fmt[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    ++i;
    if (i < fmt.size() && fmt[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // %[index:][-][width][.prec]type
    auto number = [&](int& v) {
      if (i < fmt.size() && fmt[i] == '*') {
        if (argIndex >= args.size()) BadFormat(fmt);
        v = VarToInt32(args[argIndex++]);
        ++i;
        return true;
      }
      size_t b = i;
      v = 0;
      while (i < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[i]))) {
        v = v * 10 + (fmt[i] - '0');
        if (v > 1000) BadFormat(fmt);
        ++i;
      }
      return i > b;
    };
    int width = -1, prec = -1, idx;
    size_t save = i;
    if (number(idx) && i < fmt.size() && fmt[i] == ':') {
      argIndex = static_cast<size_t>(idx);
      ++i;
    } else {
      i = save;
    }
    bool left = false;
    if (i < fmt.size() && fmt[i] == '-') {
      left = true;
      ++i;
    }
    int w;
    if (number(w)) width = w;
    if (i < fmt.size() && fmt[i] == '.') {
      ++i;
      int p;
      if (!number(p)) p = 0;
      prec = p;
    }
    if (i >= fmt.size()) BadFormat(fmt);
    char type = static_cast<char>(std::tolower(static_cast<unsigned char>(fmt[i++])));
    if (argIndex >= args.size()) BadFormat(fmt);
    const Value& a = args[argIndex++];
    std::string piece;
    switch (type) {
      case 'd':
      case 'u': {
        if (!a.IsInteger() && !a.IsBoolean()) BadFormat(fmt);
        std::int64_t v = VarToInt64(a);
        std::string digits = std::to_string(v < 0 ? -(v + 1) + 1ULL : static_cast<unsigned long long>(v));
        if (v < 0) digits = std::to_string(static_cast<unsigned long long>(-(v + 1)) + 1ULL);
        if (prec > 0 && static_cast<int>(digits.size()) < prec) digits.insert(0, static_cast<size_t>(prec) - digits.size(), '0');
        piece = (v < 0 ? "-" : "") + digits;
        break;
      }
      case 'x': {
        if (!a.IsInteger()) BadFormat(fmt);
        char buf[32];
        std::int64_t v = a.GetInt64();
        if (a.Kind() == ValueKind::Int32)
          std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(static_cast<std::uint32_t>(a.GetInt32())));
        else
          std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(v));
        piece = buf;
        if (prec > 0 && static_cast<int>(piece.size()) < prec) piece.insert(0, static_cast<size_t>(prec) - piece.size(), '0');
        break;
      }
      case 's': {
        piece = VarToText(a);
        if (prec >= 0) piece = Utf8Sub(piece, 0, static_cast<size_t>(prec));
        break;
      }
      case 'f':
      case 'n':
      case 'm': {
        if (a.IsString() || a.IsEmptyOrNull()) BadFormat(fmt);
        piece = Fixed(VarToDouble(a), prec < 0 ? 2 : prec);
        if (type != 'f') piece = Group(piece);
        break;
      }
      case 'e': {
        if (a.IsString() || a.IsEmptyOrNull()) BadFormat(fmt);
        int p = prec < 0 ? 15 : std::max(1, std::min(prec, 18));
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*E", p - 1, VarToDouble(a));
        // Three exponent digits, as in "1.2345E+003".
        std::string s = buf;
        size_t e = s.find('E');
        if (e != std::string::npos && e + 2 < s.size()) {
          std::string exp = s.substr(e + 2);
          while (exp.size() < 3) exp.insert(0, "0");
          s = s.substr(0, e + 2) + exp;
        }
        piece = s;
        break;
      }
      case 'g': {
        if (a.IsString() || a.IsEmptyOrNull()) BadFormat(fmt);
        piece = FormatGeneralFloat(VarToDouble(a), prec < 0 ? 15 : std::max(1, std::min(prec, 18)));
        break;
      }
      default: BadFormat(fmt);
    }
    int len = static_cast<int>(Utf8Length(piece));
    if (width > len) {
      std::string pad(static_cast<size_t>(width - len), ' ');
      piece = left ? piece + pad : pad + piece;
    }
    out += piece;
  }
  return out;
}

std::string FormatFloatText(const std::string& fmt, double value) {
  // Sections: positive;negative;zero.
  std::vector<std::string> sections;
  {
    std::string cur;
    char quote = 0;
    for (char c : fmt) {
      if (quote) {
        if (c == quote) quote = 0;
        cur += c;
        continue;
      }
      if (c == '"' || c == '\'') quote = c;
      if (c == ';') {
        sections.push_back(cur);
        cur.clear();
        continue;
      }
      cur += c;
    }
    sections.push_back(cur);
  }
  if (value == 0 && sections.size() > 2 && !sections[2].empty()) return FormatFloatText(sections[2], 0.0);
  std::string sec = sections[0];
  bool negSection = false;
  if (value < 0 && sections.size() > 1 && !sections[1].empty()) {
    sec = sections[1];
    negSection = true;
  }
  if (!std::isfinite(value)) return FormatGeneralFloat(value);
  // Analyse the placeholder pattern.
  int intZeros = 0, fracZeros = 0, fracHashes = 0, expDigits = 0;
  bool seenDot = false, thousands = false, hasDigits = false, percent = false;
  char expChar = 0;
  bool expSign = false;
  {
    char quote = 0;
    for (size_t i = 0; i < sec.size(); ++i) {
      char c = sec[i];
      if (quote) {
        if (c == quote) quote = 0;
        continue;
      }
      if (c == '"' || c == '\'') {
        quote = c;
        continue;
      }
      if (expChar) {
        if (c == '0') ++expDigits;
        continue;
      }
      if (c == '0' || c == '#') {
        hasDigits = true;
        if (seenDot) ++(c == '0' ? fracZeros : fracHashes);
        else if (c == '0') ++intZeros;
      } else if (c == '.') {
        seenDot = true;
      } else if (c == ',') {
        thousands = true;
      } else if (c == '%') {
        percent = true;
      } else if ((c == 'E' || c == 'e') && i + 1 < sec.size() && (sec[i + 1] == '+' || sec[i + 1] == '-')) {
        expChar = c;
        expSign = sec[i + 1] == '+';
        ++i;
      }
    }
  }
  if (!hasDigits) {
    // A section of literals only.
    std::string out;
    char quote = 0;
    for (char c : sec) {
      if (quote) {
        if (c == quote) quote = 0;
        else out += c;
        continue;
      }
      if (c == '"' || c == '\'') quote = c;
      else out += c;
    }
    return out;
  }
  double v = std::fabs(value);
  if (percent) v *= 100;
  int decimals = fracZeros + fracHashes;
  std::string numText;
  int exponent = 0;
  if (expChar) {
    if (v != 0) {
      exponent = static_cast<int>(std::floor(std::log10(v))) - (std::max(intZeros, 1) - 1);
      v /= std::pow(10.0, exponent);
      std::string probe = Fixed(v, decimals);
      if (std::stod(probe) >= std::pow(10.0, std::max(intZeros, 1))) {
        ++exponent;
        v /= 10;
      }
    }
  }
  numText = Fixed(v, decimals);
  std::string intPart = numText.substr(0, numText.find('.'));
  std::string fracPart = numText.find('.') == std::string::npos ? "" : numText.substr(numText.find('.') + 1);
  // Optional fraction digits drop their trailing zeros.
  while (static_cast<int>(fracPart.size()) > fracZeros && !fracPart.empty() && fracPart.back() == '0') fracPart.pop_back();
  if (intPart == "0" && intZeros == 0) intPart.clear();
  while (static_cast<int>(intPart.size()) < intZeros) intPart.insert(0, "0");
  if (thousands && !intPart.empty()) intPart = Group(intPart);
  std::string number = intPart;
  if (!fracPart.empty()) number += "." + fracPart;
  if (expChar) {
    std::string e = std::to_string(std::abs(exponent));
    while (static_cast<int>(e.size()) < expDigits) e.insert(0, "0");
    number += std::string(1, expChar) + (exponent < 0 ? "-" : expSign ? "+" : "") + e;
  }
  // Put the number where the placeholders are, literals around it.
  std::string out;
  bool placed = false;
  char quote = 0;
  bool inExp = false;
  for (size_t i = 0; i < sec.size(); ++i) {
    char c = sec[i];
    if (quote) {
      if (c == quote) quote = 0;
      else out += c;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      continue;
    }
    bool placeholder = c == '0' || c == '#' || c == '.' || c == ',';
    if ((c == 'E' || c == 'e') && expChar && i + 1 < sec.size() && (sec[i + 1] == '+' || sec[i + 1] == '-')) {
      inExp = true;
      ++i;
      continue;
    }
    if (placeholder || (inExp && c == '0')) {
      if (!placed) {
        out += number;
        placed = true;
      }
      continue;
    }
    inExp = false;
    out += c;
  }
  bool allZero = number.find_first_not_of("0.,") == std::string::npos;
  if (value < 0 && !negSection && !allZero) out = "-" + out;
  return out;
}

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
    if (semi2 != std::string::npos && semi2 + 1 < rest.size()) blank = rest[semi2 + 1];
  }
  std::string out;
  size_t v = 0;
  size_t vlen = Utf8Length(value);
  auto next = [&]() -> std::string {
    if (v >= vlen) return std::string(1, blank);
    return Utf8Sub(value, v++, 1);
  };
  for (size_t i = 0; i < mask.size(); ++i) {
    char c = mask[i];
    switch (c) {
      case '!':
      case '>':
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
      case 'c': out += next(); break;
      default:
        out += c;
        if (saveLiterals && v < vlen && Utf8Sub(value, v, 1) == std::string(1, c)) ++v;
    }
  }
  return out;
}

}  // namespace qpx::script
