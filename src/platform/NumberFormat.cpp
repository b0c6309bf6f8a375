/*
 * Formats a double through a picture pattern. Sections splits the pattern at unquoted semicolons
 * and FormatFloatPicture picks the positive, negative or zero section; FormatSection first counts
 * placeholders and minimums, gets digits from std::to_chars in fixed or scientific form, trims and
 * pads them, then walks the section again emitting digits, separators, exponent and literals where
 * they stand.
 */
#include "platform/NumberFormat.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace qpx {
namespace {

constexpr char kDecimalSeparator = '.';
constexpr char kThousandSeparator = ',';
// More digits than a double holds only pads zeros; the cap keeps the buffers bounded.
constexpr int kMaxDecimals = 60;

[[noreturn]] void Fail(const std::string& why) { throw FormatPatternError("clFormatError", why); }

bool IsQuote(char c) { return c == '\'' || c == '"'; }

bool IsExponentAt(std::string_view s, std::size_t i) {
  return (s[i] == 'E' || s[i] == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-');
}

// Fixed notation with `decimals` digits after the point, without a sign.
std::string Fixed(double v, int decimals) {
  std::array<char, 400> buf{};
  // Formats the absolute value, leaving signs to the section logic; 400 chars fit the largest
  // double's 309 integer digits plus the 60-decimal cap.
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(v), std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) Fail("number too long");
  return std::string(buf.data(), r.ptr);
}

// `digits` significant digits and the decimal exponent of the first one.
void Scientific(double v, int digits, std::string& mantissa, int& exponent) {
  std::array<char, 256> buf{};
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(v), std::chars_format::scientific,
                         std::max(0, digits - 1));
  if (r.ec != std::errc()) Fail("number too long");
  std::string s(buf.data(), r.ptr);
  std::size_t e = s.find('e');
  mantissa.clear();
  for (std::size_t i = 0; i < e; ++i)
    if (s[i] != '.') mantissa += s[i];
  exponent = std::atoi(s.c_str() + e + 1);
}

// The sections of a picture, split at ';' outside quotes.
std::vector<std::string_view> Sections(std::string_view p) {
  std::vector<std::string_view> out;
  char quote = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    char c = p[i];
    // A quote only closes the kind that opened it, so ' inside "..." is literal, and semicolons
    // inside quotes do not split.
    if (quote) {
      if (c == quote) quote = 0;
    } else if (IsQuote(c)) {
      quote = c;
    } else if (c == ';') {
      out.push_back(p.substr(start, i - start));
      start = i + 1;
    }
  }
  if (quote) Fail("unclosed quote in the pattern");
  out.push_back(p.substr(start));
  return out;
}

std::string LiteralsOnly(std::string_view sec) {
  std::string out;
  char quote = 0;
  for (char c : sec) {
    if (quote) {
      if (c == quote) quote = 0;
      else out += c;
    } else if (IsQuote(c)) {
      quote = c;
    } else {
      out += c;
    }
  }
  return out;
}

