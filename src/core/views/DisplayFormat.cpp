#include "core/views/DisplayFormat.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/Utf8.h"

namespace qpx {

// ---- format items -----------------------------------------------------------------------------------

void TqpxFormat::Assign(const TqpxFormat& src) {
  decimalSeparator_ = src.decimalSeparator_;
  thousandSeparator_ = src.thousandSeparator_;
  formatStr_ = src.formatStr_;
  kind_ = src.kind_;
}

TqpxFormat& TqpxFormatCollection::Add() {
  items_.push_back(std::make_unique<TqpxFormat>());
  return *items_.back();
}

void TqpxFormatCollection::Assign(const TqpxFormatCollection& src) {
  if (&src == this) return;
  items_.clear();
  for (const auto& f : src.items_) Add().Assign(*f);
}

void ParseInlineFormat(std::string_view text, TqpxFormat& out) {
  out = TqpxFormat();
  out.SetKind(fkText);
  if (text.empty()) return;
  std::string s(text);
  switch (s[0]) {
    case 'N':
    case 'n': out.SetKind(fkNumeric); break;
    case 'D':
    case 'd':
    case 'T':
    case 't': out.SetKind(fkDateTime); break;
    case 'B':
    case 'b': out.SetKind(fkBoolean); break;
    default: break;
  }
  if (out.GetKind() == fkNumeric) {
    for (char& c : s)
      if (c == ',' || c == '-' || c == '.') {
        out.SetDecimalSeparator(std::string(1, c));
        c = '.';
      }
  }
  std::string pattern = s.substr(1);
  if (pattern.size() > 255) pattern.resize(255);
  out.SetFormatStr(pattern);
}

namespace {

[[noreturn]] void Fail(const std::string& why) { throw EFormatPatternError("clFormatError", why); }

std::size_t CharCount(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Fixed notation with `decimals` digits after the point, without a sign.
std::string Fixed(double v, int decimals) {
  std::array<char, 400> buf{};
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(v), std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) Fail("number too long");
  return std::string(buf.data(), r.ptr);
}

// `digits` significant digits and the decimal exponent of the first one.
void Scientific(double v, int digits, std::string& mantissa, int& exponent) {
  std::array<char, 128> buf{};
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

std::string Group(const std::string& intDigits, char sep) {
  std::string out;
  const std::size_t n = intDigits.size();
  for (std::size_t i = 0; i < n; ++i) {
    out += intDigits[i];
    const std::size_t left = n - 1 - i;
    if (left > 0 && left % 3 == 0) out += sep;
  }
  return out;
}

// ---- picture patterns ----------------------------------------------------------------------------

// The sections of a picture, split at ';' outside quotes.
std::vector<std::string_view> Sections(std::string_view p) {
  std::vector<std::string_view> out;
  char quote = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    char c = p[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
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

std::string FormatSection(double v, std::string_view sec, bool withMinus) {
  // First pass: the shape of the pattern.
  int intPh = 0, fracPh = 0, firstIntZero = -1, lastFracZero = -1, expDigits = 0;
  bool point = false, grouping = false, sci = false;
  char quote = 0;
  for (std::size_t i = 0; i < sec.size(); ++i) {
    char c = sec[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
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
    } else if ((c == 'E' || c == 'e') && i + 1 < sec.size() && (sec[i + 1] == '+' || sec[i + 1] == '-')) {
      sci = true;
      for (std::size_t k = i + 2; k < sec.size() && sec[k] == '0'; ++k) ++expDigits;
      expDigits = std::min(expDigits, 4);
    }
  }
  const int minInt = firstIntZero < 0 ? 0 : intPh - firstIntZero;
  const int minFrac = lastFracZero + 1;

  std::string intDigits, fracDigits;
  int exponent = 0;
  if (sci) {
    const int lead = std::max(1, intPh);
    std::string m;
    int e10 = 0;
    if (v == 0) {
      m.assign(static_cast<std::size_t>(lead + fracPh), '0');
    } else {
      Scientific(v, lead + fracPh, m, e10);
    }
    intDigits = m.substr(0, static_cast<std::size_t>(lead));
    fracDigits = m.substr(static_cast<std::size_t>(lead));
    exponent = v == 0 ? 0 : e10 - (lead - 1);
  } else {
    std::string f = Fixed(v, fracPh);
    std::size_t dot = f.find('.');
    intDigits = f.substr(0, dot);
    if (dot != std::string::npos) fracDigits = f.substr(dot + 1);
    if (intDigits == "0") intDigits.clear();
  }
  while (static_cast<int>(fracDigits.size()) > minFrac && !fracDigits.empty() && fracDigits.back() == '0')
    fracDigits.pop_back();
  while (static_cast<int>(intDigits.size()) < minInt) intDigits.insert(intDigits.begin(), '0');
  const bool allZero = intDigits.find_first_not_of('0') == std::string::npos &&
                       fracDigits.find_first_not_of('0') == std::string::npos;

  std::string out;
  if (withMinus && v < 0 && !allZero) out += '-';
  // Second pass: emit.
  const int L = static_cast<int>(intDigits.size());
  int intSeen = 0, fracSeen = 0;
  bool intDone = false;
  auto emitIntDigit = [&](int j) {
    out += intDigits[static_cast<std::size_t>(j)];
    const int left = L - 1 - j;
    if (grouping && left > 0 && left % 3 == 0) out += kPlatformThousandSeparator;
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
    if (c == '\'' || c == '"') {
      quote = c;
    } else if ((c == '0' || c == '#') && !afterPoint) {
      // The first placeholder takes every digit the pattern has no room for.
      int j = intSeen - (intPh - L);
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
      if (!fracDigits.empty()) out += kPlatformDecimalSeparator;
    } else if (c == ',') {
      // grouping marker, placed by the digits
    } else if ((c == 'E' || c == 'e') && sci && i + 1 < sec.size() && (sec[i + 1] == '+' || sec[i + 1] == '-')) {
      flushInt();
      out += c;
      if (exponent < 0) out += '-';
      else if (sec[i + 1] == '+') out += '+';
      std::string ed = std::to_string(std::abs(exponent));
      while (static_cast<int>(ed.size()) < expDigits) ed.insert(ed.begin(), '0');
      out += ed;
      i += 1;
      while (i + 1 < sec.size() && sec[i + 1] == '0') ++i;
      afterPoint = true;
    } else {
      out += c;
    }
  }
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
  if (!std::isfinite(value)) Fail("not a finite number");
  std::vector<std::string_view> secs = Sections(pattern);
  if (secs.size() > 3) Fail("more than three sections in the pattern");
  std::string_view sec = secs[0];
  bool withMinus = true;
  if (value < 0 && secs.size() >= 2 && !secs[1].empty()) {
    sec = secs[1];
    withMinus = false;
  }
  std::string out = FormatSection(value, sec, withMinus);
  if (secs.size() >= 3 && !secs[2].empty()) {
    // A value that shows as zero takes the zero section.
    const std::string probe = FormatSection(value, sec, false);
    bool nonzero = false;
    for (char c : probe)
      if (c >= '1' && c <= '9') nonzero = true;
    if (value == 0 || !nonzero) out = FormatSection(0, secs[2], false);
  }
  return out;
}

// ---- printf-like patterns ----------------------------------------------------------------------------

std::string FormatPrintf(std::string_view p, const Value& value) {
  constexpr int kMaxWidth = 1024, kMaxPrecision = 100;
  std::string out;
  bool used = false;
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i] != '%') {
      out += p[i];
      continue;
    }
    if (++i >= p.size()) Fail("pattern ends inside a conversion");
    if (p[i] == '%') {
      out += '%';
      continue;
    }
    auto number = [&](int limit) {
      int n = 0;
      bool any = false;
      while (i < p.size() && p[i] >= '0' && p[i] <= '9') {
        n = n * 10 + (p[i] - '0');
        if (n > limit) Fail("width or precision too large");
        ++i;
        any = true;
      }
      return any ? n : -1;
    };
    int first = number(kMaxWidth);
    if (i < p.size() && p[i] == ':') {
      if (first != 0) Fail("argument index out of range");
      ++i;
      first = -1;
    }
    bool left = false;
    if (first < 0 && i < p.size() && p[i] == '-') {
      left = true;
      ++i;
    }
    int width = first >= 0 ? first : number(kMaxWidth);
    if (i < p.size() && p[i] == '*') Fail("'*' is not supported");
    int precision = -1;
    if (i < p.size() && p[i] == '.') {
      ++i;
      if (i < p.size() && p[i] == '*') Fail("'*' is not supported");
      precision = number(kMaxPrecision);
      if (precision < 0) precision = 0;
    }
    if (i >= p.size()) Fail("pattern ends inside a conversion");
    if (used) Fail("more conversions than values");
    used = true;
    const char type = static_cast<char>(p[i] | 0x20);
    std::string text;
    switch (type) {
      case 'd':
      case 'u':
      case 'x': {
        const std::int64_t n = value.ToInt64();
        std::string digits;
        bool negative = false;
        if (type == 'd') {
          negative = n < 0;
          digits = std::to_string(negative ? -(n + 1) + std::uint64_t{1} : static_cast<std::uint64_t>(n));
        } else {
          // Negative numbers show as their 32-bit (or 64-bit) two's complement.
          const std::uint64_t u = (n < 0 && n >= INT32_MIN) ? static_cast<std::uint32_t>(n) : static_cast<std::uint64_t>(n);
          if (type == 'u') {
            digits = std::to_string(u);
          } else {
            std::array<char, 32> buf{};
            auto r = std::to_chars(buf.data(), buf.data() + buf.size(), u, 16);
            digits.assign(buf.data(), r.ptr);
            for (char& c : digits)
              if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
          }
        }
        while (precision > 0 && static_cast<int>(digits.size()) < precision) digits.insert(digits.begin(), '0');
        text = (negative ? "-" : "") + digits;
        break;
      }
      case 'e':
      case 'f':
      case 'g':
      case 'n':
      case 'm': {
        // The conversion decides: "%.2f units" shows the real even though its text holds a 'u'.
        const double v = value.ToDouble();
        if (!std::isfinite(v)) Fail("not a finite number");
        const bool negative = std::signbit(v) && v != 0;
        if (type == 'f' || type == 'n' || type == 'm') {
          std::string f = Fixed(v, precision < 0 ? 2 : std::min(precision, 18));
          if (type != 'f') {
            std::size_t dot = f.find('.');
            f = Group(f.substr(0, dot), kPlatformThousandSeparator) + (dot == std::string::npos ? "" : f.substr(dot));
          }
          const bool zero = f.find_first_not_of("0.,") == std::string::npos;
          text = (negative && !zero ? "-" : "") + f;
        } else if (type == 'e') {
          std::string m;
          int e10 = 0;
          const int digits = precision < 0 ? 15 : std::clamp(precision, 1, 18);
          if (v == 0) m.assign(static_cast<std::size_t>(digits), '0');
          else Scientific(v, digits, m, e10);
          std::string ed = std::to_string(std::abs(e10));
          while (ed.size() < 3) ed.insert(ed.begin(), '0');
          text = (negative ? "-" : "") + m.substr(0, 1) + (m.size() > 1 ? "." + m.substr(1) : "") + "E" +
                 (e10 < 0 ? "-" : "+") + ed;
        } else {
          text = FormatGeneralFloat(v, precision < 0 ? 15 : std::clamp(precision, 1, 18));
        }
        break;
      }
      default: Fail(std::string("conversion '%") + p[i] + "' does not fit a number");
    }
    if (width > 0 && static_cast<int>(CharCount(text)) < width) {
      const std::string pad(static_cast<std::size_t>(width) - CharCount(text), ' ');
      text = left ? text + pad : pad + text;
    }
    out += text;
  }
  return out;
}

// ---- date-time patterns ------------------------------------------------------------------------------

namespace {

constexpr const char* kShortDateFormat = "yyyy-mm-dd";
constexpr const char* kLongDateFormat = "dddd, mmmm d, yyyy";
constexpr const char* kShortTimeFormat = "hh:nn";
constexpr const char* kLongTimeFormat = "hh:nn:ss";
constexpr char kDateSeparator = '/';
constexpr char kTimeSeparator = ':';
constexpr const char* kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kLongDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kLongMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};

struct Parts {
  int year, month, day, dow, hour, minute, second, ms;
  bool hasTime;
};

Parts Decode(DateTime t) {
  // Years 1 to 9999 only.
  if (!std::isfinite(t.days) || t.days < -693593.0 || t.days >= 2958466.0) Fail("date out of range");
  const double whole = std::trunc(t.days);
  long long msTotal = std::llround(std::fabs(t.days - whole) * 86400000.0);
  if (msTotal >= 86400000) msTotal = 86399999;
  Parts p{};
  // Days from 1899-12-30 to a civil date (proleptic Gregorian).
  const long long z = static_cast<long long>(whole) + 693899;  // days since 0000-03-01
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  p.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  p.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  p.year = static_cast<int>(yoe + era * 400 + (p.month <= 2 ? 1 : 0));
  const long long serial = static_cast<long long>(whole);
  p.dow = static_cast<int>(((serial % 7) + 7 + 6) % 7);  // 1899-12-30 was a Saturday
  p.hour = static_cast<int>(msTotal / 3600000);
  p.minute = static_cast<int>(msTotal / 60000 % 60);
  p.second = static_cast<int>(msTotal / 1000 % 60);
  p.ms = static_cast<int>(msTotal % 1000);
  p.hasTime = msTotal != 0;
  return p;
}

std::string Pad(int v, int width) {
  std::string s = std::to_string(v);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
  return s;
}

bool StartsWithNoCase(std::string_view s, std::size_t at, std::string_view what) {
  if (at + what.size() > s.size()) return false;
  for (std::size_t i = 0; i < what.size(); ++i) {
    char a = s[at + i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != what[i]) return false;
  }
  return true;
}

void AppendDate(std::string& out, std::string_view p, const Parts& d, int depth) {
  if (depth > 2) return;
  // A 12-hour clock when the pattern asks for a morning/afternoon marker anywhere.
  bool twelve = false;
  for (std::size_t i = 0; i < p.size(); ++i)
    if (StartsWithNoCase(p, i, "am/pm") || StartsWithNoCase(p, i, "a/p") || StartsWithNoCase(p, i, "ampm"))
      twelve = true;
  bool lastWasHour = false;
  std::size_t i = 0;
  while (i < p.size()) {
    const char raw = p[i];
    const char c = (raw >= 'A' && raw <= 'Z') ? static_cast<char>(raw - 'A' + 'a') : raw;
    std::size_t run = 1;
    while (i + run < p.size() && (p[i + run] | 0x20) == c && c >= 'a' && c <= 'z') ++run;
    bool hour = false;
    if (raw == '"' || raw == '\'') {
      std::size_t end = p.find(raw, i + 1);
      if (end == std::string_view::npos) Fail("unclosed quote in the pattern");
      out.append(p.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    if (StartsWithNoCase(p, i, "am/pm")) {
      out += d.hour < 12 ? (raw == 'A' ? "AM" : "am") : (raw == 'A' ? "PM" : "pm");
      i += 5;
      continue;
    }
    if (StartsWithNoCase(p, i, "a/p")) {
      out += d.hour < 12 ? (raw == 'A' ? "A" : "a") : (raw == 'A' ? "P" : "p");
      i += 3;
      continue;
    }
    if (StartsWithNoCase(p, i, "ampm")) {
      out += d.hour < 12 ? "AM" : "PM";
      i += 4;
      continue;
    }
    switch (c) {
      case 'c':
        AppendDate(out, kShortDateFormat, d, depth + 1);
        if (d.hasTime) {
          out += ' ';
          AppendDate(out, kLongTimeFormat, d, depth + 1);
        }
        run = 1;
        break;
      case 'd':
        if (run == 1) out += std::to_string(d.day);
        else if (run == 2) out += Pad(d.day, 2);
        else if (run == 3) out += kShortDays[d.dow];
        else if (run == 4) out += kLongDays[d.dow];
        else if (run == 5) AppendDate(out, kShortDateFormat, d, depth + 1);
        else {
          AppendDate(out, kLongDateFormat, d, depth + 1);
          run = 6;
        }
        break;
      case 'm':
        if (lastWasHour && run <= 2) {
          out += run == 1 ? std::to_string(d.minute) : Pad(d.minute, 2);
        } else if (run == 1) {
          out += std::to_string(d.month);
        } else if (run == 2) {
          out += Pad(d.month, 2);
        } else if (run == 3) {
          out += kShortMonths[d.month - 1];
        } else {
          out += kLongMonths[d.month - 1];
          run = 4;
        }
        break;
      case 'y':
        if (run <= 2) out += Pad(d.year % 100, 2);
        else out += Pad(d.year, 4);
        break;
      case 'h': {
        int h = d.hour;
        if (twelve) {
          h %= 12;
          if (h == 0) h = 12;
        }
        out += run == 1 ? std::to_string(h) : Pad(h, 2);
        run = std::min<std::size_t>(run, 2);
        hour = true;
        break;
      }
      case 'n':
        out += run == 1 ? std::to_string(d.minute) : Pad(d.minute, 2);
        run = std::min<std::size_t>(run, 2);
        break;
      case 's':
        out += run == 1 ? std::to_string(d.second) : Pad(d.second, 2);
        run = std::min<std::size_t>(run, 2);
        break;
      case 'z':
        out += run < 3 ? std::to_string(d.ms) : Pad(d.ms, 3);
        run = std::min<std::size_t>(run, 3);
        break;
      case 't':
        AppendDate(out, run == 1 ? kShortTimeFormat : kLongTimeFormat, d, depth + 1);
        run = std::min<std::size_t>(run, 2);
        break;
      case '/':
        out += kDateSeparator;
        break;
      case ':':
        out += kTimeSeparator;
        break;
      default: out.append(p.substr(i, run)); break;
    }
    // 'm' right after an hour (separators between allowed) means minutes.
    if (hour) lastWasHour = true;
    else if (c >= 'a' && c <= 'z') lastWasHour = false;
    i += run;
  }
}

}  // namespace

std::string FormatDateTimePattern(std::string_view pattern, DateTime value) {
  const Parts d = Decode(value);
  std::string out;
  AppendDate(out, pattern.empty() ? std::string_view("c") : pattern, d, 0);
  return out;
}

// ---- values -------------------------------------------------------------------------------------------

std::string PlainValueText(const Value& value) {
  try {
    return value.ToString();
  } catch (const std::exception&) {
    return {};
  }
}

namespace {

bool IsOneChar(const std::string& s) { return !s.empty() && CharCount(s) == 1; }

std::string ApplySeparators(std::string text, const TqpxFormat& f) {
  std::size_t decimalAt = std::string::npos;
  const bool ownDecimal = IsOneChar(f.GetDecimalSeparator()) && f.GetDecimalSeparator() != std::string(1, kPlatformDecimalSeparator);
  const bool ownThousand =
      IsOneChar(f.GetThousandSeparator()) && f.GetThousandSeparator() != std::string(1, kPlatformThousandSeparator);
  if (ownDecimal) decimalAt = text.rfind(kPlatformDecimalSeparator);
  if (ownThousand) {
    std::string out;
    std::size_t newDecimalAt = std::string::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (i == decimalAt) newDecimalAt = out.size();
      if (text[i] == kPlatformThousandSeparator && i != decimalAt) out += f.GetThousandSeparator();
      else out += text[i];
    }
    text = std::move(out);
    decimalAt = newDecimalAt;
  }
  if (ownDecimal && decimalAt != std::string::npos) text.replace(decimalAt, 1, f.GetDecimalSeparator());
  return text;
}

bool IsTrue(const Value& v) {
  if (v.IsBoolean()) return v.GetBoolean();
  try {
    return v.ToBoolean();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

std::string FormatValue(const Value& value, const TqpxFormat& f) {
  if (value.IsNull()) return {};
  try {
    const std::string& pattern = f.GetFormatStr();
    switch (f.GetKind()) {
      case fkText: return value.ToString();
      case fkNumeric: {
        if (pattern.empty()) return PlainValueText(value);
        std::string text;
        if (pattern.find('#') != std::string::npos || pattern[0] == '0') {
          text = FormatFloatPicture(value.ToDouble(), pattern);
        } else {
          // Integer conversions (d, u, x) round the value; real ones take it as it is.
          text = FormatPrintf(pattern, value);
        }
        return ApplySeparators(std::move(text), f);
      }
      case fkDateTime: return FormatDateTimePattern(pattern, value.ToDateTime());
      case fkBoolean: {
        const std::size_t comma = pattern.find(',');
        if (comma == std::string::npos) return IsTrue(value) ? std::string() : pattern;
        return IsTrue(value) ? pattern.substr(0, comma) : pattern.substr(comma + 1);
      }
    }
  } catch (const std::exception&) {
    // A pattern that does not fit shows the value as it is.
  }
  return PlainValueText(value);
}

}  // namespace qpx
