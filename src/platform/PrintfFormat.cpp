/*
 * Expands a printf-like pattern into text without handing it to the C library. FormatPrintfPattern
 * scans the pattern once and copies literal bytes. At each % it parses an optional index, a '-'
 * flag, width, precision and type, takes the value from PrintfArguments, converts it with
 * IntegerText, RealText or FirstChars and pads it to the width. One running argument index is
 * shared by the conversions and by '*', so an explicit index moves where later conversions read.
 * Every problem ends in Fail as a FormatPatternError.
 */
#include "platform/PrintfFormat.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "platform/NumberFormat.h"

namespace qpx {
namespace {

// Upper bound for widths, precisions, indexes and '*' values.
constexpr int kLimit = 1024;
// The most decimals, or significant digits, a real conversion will produce.
constexpr int kMaxDecimals = 18;

[[noreturn]] void Fail(const std::string& why) { throw FormatPatternError("clFormatError", why); }

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): "é" is two bytes but one
// character.
std::size_t CharCount(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The first `count` characters of UTF-8 text.
std::string FirstChars(const std::string& s, std::size_t count) {
  // Cuts at the byte where character number count+1 begins. A count of 0 gives an empty string,
  // and text with count characters or fewer comes back whole.
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (n == count) return s.substr(0, i);
      ++n;
    }
  }
  return s;
}

// Fixed notation without a sign.
std::string Fixed(double v, int decimals) {
  // The sign is left to the caller, so the absolute value is formatted.
  std::array<char, 400> buf{};
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(v), std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) Fail("number too long");
  return std::string(buf.data(), r.ptr);
}

// Puts a comma wherever the digits still to come are a positive multiple of three: "1234567" gives
// "1,234,567", and "123" stays unchanged.
std::string Group(const std::string& intDigits) {
  std::string out;
  const std::size_t n = intDigits.size();
  for (std::size_t i = 0; i < n; ++i) {
    out += intDigits[i];
    const std::size_t left = n - 1 - i;
    if (left > 0 && left % 3 == 0) out += ',';
  }
  return out;
}

std::string IntegerText(char type, std::int64_t n, bool narrow, int precision) {
  std::string digits;
  bool negative = false;
  if (type == 'd') {
    negative = n < 0;
    // The magnitude of a negative value is computed as -(n+1)+1 in unsigned arithmetic, so
    // INT64_MIN gives 9223372036854775808 without signed overflow.
    digits = std::to_string(negative ? static_cast<std::uint64_t>(-(n + 1)) + 1 : static_cast<std::uint64_t>(n));
  } else {
    // u and x show a negative value as two's complement. With narrow set, -1 gives 4294967295 or
    // FFFFFFFF; without it, 18446744073709551615 or FFFFFFFFFFFFFFFF.
    const std::uint64_t u =
        (n < 0 && narrow) ? static_cast<std::uint32_t>(static_cast<std::int32_t>(n)) : static_cast<std::uint64_t>(n);
    if (type == 'u') {
      digits = std::to_string(u);
    } else {
      std::array<char, 32> buf{};
      auto r = std::to_chars(buf.data(), buf.data() + buf.size(), u, 16);
      digits.assign(buf.data(), r.ptr);
      // Hex digits are upper case.
      for (char& c : digits)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
  }
  // Zeros go after the sign: -5 with precision 3 gives "-005". Precision 0 adds none.
  if (precision > 0 && static_cast<int>(digits.size()) < precision)
    digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');
  return (negative ? "-" : "") + digits;
}

std::string RealText(char type, double v, int precision, const PrintfArguments& args) {
  // Infinity and NaN bypass every type and use the general form with 15 digits.
  if (!std::isfinite(v)) return args.General(v, 15);
  // Negative zero does not count as negative.
  const bool negative = std::signbit(v) && v != 0;
  if (type == 'f' || type == 'n' || type == 'm') {
    // Decimals default to 2 and are capped at kMaxDecimals.
    std::string f = Fixed(v, precision < 0 ? 2 : std::min(precision, kMaxDecimals));
    if (type != 'f') {
      std::size_t dot = f.find('.');
      f = Group(f.substr(0, dot)) + (dot == std::string::npos ? "" : f.substr(dot));
    }
    // A value that rounds to zero shows no sign.
    const bool zero = f.find_first_not_of("0.,") == std::string::npos;
    return (negative && !zero ? "-" : "") + f;
  }
  // For e and g the precision counts significant digits, clamped to 1..18, so ".0", which arrives
  // as 0, becomes 1.
  const int digits = precision < 0 ? 15 : std::clamp(precision, 1, kMaxDecimals);
  if (type == 'g') return args.General(v, digits);
  // Scientific: "1.2345E+003", always three exponent digits.
  std::string m;
  int e10 = 0;
  if (v == 0) {
    // Zero gives digits zeros and exponent 0, e.g. precision 3 gives "0.00E+000".
    m.assign(static_cast<std::size_t>(digits), '0');
  } else {
    std::array<char, 128> buf{};
    // Asking for digits-1 decimals yields digits significant digits. For -12345 with precision 5
    // this gives "1.2345e+04", stripped to mantissa "12345" and exponent 4, then rebuilt as
    // "-1.2345E+004".
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(v), std::chars_format::scientific, digits - 1);
    if (r.ec != std::errc()) Fail("number too long");
    std::string s(buf.data(), r.ptr);
    std::size_t e = s.find('e');
    for (std::size_t i = 0; i < e; ++i)
      if (s[i] != '.') m += s[i];
    e10 = std::atoi(s.c_str() + e + 1);
  }
  std::string ed = std::to_string(std::abs(e10));
  while (ed.size() < 3) ed.insert(ed.begin(), '0');
  return (negative ? "-" : "") + m.substr(0, 1) + (m.size() > 1 ? "." + m.substr(1) : "") + "E" +
         (e10 < 0 ? "-" : "+") + ed;
}

}  // namespace

