#pragma once
// Calendar arithmetic for date-time values (days since 1899-12-30, time of day in the fraction).
#include <cstdint>
#include <string>

namespace qpx::script {

bool IsLeap(std::int64_t year);
int DaysIn(std::int64_t year, int month);
// Days since 1899-12-30 of a proleptic Gregorian date; false when the date is invalid.
bool EncodeDay(std::int64_t year, int month, int day, double& out);
void DecodeDay(double dt, std::int64_t& year, int& month, int& day);
// Time of day as a fraction of a day; false when out of range.
bool EncodeClock(int hour, int min, int sec, int msec, double& out);
void DecodeClock(double dt, int& hour, int& min, int& sec, int& msec);
// 1 = Sunday ... 7 = Saturday.
int WeekDay(double dt);
// The current local date and time.
double NowValue();

// Date-time texts: "yyyy-mm-dd", "hh:nn:ss", both; and the reverse (false for anything else).
std::string DateText(double dt);
std::string TimeText(double dt);
std::string DateTimeText(double dt);
bool ParseDateText(const std::string& s, double& out);
bool ParseTimeText(const std::string& s, double& out);
bool ParseDateTimeText(const std::string& s, double& out);

// Formats with the usual patterns (see FormatDateTimeValue), "/" showing as "-". An unclosed quote
// or a date outside the years 1 to 9999 raises qsBadFormat.
std::string FormatDateTimePattern(const std::string& fmt, double dt);

}  // namespace qpx::script
