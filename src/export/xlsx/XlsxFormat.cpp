/*
 * Helpers that turn report values into spreadsheet forms: zero-based grid positions become
 * letter-and-number cell references, report format strings become number format codes, displayed
 * text is parsed back into numbers and date serials, and colours become ARGB text or palette
 * indexes. Most functions are stateless. XlsxPalette and XlsxUniqueList keep entries across calls
 * and hand out indexes in order of first insertion, so an index stays valid for as long as the
 * object lives.
 */
#include "export/xlsx/XlsxFormat.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/CivilDate.h"

namespace qpx {

// Bijective base 26 with no zero digit. For column 27, c is 28, giving 'B' and then 'A', so "AB".
// Column 25 gives "Z". A negative column gives an empty string.
std::string XlsxColumnName(int column) {
  std::string s;
  for (int c = column + 1; c > 0; c = (c - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
  return s;
}

// Both arguments are zero-based, so (0, 0) gives "A1".
std::string XlsxCellRef(int column, int row) { return XlsxColumnName(column) + std::to_string(row + 1); }

// Known date patterns map to codes with escaped separators and a ";@" text section. Unknown date
// patterns fall back to day.month.year. Non-date, non-numeric kinds and empty formats give an
// empty code.
std::string XlsxNumberFormatCode(TqpxFormatKind kind, const std::string& f) {
  if (kind == fkDateTime) {
    if (f == "dd.mm.yyyy") return "dd\\.mm\\.yyyy;@";
    if (f == "mm.dd.yyyy") return "mm\\.dd\\.yyyy;@";
    if (f == "yyyy.mm.dd") return "yyyy\\.mm\\.dd;@";
    if (f == "dd/mm/yyyy" || f == "dd-mm-yyyy") return "dd/mm/yyyy;@";
    if (f == "mm/dd/yyyy" || f == "mm-dd-yyyy") return "mm/dd/yyyy;@";
    if (f == "yyyy-mm-dd" || f == "yyyy/mm/dd") return "yyyy\\-mm\\-dd;@";
    return "dd\\.mm\\.yyyy;@";
  }
  if (kind != fkNumeric) return {};
  if (f.empty()) return {};
  std::string decimals;
  // The decimal count is read from between the dot and the last character and capped at 30 zeros.
  // "%.2f" gives digits "2" and decimals ".00". Unparsable digits leave n at 0, so no decimals are
  // added.
  if (const auto dot = f.find('.'); dot != std::string::npos && f.size() >= 2 && dot + 1 < f.size() - 1) {
    int n = 0;
    const std::string digits = f.substr(dot + 1, f.size() - 1 - (dot + 1));
    std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (n > 0) decimals = "." + std::string(static_cast<std::size_t>(std::min(n, 30)), '0');
  }
  // Without '%', exponent formats pass through unchanged. Picture formats keep only their picture
  // characters. Anything else gets a grouped two-decimal code.
  if (f.find('%') == std::string::npos) {
    if (f.find_first_of("Ee") != std::string::npos) return f;
    if (f.find_first_of("#0") != std::string::npos) {
      std::string code;
      for (char c : f)
        if (c == ' ' || c == '#' || c == ',' || c == '-' || c == '.' || c == '0' || c == ';') code += c;
      return code;
    }
    return "#,##0.00";
  }
  // The final conversion letter picks the code. "%.2n" gives "#,##0.00", while "%g" without
  // decimals gives no code.
  switch (f.back()) {
    case 'f': return "0" + decimals;
    case 'g': return decimals.empty() ? std::string() : "0" + decimals;
    case 'm': return "#,##0.00";
    case 'n': return "#,##0" + decimals;
    default: return {};
  }
}

// Trims spaces and the 0xA0 byte. Parentheses or a trailing minus make the value negative. "(1
// 234,5)" with separators " " and "," becomes "1234,5", then "1234.5", and returns -1234.5.
std::optional<double> XlsxParseNumber(const std::string& text, const std::string& thousandSep,
                                      const std::string& decimalSep) {
  std::string t = text;
  auto trim = [](std::string& s) {
    const auto a = s.find_first_not_of(" \t\r\n\xA0");
    if (a == std::string::npos) return s.clear();
    s = s.substr(a, s.find_last_not_of(" \t\r\n\xA0") - a + 1);
  };
  trim(t);
  bool negative = false;
  if (t.size() >= 2 && t.front() == '(' && t.back() == ')') {
    negative = true;
    t = t.substr(1, t.size() - 2);
    trim(t);
  } else if (!t.empty() && t.back() == '-') {
    negative = true;
    t.pop_back();
    trim(t);
  }
  auto removeAll = [&](const std::string& sep) {
    if (sep.empty()) return;
    for (std::size_t p; (p = t.find(sep)) != std::string::npos;) t.erase(p, sep.size());
  };
  // A decimal point that is also the thousand separator would be lost.
  if (thousandSep != decimalSep) removeAll(thousandSep.empty() ? std::string(",") : thousandSep);
  // Decimal separators other than "." and "," become "."; a comma is turned into a point in the
  // loop below.
  if (!decimalSep.empty() && decimalSep != "." && decimalSep != ",")
    for (std::size_t p; (p = t.find(decimalSep)) != std::string::npos;) t.replace(p, decimalSep.size(), ".");
  std::string clean;
  for (char c : t) {
    if (c == ',') c = '.';
    if ((c >= '0' && c <= '9') || c == 'E' || c == 'e' || c == '-' || c == '.') clean += c;
  }
  if (clean.empty()) return std::nullopt;
  // A text with letters besides an exponent, or with words, is no number.
  for (char c : t)
    if (std::isalpha(static_cast<unsigned char>(c)) && c != 'E' && c != 'e') return std::nullopt;
  double v = 0;
  const auto [ptr, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), v);
  // The whole cleaned text must be consumed, so "1.2.3" stops after "1.2" and is rejected.
  if (ec != std::errc() || ptr != clean.data() + clean.size() || !std::isfinite(v)) return std::nullopt;
  return negative ? -v : v;
}

// Returns a day serial counted from kDateTimeEpochDay. Only the part of the pattern before its
// first space sets the order: "mm/dd/yyyy" gives "mdy".
std::optional<long long> XlsxParseDate(const std::string& text, const std::string& formatStr) {
  auto norm = [](std::string s) {
    for (char& c : s)
      if (c == '/' || c == '-' || c == '\\') c = '.';
    return s;
  };
  // The order of day, month and year in the pattern (day first when it names none).
  std::string order;
  for (char c : norm(formatStr)) {
    const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if ((l == 'd' || l == 'm' || l == 'y') && order.find(l) == std::string::npos) order += l;
    if (c == ' ') break;
  }
  if (order.size() != 3) order = "dmy";
  const std::string t = norm(text);
  long long part[3] = {0, 0, 0};
  std::size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  for (int k = 0; k < 3; ++k) {
    const std::size_t from = i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])) && i - from < 9) ++i;
    if (i == from) return std::nullopt;
    std::from_chars(t.data() + from, t.data() + i, part[k]);
    if (k < 2) {
      if (i >= t.size() || t[i] != '.') return std::nullopt;
      ++i;
    }
  }
  // What follows must be a time or nothing.
  while (i < t.size() && t[i] == ' ') ++i;
  // A trailing time may hold digits, colons, spaces and dots; it is checked but not used.
  for (; i < t.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(t[i])) && t[i] != ':' && t[i] != ' ' && t[i] != '.') return std::nullopt;
  long long d = 0, m = 0, y = 0;
  for (int k = 0; k < 3; ++k) (order[k] == 'd' ? d : order[k] == 'm' ? m : y) = part[k];
  // Years below 100 are windowed. With order "mdy", "03/04/25" gives 4 March 2025, and 75 gives
  // 1975.
  if (y < 100) y += y < 50 ? 2000 : 1900;
  if (m < 1 || m > 12 || d < 1 || y > 9999) return std::nullopt;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) return std::nullopt;
  const long long serial = DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) - kDateTimeEpochDay;
  // Before March 1900 the spreadsheet's serials count a 29 February that never was.
  if (serial < 61) return std::nullopt;
  return serial;
}