std::string FormatPrintfPattern(std::string_view p, const PrintfArguments& args) {
  std::string out;
  std::size_t argIndex = 0;
  std::size_t i = 0;
  // Returns the shared index and advances it; asking past Count() fails.
  auto nextArg = [&]() {
    if (argIndex >= args.Count()) Fail("more conversions than values");
    return argIndex++;
  };
  // A number in the pattern, or "*" for the next value; -1 when there is neither.
  auto number = [&]() {
    if (i < p.size() && p[i] == '*') {
      ++i;
      bool narrow = false;
      // A '*' value above kLimit fails, and any negative value becomes -1, the same as giving no
      // number.
      const std::int64_t v = args.Integer(nextArg(), narrow);
      if (v > kLimit) Fail("width or precision too large");
      return static_cast<int>(std::max<std::int64_t>(v, -1));
    }
    int n = 0;
    bool any = false;
    while (i < p.size() && p[i] >= '0' && p[i] <= '9') {
      n = n * 10 + (p[i] - '0');
      // The limit is checked after each digit, so a long digit run cannot overflow n.
      if (n > kLimit) Fail("width, precision or index too large");
      ++i;
      any = true;
    }
    return any ? n : -1;
  };
  while (i < p.size()) {
    if (p[i] != '%') {
      out += p[i++];
      continue;
    }
    // A lone '%' at the end of the pattern is an error.
    if (++i >= p.size()) Fail("pattern ends inside a conversion");
    if (p[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    const std::size_t start = i;
    // Leading digits count as an index only when a ':' follows; otherwise i goes back to start and
    // they are read again as the width. Indexes start at 0, so "%1:s" reads the second value and
    // later conversions continue after it.
    if (p[i] >= '0' && p[i] <= '9') {
      const int index = number();
      if (i < p.size() && p[i] == ':') {
        argIndex = static_cast<std::size_t>(index);
        ++i;
      } else {
        i = start;
      }
    }
    bool left = false;
    if (i < p.size() && p[i] == '-') {
      left = true;
      ++i;
    }
    const int width = number();
    int precision = -1;
    if (i < p.size() && p[i] == '.') {
      ++i;
      // A '.' with no digits means precision 0.
      precision = std::max(number(), 0);
    }
    if (i >= p.size()) Fail("pattern ends inside a conversion");
    const char raw = p[i++];
    // Type letters match in either case, but an error message shows the letter as written.
    const char type = (raw >= 'A' && raw <= 'Z') ? static_cast<char>(raw - 'A' + 'a') : raw;
    std::string text;
    switch (type) {
      case 'd':
      case 'u':
      case 'x': {
        bool narrow = false;
        const std::int64_t n = args.Integer(nextArg(), narrow);
        text = IntegerText(type, n, narrow, precision);
        break;
      }
      case 'e':
      case 'f':
      case 'g':
      case 'n':
      case 'm': text = RealText(type, args.Real(nextArg()), precision, args); break;
      case 's':
        text = args.Text(nextArg());
        if (precision >= 0) text = FirstChars(text, static_cast<std::size_t>(precision));
        break;
      default: Fail(std::string("unknown conversion '%") + raw + "'");
    }
    const std::size_t len = CharCount(text);
    // Padding is spaces only and counts characters. A leading 0 is just part of the width, so
    // "%05d" pads 42 to "   42".
    if (width > 0 && static_cast<std::size_t>(width) > len) {
      const std::string pad(static_cast<std::size_t>(width) - len, ' ');
      text = left ? text + pad : pad + text;
    }
    out += text;
  }
  return out;
}

}  // namespace qpx
