// USPS Intelligent Mail against the four examples published with its specification.
#include <gtest/gtest.h>

#include <set>

#include "addins/barcode/Barcode.h"
#include "addins/barcode/BarcodeTables.h"

namespace qpx {
namespace {

// One published example: the digit string fed to Bars and the expected bar letters (F full, A
// ascender, D descender, T tracker).
struct OneCodeCase {
  const char* source;
  const char* bars;
};

TEST(OneCode, PublishedExamples) {
  const OneCodeCase cases[] = {
      {"01234567094987654321", "ATTFATTDTTADTAATTDTDTATTDAFDDFADFDFTFFFFFTATFAAAATDFFTDAADFTFDTDT"},
      {"0123456709498765432101234", "DTTAFADDTTFTDTFTFDTDDADADAFADFATDDFTAAAFDTTADFAAATDFDTDFADDDTDFFT"},
      {"01234567094987654321012345678", "ADFTTAFDTTTTFATTADTAAATFTFTATDAAAFDDADATATDTDTTDFDTDATADADTDFFTFA"},
      {"0123456709498765432101234567891", "AADTFFDFTDADTAADAATFDTDDAAADDTDTTDAFADADDDTFFFDDTTTADFAAADFTDAADA"},
  };
  // Bars returns one letter per bar, 65 in each expected string here.
  for (const auto& c : cases) EXPECT_EQ(TOneCode::Bars(c.source), c.bars) << c.source;
}

TEST(OneCode, RefusesMalformedInput) {
  // Rejected inputs are empty, 19 digits, 21 digits, a second digit of 5, a trailing non-digit,
  // and 24 digits.
  for (const char* bad : {"", "0123456709498765432", "012345670949876543210", "05234567094987654321",
                          "0123456709498765432x", "012345670949876543210123"}) {
    EXPECT_EQ(TOneCode::Bars(bad), "") << bad;
    // Each failure must show both ways: an empty bar string from Bars and a non-empty message from
    // Problem.
    EXPECT_FALSE(TOneCode::Problem(bad).empty()) << bad;
  }
  // Separators are allowed and ignored.
  EXPECT_EQ(TOneCode::Bars("01 234-567.094987654321"), TOneCode::Bars("01234567094987654321"));
}

// Every bit of the ten characters drives exactly one ascender or descender.
TEST(OneCode, BarTableUsesEveryCharacterBitOnce) {
  std::set<int> slots;
  for (const auto& b : barcode::kOneCodeBars) {
    ASSERT_LT(b.descChar, 10);
    ASSERT_LT(b.ascChar, 10);
    ASSERT_LT(b.descBit, 13);
    ASSERT_LT(b.ascBit, 13);
    // Each character bit maps to a distinct number char * 13 + bit in the range 0 to 129. Given
    // the bounds asserted above, 130 distinct values means no bit of the ten characters is left
    // unused.
    slots.insert(b.descChar * 13 + b.descBit);
    slots.insert(b.ascChar * 13 + b.ascBit);
  }
  EXPECT_EQ(slots.size(), 130u);
}

}  // namespace
}  // namespace qpx