// std::to_chars writes the shortest text that reads back to the same double, so 0.1 gives "0.1".
std::string XlsxNumberText(double v) {
  char buf[64];
  const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
  if (ec != std::errc()) return "0";
  return std::string(buf, ptr);
}

// Alpha is always FF, and transparent is written as white. Pure red gives "FFFF0000".
std::string XlsxArgb(Color c) {
  const Color r = IsTransparent(c) ? clWhite : ResolveColor(c);
  char buf[16];
  std::snprintf(buf, sizeof buf, "FF%02X%02X%02X", ColorRed(r), ColorGreen(r), ColorBlue(r));
  return buf;
}

// Angles from 1 to 90 are kept. Angles from 270 to 359 map to 180 down to 91, so 315 gives 135.
// All others give 0.
int XlsxTextRotation(int degrees) {
  const int r = ((degrees % 360) + 360) % 360;
  if (r == 0) return 0;
  if (r <= 90) return r;
  if (r < 270) return 0;
  return 450 - r;
}

// Eight fixed colours are stored as 0xRRGGBB.
XlsxPalette::XlsxPalette() : rgb_{0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00} {}

// A known colour returns its index and a new one is appended. Once 56 entries exist, new colours
// get -1.
int XlsxPalette::IndexOf(Color c) {
  const Color r = IsTransparent(c) ? clWhite : ResolveColor(c);
  const std::uint32_t rgb = static_cast<std::uint32_t>(ColorRed(r)) << 16 | ColorGreen(r) << 8 | ColorBlue(r);
  for (std::size_t i = 0; i < rgb_.size(); ++i)
    if (rgb_[i] == rgb) return static_cast<int>(i);
  if (rgb_.size() >= 56) return -1;
  rgb_.push_back(rgb);
  return static_cast<int>(rgb_.size()) - 1;
}

// A duplicate returns the index of its first insertion without growing the list.
int XlsxUniqueList::Add(const std::string& item) {
  auto [it, added] = index_.emplace(item, static_cast<int>(items_.size()));
  if (added) items_.push_back(item);
  return it->second;
}

}  // namespace qpx
