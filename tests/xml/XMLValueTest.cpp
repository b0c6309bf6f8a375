// Attribute text of variant values.
#include "TestUtil.h"
#include "xml/XMLValue.h"

namespace qpx {
namespace {

// Each case pairs a value with the attribute text VariantToXMLValue must give: booleans become 1
// or 0, markup characters and CR, LF become decimal references, and empty, null and array values
// give empty text.
TEST(VariantToXMLValueTest, EveryKind) {
  struct {
    Value v;
    const char* text;
  } cases[] = {
      {Value(true), "1"},
      {Value(false), "0"},
      {Value(std::int32_t{-42}), "-42"},
      {Value(std::int64_t{9000000000LL}), "9000000000"},
      {Value(2.5), "2.5"},
      {Value(1.0 / 3.0), "0.333333333333333"},
      {Value(Currency::FromScaled(12345)), "1.2345"},
      {Value("a \"b\" <c> & d\r\n"), "a &#34;b&#34; &#60;c&#62; &#38; d&#13;&#10;"},
      {Value(), ""},
      {Value::Null(), ""},
      {Value(Value::ArrayType{Value(1), Value(2)}), ""},
  };
  // The kind name streamed on failure shows which case broke.
  for (const auto& c : cases) EXPECT_EQ(VariantToXMLValue(c.v), c.text) << ValueKindName(c.v.Kind());
  EXPECT_EQ(VariantToXMLValue(Value(DateTime{45000.5})), FormatDateTime(DateTime{45000.5}));
}

}  // namespace
}  // namespace qpx
