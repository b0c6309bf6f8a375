/*
 * Checks FormatValue against a table of cases covering numeric pictures with sections and quoted
 * literals, printf-like patterns, date patterns, Boolean word pairs, nulls and the text kind. Each
 * case configures a fresh TqpxFormat with kind, pattern and separators, then compares the output.
 * Bad patterns must fall back to the value's plain text rather than fail. A second test checks
 * ParseInlineFormat, whose first character selects the kind, and then formats a value with the
 * parsed result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/views/DisplayFormat.h"

namespace qpx {
namespace {

// Day serial numbers count from 1899-12-30, as the "before the epoch" case shows, where -1 gives
// 1899-12-29. Fractions of a day are the time.
constexpr double kLeapDay = 45351;  // 2024-02-29, a Thursday

struct FormatCase {
  const char* name;
  TqpxFormatKind kind;
  const char* pattern;
  Value value;
  const char* expected;
  // Empty separators leave the defaults: "." for decimals and "," for thousands, as the cases
  // without them show.
  const char* decimal = "";
  const char* thousand = "";
};

TEST(DisplayFormat, CaseTable) {
  // "-2.25" is exact in binary, so "-2.2" shows that ties round to the even digit.
  // FromScaled(123456789) is 12345.6789, which rounds to 12,345.68, and the string "2,5" is read
  // as the number 2.5.
  const std::vector<FormatCase> cases = {
      // pictures
      {"grouped picture", fkNumeric, "#,##0.00", Value(1234.5), "1,234.50"},
      {"grouped picture, own separators", fkNumeric, "#,##0.00", Value(1234.5), "1.234,50", ",", "."},
      {"rounding to the picture", fkNumeric, "0.000", Value(3.14159), "3.142"},
      {"optional digits", fkNumeric, "#.##", Value(0.5), ".5"},
      {"no fraction: no point", fkNumeric, "0.##", Value(7), "7"},
      {"more digits than placeholders", fkNumeric, "00", Value(12345), "12345"},
      {"leading zeros", fkNumeric, "0000", Value(42), "0042"},
      {"negative", fkNumeric, "0.0", Value(-2.25), "-2.2"},
      {"scientific", fkNumeric, "0.00E+00", Value(12345), "1.23E+04"},
      {"scientific, small", fkNumeric, "0.0E-00", Value(0.00123), "1.2E-03"},
      {"negative section", fkNumeric, "0.00;(0.00);zero", Value(-5), "(5.00)"},
      {"zero section", fkNumeric, "0.00;(0.00);zero", Value(0), "zero"},
      {"quoted literal", fkNumeric, "'$'#,##0", Value(1234567), "$1,234,567"},
      {"currency value", fkNumeric, "#,##0.00", Value(Currency::FromScaled(123456789)), "12,345.68"},
      {"number in a string", fkNumeric, "0.0", Value("2,5"), "2.5"},
      // printf-like
      {"fixed", fkNumeric, "%2.2f", Value(3.14159), "3.14"},
      {"fixed, comma decimal", fkNumeric, "%2.2f", Value(3.14159), "3,14", ","},
      {"only the last point becomes the decimal", fkNumeric, "%.1f.", Value(2.5), "2.5,", ","},
      {"default precision", fkNumeric, "%f", Value(1.0), "1.00"},
      {"a 'u' in the literal text keeps the real", fkNumeric, "%.2f units", Value(3.14159), "3.14 units"},
      {"integer from a real", fkNumeric, "%d", Value(42.6), "43"},
      {"width", fkNumeric, "%5d", Value(42), "   42"},
      {"left aligned", fkNumeric, "%-5d|", Value(42), "42   |"},
      {"minimum digits", fkNumeric, "%.3d", Value(7), "007"},
      {"hexadecimal", fkNumeric, "%x", Value(255), "FF"},
      {"grouped", fkNumeric, "%n", Value(1234567.891), "1,234,567.89"},
      {"grouped, blank thousands", fkNumeric, "%n", Value(1234567.891), "1 234 567.89", "", " "},
      {"grouped, swapped separators", fkNumeric, "%n", Value(1234567.891), "1.234.567,89", ",", "."},
      {"scientific conversion", fkNumeric, "%.3e", Value(12345.678), "1.23E+004"},
      {"general", fkNumeric, "%g", Value(0.5), "0.5"},
      {"literal text and percent", fkNumeric, "Total: %.1f%%", Value(12.34), "Total: 12.3%"},
      {"negative zero shows no sign", fkNumeric, "%.1f", Value(-0.04), "0.0"},
      // bad patterns show the value's plain text
      {"text conversion", fkNumeric, "%s", Value(5), "5"},
      {"two conversions", fkNumeric, "%d %d", Value(5), "5"},
      {"star width", fkNumeric, "%*d", Value(5), "5"},
      {"dangling percent", fkNumeric, "%", Value(5), "5"},
      {"width beyond limit", fkNumeric, "%999999999d", Value(5), "5"},
      {"writes through %n of C", fkNumeric, "%s%s%s%p", Value(1.5), "1.5"},
      {"not a number", fkNumeric, "%.2f", Value("abc"), "abc"},
      {"unclosed quote in picture", fkNumeric, "0.0 'x", Value(1.5), "1.5"},
      {"empty numeric pattern", fkNumeric, "", Value(1.5), "1.5"},
      // dates
      {"day month year", fkDateTime, "dd.mm.yyyy", Value(DateTime{kLeapDay}), "29.02.2024"},
      {"names", fkDateTime, "d mmmm yyyy (dddd)", Value(DateTime{kLeapDay}), "29 February 2024 (Thursday)"},
      {"short names", fkDateTime, "ddd d mmm", Value(DateTime{kLeapDay}), "Thu 29 Feb"},
      {"slashes stay", fkDateTime, "mm/dd/yy", Value(DateTime{kLeapDay}), "02/29/24"},
      {"minutes after hours", fkDateTime, "hh:mm", Value(DateTime{kLeapDay + 0.75 + 5.0 / 1440}), "18:05"},
      {"twelve-hour clock", fkDateTime, "h:nn am/pm", Value(DateTime{kLeapDay + 0.75 + 5.0 / 1440}), "6:05 pm"},
      {"seconds and milliseconds", fkDateTime, "nn:ss.zzz", Value(DateTime{kLeapDay + 1.5 / 86400}), "00:01.500"},
      {"quoted", fkDateTime, "yyyy 'year'", Value(DateTime{kLeapDay}), "2024 year"},
      {"empty pattern", fkDateTime, "", Value(DateTime{kLeapDay + 0.75}), "2024-02-29 18:00:00"},
      {"before the epoch", fkDateTime, "yyyy-mm-dd", Value(DateTime{-1}), "1899-12-29"},
      {"first day", fkDateTime, "yyyy-mm-dd", Value(DateTime{-693593}), "0001-01-01"},
      {"date out of range", fkDateTime, "yyyy", Value(1e12), "1000000000000"},
      {"text that is no date", fkDateTime, "yyyy", Value("soon"), "soon"},
      // Booleans
      {"true word", fkBoolean, "Yes,No", Value(true), "Yes"},
      {"false word", fkBoolean, "Yes,No", Value(false), "No"},
      {"number as true", fkBoolean, "Yes,No", Value(1), "Yes"},
      {"text that is no Boolean", fkBoolean, "Yes,No", Value("maybe"), "No"},
      {"no comma, true", fkBoolean, "Yes", Value(true), ""},
      {"no comma, false", fkBoolean, "Yes", Value(false), "Yes"},
      // Null and text
      {"null number", fkNumeric, "#,##0.00", Value::Null(), ""},
      {"null Boolean", fkBoolean, "Yes,No", Value::Null(), ""},
      {"text kind", fkText, "ignored", Value(12.5), "12.5"},
  };
  // SCOPED_TRACE prints the case name with any failure, since all cases share one EXPECT_EQ.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TqpxFormat f;
    f.SetKind(c.kind);
    f.SetFormatStr(c.pattern);
    f.SetDecimalSeparator(c.decimal);
    f.SetThousandSeparator(c.thousand);
    EXPECT_EQ(FormatValue(c.value, f), c.expected);
  }
}

// Checks how an inline format is parsed. In "n%2,2f" the comma becomes the pattern's point and is
// recorded as the decimal separator. "x,y" shows that an unknown letter gives the text kind, with
// the rest of the text after the first character as the pattern.
TEST(DisplayFormat, InlineFormats) {
  struct Case {
    const char* text;
    TqpxFormatKind kind;
    const char* pattern;
    const char* decimal;
  };
  const Case cases[] = {
      {"n%2,2f", fkNumeric, "%2.2f", ","},
      {"N#-##0.00", fkNumeric, "#.##0.00", "."},
      {"Ddd.mm.yyyy", fkDateTime, "dd.mm.yyyy", ""},
      {"thh:nn", fkDateTime, "hh:nn", ""},
      {"bYes,No", fkBoolean, "Yes,No", ""},
      {"x,y", fkText, ",y", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TqpxFormat f;
    ParseInlineFormat(c.text, f);
    EXPECT_EQ(f.GetKind(), c.kind);
    EXPECT_EQ(f.GetFormatStr(), c.pattern);
    EXPECT_EQ(f.GetDecimalSeparator(), c.decimal);
  }
  TqpxFormat f;
  ParseInlineFormat("n%2,2f", f);
  // The parsed comma separator is then applied: 3.14159 with "%2.2f" gives "3,14".
  EXPECT_EQ(FormatValue(Value(3.14159), f), "3,14");
  // At most 255 characters of pattern.
  ParseInlineFormat("t" + std::string(1000, 'y'), f);
  // The text after the kind letter is 1000 characters long; only the first 255 are kept.
  EXPECT_EQ(f.GetFormatStr().size(), 255u);
}

}  // namespace
}  // namespace qpx
