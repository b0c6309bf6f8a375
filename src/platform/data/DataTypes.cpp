#include "platform/data/DataTypes.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/CivilDate.h"

namespace qpx {

std::string FieldKindName(FieldKind kind, int size) {
  switch (kind) {
    case FieldKind::Unknown: return "Variant";
    case FieldKind::Boolean: return "Boolean";
    case FieldKind::SmallInt: return "SmallInt";
    case FieldKind::Integer: return "Integer";
    case FieldKind::LargeInt: return "LargeInt";
    case FieldKind::AutoInc: return "AutoInc";
    case FieldKind::Float: return "Float";
    case FieldKind::Currency: return "Currency";
    case FieldKind::Decimal: return size > 0 ? "Decimal(" + std::to_string(size) + ")" : "Decimal";
    case FieldKind::Date: return "Date";
    case FieldKind::DateTime: return "DateTime";
    case FieldKind::String: return size > 0 ? "String(" + std::to_string(size) + ")" : "String";
    case FieldKind::Memo: return "Memo";
    case FieldKind::Blob: return "Blob";
    case FieldKind::Graphic: return "Graphic";
  }
  return "Variant";
}

bool IsTextKind(FieldKind kind) { return kind == FieldKind::String || kind == FieldKind::Memo; }
bool IsBlobKind(FieldKind kind) {
  return kind == FieldKind::Memo || kind == FieldKind::Blob || kind == FieldKind::Graphic;
}
bool IsNumericKind(FieldKind kind) {
  switch (kind) {
    case FieldKind::SmallInt: case FieldKind::Integer: case FieldKind::LargeInt: case FieldKind::AutoInc:
    case FieldKind::Float: case FieldKind::Currency: case FieldKind::Decimal:
      return true;
    default:
      return false;
  }
}

namespace {

std::string GeneralFloat(double v) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}


bool Digits(std::string_view t, size_t pos, size_t n, int& out) {
  if (pos + n > t.size()) return false;
  int v = 0;
  for (size_t k = 0; k < n; ++k) {
    char c = t[pos + k];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

}  // namespace

double Cell::AsDouble() const {
  switch (type) {
    case CellType::Bool: case CellType::Int: return static_cast<double>(i);
    case CellType::Currency: return static_cast<double>(i) / 10000.0;
    case CellType::Float: case CellType::DateTime: return d;
    default: return 0;
  }
}

std::string Cell::AsText() const {
  switch (type) {
    case CellType::Null: return {};
    case CellType::Bool: return i ? "True" : "False";
    case CellType::Int: return std::to_string(i);
    case CellType::Float: return GeneralFloat(d);
    case CellType::Currency: return FormatScaledDecimal(i);
    case CellType::DateTime: return FormatIsoDateTime(d);
    case CellType::Text: case CellType::Bytes: return std::string(s);
  }
  return {};
}

DataValue DataValue::FromCell(const Cell& c) {
  DataValue v;
  v.type = c.type;
  if (c.type == CellType::Float || c.type == CellType::DateTime) v.d = c.d;
  else if (c.type == CellType::Text || c.type == CellType::Bytes) v.s = std::string(c.s);
  else v.i = c.i;
  return v;
}

Cell DataValue::View() const {
  Cell c;
  c.type = type;
  if (type == CellType::Float || type == CellType::DateTime) c.d = d;
  else if (type == CellType::Text || type == CellType::Bytes) c.s = s;
  else c.i = i;
  return c;
}

double EncodeDateTime(int year, int month, int day, int hour, int minute, double second) {
  double days = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                                    kDateTimeEpochDay);
  return days + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

bool ParseIsoDateTime(std::string_view t, double& days) {
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  int y, mo, d;
  if (t.size() < 10 || !Digits(t, 0, 4, y) || t[4] != '-' || !Digits(t, 5, 2, mo) || t[7] != '-' ||
      !Digits(t, 8, 2, d))
    return false;
  static const int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (mo < 1 || mo > 12 || d < 1 || d > kMonthDays[mo - 1]) return false;
  int h = 0, mi = 0, s = 0;
  double frac = 0;
  if (t.size() > 10) {
    if ((t[10] != ' ' && t[10] != 'T') || !Digits(t, 11, 2, h) || t.size() < 16 || t[13] != ':' ||
        !Digits(t, 14, 2, mi))
      return false;
    size_t pos = 16;
    if (pos < t.size() && t[pos] == ':') {
      if (!Digits(t, pos + 1, 2, s)) return false;
      pos += 3;
      if (pos < t.size() && t[pos] == '.') {
        double scale = 0.1;
        ++pos;
        while (pos < t.size() && t[pos] >= '0' && t[pos] <= '9') {
          frac += (t[pos] - '0') * scale;
          scale /= 10;
          ++pos;
        }
      }
    }
    // A time zone as PostgreSQL prints timestamptz ("+02", "-05:30", "Z"): the time is taken as printed.
    if (pos < t.size() && (t[pos] == 'Z' || t[pos] == '+' || t[pos] == '-')) {
      int zh = 0, zm = 0;
      if (t[pos] == 'Z') {
        ++pos;
      } else if (Digits(t, pos + 1, 2, zh)) {
        pos += 3;
        if (pos < t.size() && t[pos] == ':' && Digits(t, pos + 1, 2, zm)) pos += 3;
      }
    }
    if (pos != t.size() || h > 23 || mi > 59 || s > 59) return false;
  }
  days = EncodeDateTime(y, mo, d, h, mi, s + frac);
  return true;
}

std::string FormatIsoDateTime(double days) {
  if (!std::isfinite(days) || std::fabs(days) > 3e6) return GeneralFloat(days);
  double whole = std::floor(days);
  long long ms = std::llround((days - whole) * 86400000.0);
  if (ms >= 86400000) {
    whole += 1;
    ms -= 86400000;
  }
  const CivilDate c = CivilFromDays(static_cast<long long>(whole) + kDateTimeEpochDay);
  const int y = static_cast<int>(c.year);
  const unsigned m = c.month, d = c.day;
  char buf[48];
  if (ms == 0) {
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", y, m, d);
  } else {
    long long secs = ms / 1000, rest = ms % 1000;
    int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02lld:%02lld:%02lld", y, m, d, secs / 3600,
                          secs / 60 % 60, secs % 60);
    if (rest) std::snprintf(buf + n, sizeof buf - n, ".%03lld", rest);
  }
  return buf;
}

bool ParseScaledDecimal(std::string_view t, std::int64_t& scaled) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  bool neg = false;
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
    neg = t.front() == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return false;
  const std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t v = 0;
  int decimals = -1;
  bool any = false, roundUp = false;
  for (char c : t) {
    if (c == '.') {
      if (decimals >= 0) return false;
      decimals = 0;
      continue;
    }
    if (c < '0' || c > '9') return false;
    any = true;
    if (decimals >= 4) {  // beyond the fixed point: round half to even on the first dropped digit
      if (decimals == 4) roundUp = c > '5' || (c == '5' && (v & 1));
      ++decimals;
      continue;
    }
    if (v > (kMax - 9) / 10) return false;
    v = v * 10 + (c - '0');
    if (decimals >= 0) ++decimals;
  }
  if (!any) return false;
  for (int k = decimals < 0 ? 0 : std::min(decimals, 4); k < 4; ++k) {
    if (v > kMax / 10) return false;
    v *= 10;
  }
  if (roundUp) ++v;
  scaled = neg ? -v : v;
  return true;
}

std::string FormatScaledDecimal(std::int64_t scaled) {
  bool neg = scaled < 0;
  unsigned long long a = neg ? 0ULL - static_cast<unsigned long long>(scaled) : static_cast<unsigned long long>(scaled);
  std::string out = std::to_string(a / 10000);
  unsigned long long frac = a % 10000;
  if (frac) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04llu", frac);
    std::string f(buf);
    while (!f.empty() && f.back() == '0') f.pop_back();
    out += "." + f;
  }
  return neg ? "-" + out : out;
}

}  // namespace qpx
