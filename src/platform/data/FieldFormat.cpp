#include "platform/data/FieldFormat.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace qpx {

namespace {

// Splits at ";" outside quotes.
std::vector<std::string_view> Sections(std::string_view f) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  char quote = 0;
  for (std::size_t i = 0; i < f.size(); ++i) {
    char c = f[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      out.push_back(f.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(f.substr(start));
  return out;
}

std::string Group(const std::string& digits) {
  std::string out;
  int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; ++i) {
    out += digits[static_cast<std::size_t>(i)];
    int left = n - 1 - i;
    if (left > 0 && left % 3 == 0) out += ',';
  }
  return out;
}

// One section applied to a non-negative value.
std::string FormatSection(std::string_view f, double v) {
  int intZeros = 0, minDec = 0, maxDec = 0;
  bool point = false, grouping = false, seenPlaceholder = false, seenZero = false;
  std::string prefix, suffix;
  char quote = 0;
  for (char c : f) {
    if (quote) {
      if (c == quote) quote = 0;
      else (seenPlaceholder ? suffix : prefix) += c;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '0' || c == '#') {
      seenPlaceholder = true;
      if (point) {
        ++maxDec;
        if (c == '0') minDec = maxDec;
      } else if (c == '0' || seenZero) {
        seenZero = true;
        ++intZeros;
      }
    } else if (c == '.' && !point) {
      point = true;
      seenPlaceholder = true;
    } else if (c == ',') {
      if (!point) grouping = true;
    } else {
      (seenPlaceholder ? suffix : prefix) += c;
    }
  }
  if (!seenPlaceholder) return prefix + suffix;
  char buf[400];
  if (v >= 1e300) return prefix + "INF" + suffix;
  std::snprintf(buf, sizeof buf, "%.*f", maxDec, v);
  std::string s = buf;
  std::string ip = s.substr(0, s.find('.'));
  std::string fp = s.find('.') == std::string::npos ? std::string() : s.substr(s.find('.') + 1);
  while (static_cast<int>(fp.size()) > minDec && !fp.empty() && fp.back() == '0') fp.pop_back();
  if (ip == "0" && intZeros == 0) ip.clear();
  if (static_cast<int>(ip.size()) < intZeros) ip = std::string(static_cast<std::size_t>(intZeros) - ip.size(), '0') + ip;
  if (grouping) ip = Group(ip);
  std::string out = prefix + ip;
  if (!fp.empty()) {
    out += '.';
    out += fp;
  }
  return out + suffix;
}

bool RoundsToZero(std::string_view f, double v) {
  std::size_t dot = f.find('.');
  int decimals = 0;
  if (dot != std::string_view::npos)
    for (std::size_t i = dot + 1; i < f.size() && (f[i] == '0' || f[i] == '#'); ++i) ++decimals;
  return std::fabs(v) < 0.5 * std::pow(10.0, -decimals);
}

}  // namespace

std::string FormatNumber(std::string_view format, double value) {
  if (std::isnan(value)) return "NAN";
  std::vector<std::string_view> sec = Sections(format);
  if (value == 0 && sec.size() >= 3 && !sec[2].empty()) return FormatSection(sec[2], 0);
  if (value < 0) {
    if (sec.size() >= 2 && !sec[1].empty()) return FormatSection(sec[1], -value);
    if (RoundsToZero(sec[0], value)) return FormatSection(sec[0], 0);
    std::string out(1, '-');
    out += FormatSection(sec[0], -value);
    return out;
  }
  return FormatSection(sec[0], value);
}

std::string FieldDisplayText(FieldKind kind, const std::string& displayFormat, const Cell& v) {
  switch (v.type) {
    case CellType::Null:
      return {};
    case CellType::Bool:
      return v.i ? "True" : "False";
    case CellType::Int:
    case CellType::Float:
    case CellType::Currency:
      if (!displayFormat.empty()) return FormatNumber(displayFormat, v.AsDouble());
      if (v.type == CellType::Currency || kind == FieldKind::Currency)
        return FormatNumber("$#,##0.00;-$#,##0.00", v.AsDouble());
      return v.AsText();
    case CellType::DateTime:
      return FormatIsoDateTime(v.d);
    case CellType::Text:
      return std::string(v.s);
    case CellType::Bytes:
      if (kind == FieldKind::Memo || kind == FieldKind::String) return std::string(v.s);
      return kind == FieldKind::Graphic ? "(GRAPHIC)" : "(BLOB)";
  }
  return {};
}

}  // namespace qpx
