/*
 * Converts between calendar dates, clock times and date-time numbers that hold whole days in the
 * integer part and the time of day in the fraction. Split is the first step of every decoder: it
 * clamps the input, separates the day from the rounded milliseconds, and carries a full day of
 * milliseconds into the day count. The text functions format through FormatDateTimePattern and
 * parse with sscanf into EncodeDay and EncodeClock, so parsed texts pass the same range checks as
 * direct encoding.
 */
#include "script/interp/DateUtil.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/CivilDate.h"
#include "platform/DateTimeFormat.h"
#include "platform/NumberFormat.h"
#include "script/interp/VariantOps.h"

namespace qpx::script {
namespace {


constexpr std::int64_t kEpochShift = -kDateTimeEpochDay;  // 1970-01-01 minus 1899-12-30

// Whole day and milliseconds of the day, rounded to the millisecond. Before 1899-12-30 the
// fraction still counts forward from midnight: -1.25 is 1899-12-29 06:00.
void Split(double dt, std::int64_t& day, std::int64_t& ms) {
  // Non-finite inputs and magnitudes above 3e6 days decode as 0, which keeps the cast to int64
  // below in range.
  if (!std::isfinite(dt) || std::fabs(dt) > 3e6) dt = 0;
  double whole = std::trunc(dt);
  std::int64_t total = static_cast<std::int64_t>(std::llround(std::fabs(dt - whole) * 86400000.0));
  day = static_cast<std::int64_t>(whole);
  // Rounding can reach a whole day: 0.9999999999 gives about 86399999.99 ms, which rounds to
  // 86400000, so the value becomes day 1 at 0 ms and no decoder sees an hour of 24.
  if (total >= 86400000) {
    total -= 86400000;
    ++day;
  }
  ms = total;
}

}  // namespace

bool IsLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysIn(std::int64_t y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12) return 0;
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

bool EncodeDay(std::int64_t y, int m, int d, double& out) {
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysIn(y, m)) return false;
  out = static_cast<double>(DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) + kEpochShift);
  return true;
}

void DecodeDay(double dt, std::int64_t& y, int& m, int& d) {
  std::int64_t day, ms;
  Split(dt, day, ms);
  const CivilDate c = CivilFromDays(day - kEpochShift);
  y = c.year;
  m = static_cast<int>(c.month);
  d = static_cast<int>(c.day);
}

bool EncodeClock(int h, int n, int s, int ms, double& out) {
  if (h < 0 || h > 23 || n < 0 || n > 59 || s < 0 || s > 59 || ms < 0 || ms > 999) return false;
  // Example: 12:00:00.000 is 43200000 ms over 86400000, that is 0.5.
  out = (((h * 60.0 + n) * 60.0 + s) * 1000.0 + ms) / 86400000.0;
  return true;
}

void DecodeClock(double dt, int& h, int& n, int& s, int& ms) {
  std::int64_t day, total;
  Split(dt, day, total);
  ms = static_cast<int>(total % 1000);
  total /= 1000;
  s = static_cast<int>(total % 60);
  total /= 60;
  n = static_cast<int>(total % 60);
  h = static_cast<int>(total / 60);
}

int WeekDay(double dt) {
  std::int64_t day, ms;
  Split(dt, day, ms);
  // 1899-12-30 was a Saturday.
  std::int64_t w = (day + 6) % 7;
  // C++ % keeps the sign of a negative day: day -7 gives -1, lifted to 6, so the result is 7, the
  // same as for day 0.
  if (w < 0) w += 7;
  return static_cast<int>(w) + 1;
}

double NowValue() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  double day = 0, clock = 0;
  EncodeDay(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, day);
  // tm_sec can be 60 on a leap second, which EncodeClock would reject, leaving clock at 0; capping
  // it at 59 avoids that.
  EncodeClock(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), 0, clock);
  return day + clock;
}

std::string DateText(double dt) { return FormatDateTimePattern("yyyy-mm-dd", dt); }
std::string TimeText(double dt) { return FormatDateTimePattern("hh:nn:ss", dt); }
std::string DateTimeText(double dt) {
  std::int64_t day, ms;
  Split(dt, day, ms);
  return ms == 0 ? DateText(dt) : DateText(dt) + " " + TimeText(dt);
}

bool ParseDateText(const std::string& s, double& out) {
  int y, m, d;
  char c1, c2;
  int used = 0;
  // %n records the characters consumed and is not counted among the 5 matches; requiring it to
  // equal the length rejects trailing text. Any single character may separate the fields, but only
  // the pairs tested below are accepted.
  if (std::sscanf(s.c_str(), " %d%c%d%c%d %n", &y, &c1, &m, &c2, &d, &used) == 5 && used == static_cast<int>(s.size())) {
    if (c1 == '-' && c2 == '-') return EncodeDay(y, m, d, out);
    // With dots or slashes the fields are read as day, month, year: the first number, parsed into
    // y, is passed as the day and the third as the year.
    if ((c1 == '.' && c2 == '.') || (c1 == '/' && c2 == '/')) return EncodeDay(d, m, y, out);
  }
  return false;
}

bool ParseTimeText(const std::string& s, double& out) {
  int h, n, sec = 0, used = 0;
  if (std::sscanf(s.c_str(), " %d:%d:%d %n", &h, &n, &sec, &used) == 3 && used == static_cast<int>(s.size()))
    return EncodeClock(h, n, sec, 0, out);
  // The first attempt may have set used; clearing it keeps a stale count from passing the check
  // for the shorter form.
  used = 0;
  if (std::sscanf(s.c_str(), " %d:%d %n", &h, &n, &used) == 2 && used == static_cast<int>(s.size()))
    return EncodeClock(h, n, 0, 0, out);
  return false;
}

bool ParseDateTimeText(const std::string& s, double& out) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return false;
  size_t sp = s.find(' ', b);
  if (sp == std::string::npos) {
    if (ParseDateText(s, out)) return true;
    return ParseTimeText(s, out);
  }
  double d, t;
  if (!ParseDateText(s.substr(0, sp), d) || !ParseTimeText(s.substr(sp + 1), t)) return false;
  out = d + t;
  return true;
}

std::string FormatDateTimePattern(const std::string& fmt, double dt) {
  DateTimeFormatSettings settings;
  // Scripts show "/" as the date separator of their host, which is "-".
  settings.dateSeparator = '-';
  try {
    return FormatDateTimeValue(fmt, dt, settings);
  } catch (const FormatPatternError& e) {
    RaiseScript("qsBadFormat", "Format '" + fmt + "' invalid or incompatible with argument: " + e.what());
  }
}

}  // namespace qpx::script
