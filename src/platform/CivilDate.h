#pragma once
// Proleptic Gregorian dates and day numbers (Howard Hinnant's algorithms), shared by date-time
// values, database fields, the script library and date patterns.

namespace qpx {

// Day 0 of date-time values, 1899-12-30, counted from 1970-01-01.
inline constexpr long long kDateTimeEpochDay = -25569;

// Days since 1970-01-01 of a civil date (month 1 to 12).
constexpr long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The civil date of a day counted from 1970-01-01.
struct CivilDate {
  long long year;
  unsigned month, day;
};
constexpr CivilDate CivilFromDays(long long z) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<long long>(yoe) + era * 400 + (m <= 2), m, doy - (153 * mp + 2) / 5 + 1};
}

static_assert(DaysFromCivil(1899, 12, 30) == kDateTimeEpochDay);
static_assert(CivilFromDays(kDateTimeEpochDay).year == 1899 && CivilFromDays(-1).day == 31);

}  // namespace qpx