std::string FormatSection(double v, std::string_view sec, bool withMinus) {
  // First pass: the shape of the pattern.
  int intPh = 0, fracPh = 0, firstIntZero = -1, lastFracZero = -1, expDigits = 0;
  bool point = false, grouping = false, sci = false;
  char quote = 0;
  // Counts placeholders on each side of the point; firstIntZero and lastFracZero are placeholder
  // indexes, and once the exponent is found the rest of the section is skipped.
  for (std::size_t i = 0; i < sec.size(); ++i) {
    char c = sec[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (IsQuote(c)) {
      quote = c;
    } else if (sci) {
      continue;
    } else if (c == '0' || c == '#') {
      if (!point) {
        if (c == '0' && firstIntZero < 0) firstIntZero = intPh;
        ++intPh;
      } else {
        if (c == '0') lastFracZero = fracPh;
        ++fracPh;
      }
    } else if (c == '.') {
      point = true;
    } else if (c == ',') {
      if (!point) grouping = true;
    } else if (IsExponentAt(sec, i)) {
      sci = true;
      for (std::size_t k = i + 2; k < sec.size() && sec[k] == '0'; ++k) ++expDigits;
      expDigits = std::min(expDigits, 4);
    }
  }
  if (intPh == 0 && fracPh == 0) return LiteralsOnly(sec);
  fracPh = std::min(fracPh, kMaxDecimals);
  lastFracZero = std::min(lastFracZero, kMaxDecimals - 1);
  // For "#,##0.00": intPh 4, firstIntZero 3, lastFracZero 1, so minInt 1 and minFrac 2.
  const int minInt = firstIntZero < 0 ? 0 : intPh - firstIntZero;
  const int minFrac = lastFracZero + 1;

  std::string intDigits, fracDigits;
  int exponent = 0;
  if (sci) {
    // The integer placeholders set how many digits lead: 00.0E+00 with 12345 asks for 3 digits,
    // 123 with exponent 4, split 12 and 3, exponent 4 - 1 = 3, giving 12.3E+03.
    const int lead = std::clamp(intPh, 1, kMaxDecimals);
    std::string m;
    int e10 = 0;
    if (v == 0) m.assign(static_cast<std::size_t>(lead + fracPh), '0');
    else Scientific(v, lead + fracPh, m, e10);
    intDigits = m.substr(0, static_cast<std::size_t>(lead));
    fracDigits = m.substr(static_cast<std::size_t>(lead));
    exponent = v == 0 ? 0 : e10 - (lead - 1);
  } else {
    std::string f = Fixed(v, fracPh);
    std::size_t dot = f.find('.');
    intDigits = f.substr(0, dot);
    if (dot != std::string::npos) fracDigits = f.substr(dot + 1);
    // A lone zero integer part is dropped so # shows nothing for 0.5; the padding below restores
    // it when the pattern has a 0 there.
    if (intDigits == "0") intDigits.clear();
  }
  // Trailing fraction zeros beyond the 0 placeholders go: 2.5 with 0.0## prints 2.5, with 0.00#
  // prints 2.50.
  while (static_cast<int>(fracDigits.size()) > minFrac && !fracDigits.empty() && fracDigits.back() == '0')
    fracDigits.pop_back();
  while (static_cast<int>(intDigits.size()) < minInt) intDigits.insert(intDigits.begin(), '0');
  const bool allZero = intDigits.find_first_not_of('0') == std::string::npos &&
                       fracDigits.find_first_not_of('0') == std::string::npos;

  std::string out;
  if (withMinus && v < 0 && !allZero) out += '-';
  // Second pass: emit, literals where they stand.
  const int L = static_cast<int>(intDigits.size());
  int intSeen = 0, fracSeen = 0;
  bool intDone = false;
  auto emitIntDigit = [&](int j) {
    out += intDigits[static_cast<std::size_t>(j)];
    const int left = L - 1 - j;
    // A separator follows each digit with a multiple of three digits still to its right, giving
    // 1,234,567.
    if (grouping && left > 0 && left % 3 == 0) out += kThousandSeparator;
  };
  auto flushInt = [&] {
    if (intDone) return;
    intDone = true;
    for (int j = 0; j < L; ++j) emitIntDigit(j);
  };
  quote = 0;
  bool afterPoint = false;
  for (std::size_t i = 0; i < sec.size(); ++i) {
    char c = sec[i];
    if (quote) {
      if (c == quote) quote = 0;
      else out += c;
      continue;
    }
    if (IsQuote(c)) {
      quote = c;
    } else if ((c == '0' || c == '#') && !afterPoint) {
      // The first placeholder takes every digit the pattern has no room for.
      int j = intSeen - (intPh - L);
      // Pattern #,##0 with 1234567 (L 7, intPh 4): the first placeholder emits digits 0 to 3, then
      // j runs 4, 5, 6; with 5 (L 1), j stays negative until the last placeholder.
      if (intSeen == 0 && L > intPh) {
        for (int k = 0; k <= L - intPh; ++k) emitIntDigit(k);
      } else if (j >= 0) {
        emitIntDigit(j);
      }
      ++intSeen;
      if (intSeen == intPh) intDone = true;
    } else if (c == '0' || c == '#') {
      if (fracSeen < static_cast<int>(fracDigits.size())) out += fracDigits[static_cast<std::size_t>(fracSeen)];
      ++fracSeen;
    } else if (c == '.' && !afterPoint) {
      flushInt();
      afterPoint = true;
      // The point is written only when fraction digits remain, so 3.0 in 0.## prints 3.
      if (!fracDigits.empty()) out += kDecimalSeparator;
    } else if (c == ',') {
      // grouping marker, placed by the digits
    } else if (sci && IsExponentAt(sec, i)) {
      flushInt();
      out += c;
      // A negative exponent always gets a minus; a plus appears only when the pattern wrote E+.
      if (exponent < 0) out += '-';
      else if (sec[i + 1] == '+') out += '+';
      std::string ed = std::to_string(std::abs(exponent));
      while (static_cast<int>(ed.size()) < expDigits) ed.insert(ed.begin(), '0');
      out += ed;
      // Skips the sign and exponent zeros already emitted; afterPoint then keeps later
      // placeholders out of the integer part.
      i += 1;
      while (i + 1 < sec.size() && sec[i + 1] == '0') ++i;
      afterPoint = true;
    } else {
      out += c;
    }
  }
  // flushInt sets intDone, so this runs only when no point or exponent emitted the integer digits.
  if (!intDone && intPh == 0) {
    // No integer placeholder at all: the digits still show, before any literal tail.
    std::string digits;
    for (int j = 0; j < L; ++j) digits += intDigits[static_cast<std::size_t>(j)];
    std::size_t at = (!out.empty() && out[0] == '-') ? 1 : 0;
    out.insert(at, digits);
  }
  return out;
}

}  // namespace

std::string FormatFloatPicture(double value, std::string_view pattern) {
  std::vector<std::string_view> secs = Sections(pattern);
  if (!std::isfinite(value)) Fail("not a finite number");
  // -0.0 compares equal to 0 and also takes the zero section; an empty negative or zero section
  // falls back to the first, which adds the minus.
  if (value == 0 && secs.size() >= 3 && !secs[2].empty()) return FormatSection(0, secs[2], false);
  if (value < 0 && secs.size() >= 2 && !secs[1].empty()) return FormatSection(value, secs[1], false);
  return FormatSection(value, secs[0], true);
}

}  // namespace qpx
