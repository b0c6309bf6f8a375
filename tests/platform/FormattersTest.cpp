// The number picture, printf-like and date-time formatters that dataset fields, scripts and text
// objects share. The cases are the ones where their former separate versions disagreed, and the
// limits that keep template input from driving allocation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/DateTimeFormat.h"
#include "platform/NumberFormat.h"
#include "platform/PrintfFormat.h"

namespace qpx {
namespace {

TEST(NumberPicture, CaseTable) {
  struct Case {
    const char* pattern;
    double value;
    const char* expected;
  } cases[] = {
      {"0.0%", 0.5, "0.5%"},                 // "%" is a literal; the value is not scaled
      {"0-0", 12, "1-2"},                    // literals stay where they stand
      {"0 'kg'", 7, "7 kg"},
      {"abc", 5, "abc"},                     // no placeholders: the literals only
      {"0;-0;'zero'", 0.2, "0"},             // the zero section is for an exact zero
      {"0;-0;'zero'", -0.0, "zero"},
      {"0;;;x", 5, "5"},                     // sections beyond the third are ignored
      {"#,##0;(#,##0)", -1234, "(1,234)"},
      {"0.0;-0.0", -0.01, "-0.0"},           // a negative section shows as written
      {"0.0", -0.01, "0.0"},                 // the minus goes when the digits are all zero
      {"0.00E+00", -0.000123, "-1.23E-04"},
      {"0.0E+0", 0, "0.0E+0"},
      {"#.##", 0.125, ".12"},                // ties round to even
      {"'a;b'0", 3, "a;b3"},                 // a quoted ";" splits nothing
      {"0", 123456789012.0, "123456789012"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(FormatFloatPicture(c.value, c.pattern), c.expected);
  }
}

TEST(NumberPicture, BadInputRaisesAndStaysBounded) {
  EXPECT_THROW(FormatFloatPicture(1.5, "0.0 'x"), FormatPatternError);
  EXPECT_THROW(FormatFloatPicture(std::nan(""), "0.0"), FormatPatternError);
  EXPECT_THROW(FormatFloatPicture(std::numeric_limits<double>::infinity(), "0.0"), FormatPatternError);
  // A large finite value shows all its digits rather than a stand-in text.
  const std::string big = FormatFloatPicture(1e300, "0");
  EXPECT_EQ(big.size(), 301u);
  EXPECT_EQ(big[0], '1');
  // Thousands of decimal placeholders pad zeros instead of sizing a buffer from the pattern.
  const std::string longPattern = "0." + std::string(5000, '0');
  const std::string shown = FormatFloatPicture(0.5, longPattern);
  EXPECT_EQ(shown.substr(0, 3), "0.5");
  EXPECT_LT(shown.size(), 200u);
}

// Values for the printf-like formatter: integers, reals and texts as the tests give them.
struct TestValue {
  enum Kind { kInt, kWideInt, kReal, kText } kind;
  std::int64_t i = 0;
  double d = 0;
  std::string s;
};

class TestArguments : public PrintfArguments {
public:
  explicit TestArguments(std::vector<TestValue> v) : v_(std::move(v)) {}
  std::size_t Count() const override { return v_.size(); }
  std::int64_t Integer(std::size_t i, bool& narrow) const override {
    if (v_[i].kind != TestValue::kInt && v_[i].kind != TestValue::kWideInt)
      throw FormatPatternError("test", "not an integer");
    narrow = v_[i].kind == TestValue::kInt;
    return v_[i].i;
  }
  double Real(std::size_t i) const override {
    if (v_[i].kind == TestValue::kText) throw FormatPatternError("test", "not a number");
    return v_[i].kind == TestValue::kReal ? v_[i].d : static_cast<double>(v_[i].i);
  }
  std::string Text(std::size_t i) const override {
    return v_[i].kind == TestValue::kText ? v_[i].s : std::to_string(v_[i].i);
  }
  std::string General(double v, int) const override { return std::isfinite(v) ? "general" : "INF"; }

private:
  std::vector<TestValue> v_;
};

TestValue Int(std::int64_t i) { return {TestValue::kInt, i, 0, {}}; }
TestValue Wide(std::int64_t i) { return {TestValue::kWideInt, i, 0, {}}; }
TestValue Real(double d) { return {TestValue::kReal, 0, d, {}}; }
TestValue Text(const char* s) { return {TestValue::kText, 0, 0, s}; }

TEST(PrintfPattern, CaseTable) {
  struct Case {
    const char* pattern;
    std::vector<TestValue> args;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"%u", {Int(-2)}, "4294967294"},          // 32-bit two's complement
      {"%x", {Wide(-1)}, "FFFFFFFFFFFFFFFF"},    // 64-bit for a wide value
      {"%x", {Int(-1)}, "FFFFFFFF"},
      {"%d", {Wide(INT64_MIN)}, "-9223372036854775808"},
      {"%*d|", {Int(6), Int(42)}, "    42|"},
      {"%-*d|", {Int(4), Int(7)}, "7   |"},
      {"%1:s %0:s", {Text("a"), Text("b")}, "b a"},
      {"%.2s|", {Text("h\xC3\xA9llo")}, "h\xC3\xA9|"},  // precision counts characters
      {"%4s|", {Text("\xC3\xA9")}, "   \xC3\xA9|"},      // and so does the width
      {"%-6.1f|", {Real(2.25)}, "2.2   |"},
      {"%.1f", {Real(-0.04)}, "0.0"},
      {"%m", {Real(-1234.5)}, "-1,234.50"},
      {"%E", {Real(0)}, "0.00000000000000E+000"},
      {"%f", {Real(std::numeric_limits<double>::infinity())}, "INF"},
      {"%g", {Real(0.5)}, "general"},
      {"100%%", {}, "100%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(FormatPrintfPattern(c.pattern, TestArguments(c.args)), c.expected);
  }
}

TEST(PrintfPattern, BadPatternsRaise) {
  const char* bad[] = {"%", "%5", "%k", "%d %d", "%s%s%s%p", "%1025d", "%.2000f", "%2:d", "%*d"};
  for (const char* p : bad) {
    SCOPED_TRACE(p);
    EXPECT_THROW(FormatPrintfPattern(p, TestArguments({Int(5)})), FormatPatternError);
  }
  // A width taken from the values is bounded like a written one.
  EXPECT_THROW(FormatPrintfPattern("%*d", TestArguments({Int(1 << 30), Int(1)})), FormatPatternError);
  // The conversion decides what the value must be.
  EXPECT_THROW(FormatPrintfPattern("%d", TestArguments({Real(1.5)})), FormatPatternError);
  EXPECT_THROW(FormatPrintfPattern("%f", TestArguments({Text("x")})), FormatPatternError);
}

constexpr double kLeapDay = 45351;  // 2024-02-29, a Thursday

TEST(DateTimePattern, CaseTable) {
  DateTimeFormatSettings dashes;
  dashes.dateSeparator = '-';
  struct Case {
    const char* pattern;
    double value;
    const char* expected;
    bool dashed = false;
  } cases[] = {
      {"yyyy/mm/dd", kLeapDay, "2024/02/29"},
      {"yyyy/mm/dd", kLeapDay, "2024-02-29", true},
      {"yyyy-mm-dd hh:nn", -1.25, "1899-12-29 06:00"},  // before the epoch the fraction is still the time
      {"h:nn a/p", 0.75, "6:00 p"},
      {"h:nn A/P", 0.25, "6:00 A"},
      {"hh AMPM", 0.5, "12 PM"},
      {"ddddd", kLeapDay, "2024-02-29"},
      {"dddddd", kLeapDay, "Thursday, February 29, 2024"},
      {"t", kLeapDay + 0.5 + 30.0 / 86400, "12:00"},
      {"tt", kLeapDay + 0.5 + 30.0 / 86400, "12:00:30"},
      {"c", kLeapDay, "2024-02-29"},
      {"", kLeapDay + 0.5, "2024-02-29 12:00:00"},
      {"hh\"h\"mm", 0.5 + 7.0 / 1440, "12h07"},
      {"s.zzz", 1.5 / 86400, "1.500"},
      // A time that rounds to midnight belongs to the next day, except on the very last one.
      {"yyyy-mm-dd hh:nn:ss.zzz", kLeapDay + 0.99999999999, "2024-03-01 00:00:00.000"},
      {"yyyy-mm-dd hh:nn:ss.zzz", 2958465.999999999, "9999-12-31 23:59:59.999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(FormatDateTimeValue(c.pattern, c.value, c.dashed ? dashes : DateTimeFormatSettings{}), c.expected);
  }
}

TEST(DateTimePattern, BadInputRaises) {
  EXPECT_THROW(FormatDateTimeValue("yyyy 'year", kLeapDay), FormatPatternError);
  // Outside the years 1 to 9999 there is no date to show (not a silent 1899-12-30).
  EXPECT_THROW(FormatDateTimeValue("yyyy", 1e7), FormatPatternError);
  EXPECT_THROW(FormatDateTimeValue("yyyy", -693594), FormatPatternError);
  EXPECT_THROW(FormatDateTimeValue("yyyy", std::nan("")), FormatPatternError);
  EXPECT_EQ(FormatDateTimeValue("yyyy-mm-dd", 2958465), "9999-12-31");
  // Settings whose patterns name each other end after a couple of levels.
  DateTimeFormatSettings loop;
  loop.shortDate = "ddddd";
  EXPECT_NO_THROW(FormatDateTimeValue("c", kLeapDay, loop));
}

}  // namespace
}  // namespace qpx
