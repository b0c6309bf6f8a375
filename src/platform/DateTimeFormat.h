#pragma once
// Date-time patterns ("yyyy-mm-dd hh:nn:ss", "d mmmm yyyy", "h:nn am/pm"), shared by the script
// library and text objects. Values are days since 1899-12-30 with the time of day in the fraction
// (a negative value's fraction is still a time of day: -1.25 is 1899-12-29 06:00).
#include <string>
#include <string_view>

namespace qpx {

struct DateTimeFormatSettings {
  char dateSeparator = '/';  // what "/" in a pattern shows
  char timeSeparator = ':';  // what ":" in a pattern shows
  std::string shortDate = "yyyy-mm-dd";          // "ddddd", and the date of "c"
  std::string longDate = "dddd, mmmm d, yyyy";   // "dddddd"
  std::string shortTime = "hh:nn";               // "t"
  std::string longTime = "hh:nn:ss";             // "tt", and the time of "c"
};

// d dd ddd dddd ddddd dddddd, m mm mmm mmmm (minutes right after an hour), yy yyyy, h hh, n nn,
// s ss, z zzz, t tt, c, am/pm a/p ampm (a 12-hour clock when present), quoted literals; an empty
// pattern is "c". Throws FormatPatternError (platform/NumberFormat.h) for an unclosed quote or a
// date outside the years 1 to 9999.
std::string FormatDateTimeValue(std::string_view pattern, double days, const DateTimeFormatSettings& settings = {});

}  // namespace qpx
