/*
 * Turns a day count with the time of day in its fraction into text by a pattern. Decode splits the
 * value once into calendar and clock parts. Append then walks the pattern from left to right,
 * matching runs of one letter in any case and writing each field. The named patterns in the
 * settings are expanded by calling Append again with a greater depth. Decode throws before any
 * text is built, so a date out of range never yields partial output.
 */
#include "platform/DateTimeFormat.h"

#include <algorithm>
#include <cmath>

#include "platform/CivilDate.h"
#include "platform/NumberFormat.h"

namespace qpx {
namespace {

constexpr const char* kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kLongDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kLongMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};

[[noreturn]] void Fail(const std::string& why) { throw FormatPatternError("clFormatError", why); }

struct Parts {
  int year, month, day, dow, hour, minute, second, ms;
  bool hasTime;
};

// Only the size of the fraction is used, so -1.25 keeps whole day -1 and a quarter day, 06:00.
// Rounding to whole milliseconds can reach a full day: 0.9999999999 gives 86400000.
Parts Decode(double t) {
  if (!std::isfinite(t) || t < -693593.0 || t >= 2958466.0) Fail("date out of range");
  double whole = std::trunc(t);
  long long msTotal = std::llround(std::fabs(t - whole) * 86400000.0);
  // A time that rounds up to midnight is the next day's midnight, except on the last day there is.
  if (msTotal >= 86400000) {
    if (whole + 1 < 2958466.0) {
      whole += 1;
      msTotal = 0;
    } else {
      // On the last day in range the time is held at 23:59:59.999, since moving to the next day
      // would leave the range.
      msTotal = 86399999;
    }
  }
  Parts p{};
  const CivilDate c = CivilFromDays(static_cast<long long>(whole) + kDateTimeEpochDay);
  p.day = static_cast<int>(c.day);
  p.month = static_cast<int>(c.month);
  p.year = static_cast<int>(c.year);
  const long long serial = static_cast<long long>(whole);
  // Serial 0 gives (0 + 13) % 7 = 6, Saturday, and serial -1 gives 12 % 7 = 5, Friday. The added 7
  // keeps the remainder of a negative serial from going below zero.
  p.dow = static_cast<int>(((serial % 7) + 7 + 6) % 7);  // 1899-12-30 was a Saturday
  p.hour = static_cast<int>(msTotal / 3600000);
  p.minute = static_cast<int>(msTotal / 60000 % 60);
  p.second = static_cast<int>(msTotal / 1000 % 60);
  p.ms = static_cast<int>(msTotal % 1000);
  // A value of exactly midnight counts as having no time, so "c" then shows the date alone.
  p.hasTime = msTotal != 0;
  return p;
}

std::string Pad(int v, int width) {
  std::string s = std::to_string(v);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
  return s;
}

// Only the text is lower-cased, so `what` must be given in lower case.
bool StartsWithNoCase(std::string_view s, std::size_t at, std::string_view what) {
  if (at + what.size() > s.size()) return false;
  for (std::size_t i = 0; i < what.size(); ++i) {
    char a = s[at + i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != what[i]) return false;
  }
  return true;
}

void Append(std::string& out, std::string_view p, const Parts& d, const DateTimeFormatSettings& st, int depth) {
  // The settings' own patterns may name each other; two levels are all that is meaningful.
  if (depth > 2) return;
  // The whole pattern is scanned first, so an hour written before its marker, as in "hh:nn am/pm",
  // already uses the 12-hour clock.
  bool twelve = false;
  for (std::size_t i = 0; i < p.size(); ++i)
    if (StartsWithNoCase(p, i, "am/pm") || StartsWithNoCase(p, i, "a/p") || StartsWithNoCase(p, i, "ampm"))
      twelve = true;
  bool lastWasHour = false;
  std::size_t i = 0;
  while (i < p.size()) {
    const char raw = p[i];
    const char c = (raw >= 'A' && raw <= 'Z') ? static_cast<char>(raw - 'A' + 'a') : raw;
    // The run counts how often the letter repeats in any case, so "MMMM" is a run of 4. A
    // character that is not a letter always has a run of one.
    std::size_t run = 1;
    while (i + run < p.size() && c >= 'a' && c <= 'z' && (p[i + run] | 0x20) == c) ++run;
    bool hour = false;
    // Text between two of the same quote character is copied unchanged, and nothing inside it is
    // read as a field.
    if (raw == '"' || raw == '\'') {
      std::size_t end = p.find(raw, i + 1);
      if (end == std::string_view::npos) Fail("unclosed quote in the pattern");
      out.append(p.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    if (StartsWithNoCase(p, i, "am/pm")) {
      // The case of the first letter sets the case of the output: "AM/PM" writes "PM" and "am/pm"
      // writes "pm". "ampm" is always upper case.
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
        Append(out, st.shortDate, d, st, depth + 1);
        if (d.hasTime) {
          out += ' ';
          Append(out, st.longTime, d, st, depth + 1);
        }
        // Each "c" stands alone, so "cc" writes the date twice.
        run = 1;
        break;
      case 'd':
        if (run == 1) out += std::to_string(d.day);
        else if (run == 2) out += Pad(d.day, 2);
        else if (run == 3) out += kShortDays[d.dow];
        else if (run == 4) out += kLongDays[d.dow];
        else if (run == 5) Append(out, st.shortDate, d, st, depth + 1);
        else {
          Append(out, st.longDate, d, st, depth + 1);
          // A run longer than six stops after six letters, and the rest starts a new field:
          // "ddddddd" is the long date followed by the day number.
          run = 6;
        }
        break;
      case 'm':
        // After an hour, "m" and "mm" are minutes, but "mmm" and longer are still month names.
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
        // One or two letters give the year within its century, so 2005 writes "05". A longer run
        // is consumed whole as one four-digit year.
        if (run <= 2) out += Pad(d.year % 100, 2);
        else out += Pad(d.year, 4);
        break;
      case 'h': {
        int h = d.hour;
        if (twelve) {
          // On the 12-hour clock, hour 0 becomes 12 and hour 13 becomes 1.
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
        // Fewer than three letters write milliseconds unpadded. Three or more pad to three digits
        // and consume only three letters.
        out += run < 3 ? std::to_string(d.ms) : Pad(d.ms, 3);
        run = std::min<std::size_t>(run, 3);
        break;
      case 't':
        // "t" is the short time, and "tt" is the long time. A longer run is consumed two letters
        // at a time.
        Append(out, run == 1 ? st.shortTime : st.longTime, d, st, depth + 1);
        run = std::min<std::size_t>(run, 2);
        break;
      case '/': out += st.dateSeparator; break;
      case ':': out += st.timeSeparator; break;
      default: out.append(p.substr(i, run)); break;
    }
    // "m" right after an hour (separators between allowed) means minutes.
    if (hour) lastWasHour = true;
    else if (c >= 'a' && c <= 'z') lastWasHour = false;
    i += run;
  }
}

}  // namespace

std::string FormatDateTimeValue(std::string_view pattern, double days, const DateTimeFormatSettings& settings) {
  const Parts d = Decode(days);
  std::string out;
  // An empty pattern falls back to "c": the short date, plus the long time when there is one.
  Append(out, pattern.empty() ? std::string_view("c") : pattern, d, settings, 0);
  return out;
}

}  // namespace qpx
