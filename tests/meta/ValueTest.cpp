/*
 * Exercises Value, the tagged variant used for property values: which kind each constructor
 * yields, how exact getters refuse other kinds while To* converters convert, and the text each
 * kind formats to. It also covers rounding and parsing in numeric conversions, exact error
 * messages, object references that notice when their target is destroyed, copy-on-write arrays,
 * freeing of deep nesting without recursion, and free parsers that ignore the C locale.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <limits>

#include "meta/Value.h"

namespace qpx {
namespace {

// A minimal Object subclass, so FromObject has a live target whose destruction the reference can
// observe.
struct Thing : Object {
  std::string_view ClassName() const override { return "TThing"; }
};

TEST(Value, KindsAndExactAccess) {
  EXPECT_TRUE(Value().IsEmpty());
  EXPECT_TRUE(Value::Null().IsNull());
  // Null and Empty are separate kinds and do not compare equal.
  EXPECT_FALSE(Value::Null() == Value());
  EXPECT_EQ(Value(true).Kind(), ValueKind::Boolean);
  EXPECT_EQ(Value(std::int32_t{5}).Kind(), ValueKind::Int32);
  EXPECT_EQ(Value(std::int64_t{5}).Kind(), ValueKind::Int64);
  EXPECT_EQ(Value(2.5).Kind(), ValueKind::Double);
  EXPECT_EQ(Value(Currency{12345}).Kind(), ValueKind::Currency);
  EXPECT_EQ(Value(DateTime{1.5}).Kind(), ValueKind::DateTime);
  EXPECT_EQ(Value("x").Kind(), ValueKind::String);
  // FromInteger picks Int32 when the value fits, otherwise Int64: 1 << 40 = 1099511627776 exceeds
  // the Int32 range.
  EXPECT_EQ(Value::FromInteger(1LL << 40).Kind(), ValueKind::Int64);
  EXPECT_EQ(Value::FromInteger(-7).Kind(), ValueKind::Int32);
  // Get* accessors are exact: a String holding "1" is not converted, yet widening Int32 to Int64
  // is allowed.
  EXPECT_THROW(Value("1").GetInt32(), ValueError);
  EXPECT_THROW(Value(1.0).GetString(), ValueError);
  EXPECT_EQ(Value(std::int32_t{3}).GetInt64(), 3);
}

TEST(Value, ObjectReferencesAreNotNumbersAndKnowWhenTheObjectDies) {
  auto t = std::make_unique<Thing>();
  Value v = Value::FromObject(t.get());
  EXPECT_TRUE(v.IsObject());
  // An object reference is not a number, so numeric and text conversions throw instead of exposing
  // the address.
  EXPECT_FALSE(v.IsNumber());
  EXPECT_THROW(v.ToInt64(), ValueError);
  EXPECT_THROW(v.ToDouble(), ValueError);
  EXPECT_THROW(v.ToString(), ValueError);
  EXPECT_EQ(v.GetObject(), t.get());
  Value copy = v;
  EXPECT_TRUE(copy == v);
  // After the object dies, the copy reports nullptr and a dangling reference, so references track
  // lifetime.
  t.reset();
  EXPECT_EQ(copy.GetObject(), nullptr);
  EXPECT_TRUE(copy.GetObjectRef().IsDangling());
  // A new object at a possibly reused address is a different object.
  auto t2 = std::make_unique<Thing>();
  // Equality needs the same object, not only the same address.
  EXPECT_FALSE(Value::FromObject(t2.get()) == copy);
  EXPECT_TRUE(Value::FromObject(nullptr).GetObjectRef().IsNil());
}

// Currency is scaled by 10000, so 125000 prints as 12.5 and -1 as -0.0001. A DateTime with no
// fraction prints only the date, a pure fraction only the time (0.25 is 06:00:00), and both parts
// print both.
TEST(Value, ToStringOfEachKind) {
  struct Case {
    Value v;
    const char* text;
  } cases[] = {
      {Value(), ""},
      {Value::Null(), ""},
      {Value(true), "True"},
      {Value(false), "False"},
      {Value(std::int32_t{-42}), "-42"},
      {Value(std::int64_t{1} << 40), "1099511627776"},
      {Value(0.5), "0.5"},
      {Value(1e20), "1E20"},
      {Value(1.5e-7), "1.5E-7"},
      {Value(94.48825), "94.48825"},
      {Value(0.1 + 0.2), "0.3"},
      {Value(-3.0), "-3"},
      {Value(Currency{125000}), "12.5"},
      {Value(Currency{-1}), "-0.0001"},
      {Value(DateTime{0}), "1899-12-30"},
      {Value(DateTime{45000}), "2023-03-15"},
      {Value(DateTime{45000.75}), "2023-03-15 18:00:00"},
      {Value(DateTime{0.25}), "06:00:00"},
      {Value(DateTime{-1}), "1899-12-29"},
      {Value("text"), "text"},
  };
  // The kind name is streamed so that a failure shows which kind misformatted.
  for (const Case& c : cases) EXPECT_EQ(c.v.ToString(), c.text) << ValueKindName(c.v.Kind());
}

TEST(Value, NumericConversions) {
  // Rounding is half to even: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2, and Currency 25000 (2.5)
  // behaves the same.
  EXPECT_EQ(Value(2.5).ToInt64(), 2);  // half to even
  EXPECT_EQ(Value(3.5).ToInt64(), 4);
  EXPECT_EQ(Value(-2.5).ToInt32(), -2);
  EXPECT_EQ(Value(Currency{25000}).ToInt64(), 2);
  EXPECT_EQ(Value(Currency{35000}).ToInt64(), 4);
  EXPECT_EQ(Value(Currency{-25000}).ToInt64(), -2);
  // Surrounding spaces are ignored, and '$' marks hex: 1F is 31.
  EXPECT_EQ(Value(" 12 ").ToInt32(), 12);
  EXPECT_EQ(Value("$1F").ToInt32(), 31);
  EXPECT_EQ(Value("2,5").ToDouble(), 2.5);
  // A space is taken as a thousands separator and the comma as the decimal point.
  EXPECT_EQ(Value("1 000,5").ToDouble(), 1000.5);
  // Text with a fraction is parsed as a float and then rounded: 1.5 goes to the even value 2.
  EXPECT_EQ(Value("1.5").ToInt64(), 2);
  EXPECT_EQ(Value().ToDouble(), 0);
  EXPECT_EQ(Value(true).ToInt32(), 1);
  // ToCurrency multiplies by 10000: 1.25 gives 12500 and 7 gives 70000.
  EXPECT_EQ(Value(1.25).ToCurrency().scaled, 12500);
  EXPECT_EQ(Value(std::int32_t{7}).ToCurrency().scaled, 70000);
  EXPECT_DOUBLE_EQ(Value(Currency{12345}).ToDouble(), 1.2345);
  EXPECT_EQ(Value(std::int32_t{3}).ToDateTime().days, 3);
}

TEST(Value, ConversionErrorsAreClear) {
  try {
    Value("abc").ToDouble();
    FAIL();
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "'abc' is not a valid floating point value");
  }
  try {
    Value("1x").ToInt32();
    FAIL();
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "'1x' is not a valid integer value");
  }
  try {
    Value::Null().ToInt32();
    FAIL();
  } catch (const ValueError& e) {
    // The text for an Int32 request names Int64, and the test pins that exact message.
    EXPECT_STREQ(e.what(), "Could not convert variant of type (Null) into type (Int64)");
  }
  // Out-of-range values throw instead of truncating: 1 << 40 exceeds Int32, 1e300 exceeds Int64
  // and Currency, and NaN has no integer.
  EXPECT_THROW(Value(std::int64_t{1} << 40).ToInt32(), ValueError);
  EXPECT_THROW(Value(1e300).ToInt64(), ValueError);
  EXPECT_THROW(Value(std::numeric_limits<double>::quiet_NaN()).ToInt64(), ValueError);
  EXPECT_THROW(Value(1e300).ToCurrency(), ValueError);
  EXPECT_THROW(Value("maybe").ToBoolean(), ValueError);
  // Arrays have no text form.
  EXPECT_THROW(Value(Value::ArrayType{}).ToString(), ValueError);
  EXPECT_EQ(Value::Null().ToString(), "");
}

TEST(Value, BooleanFromText) {
  EXPECT_TRUE(Value("TRUE").ToBoolean());
  EXPECT_FALSE(Value(" false ").ToBoolean());
  // Besides true and false (any case, trimmed), numeric text converts by value, nonzero being
  // true.
  EXPECT_TRUE(Value("2").ToBoolean());
  EXPECT_FALSE(Value("0").ToBoolean());
}

TEST(Value, ArraysCopyOnWrite) {
  Value a(Value::ArrayType{Value(std::int32_t{1}), Value("two")});
  Value b = a;
  // MutableArray detaches b from the storage it shared with a, so a keeps 2 elements.
  b.MutableArray().push_back(Value(3.0));
  EXPECT_EQ(a.GetArray().size(), 2u);
  EXPECT_EQ(b.GetArray().size(), 3u);
  EXPECT_FALSE(a == b);
  b.MutableArray().pop_back();
  // Equality compares contents, so removing the added element makes them equal again.
  EXPECT_TRUE(a == b);
}

// Scripts can nest arrays as deep as they like (a := [a] in a loop); freeing them must not
// recurse once per level.
TEST(Value, DeeplyNestedArraysAreFreedWithoutRecursion) {
  Value v = Value(Value::ArrayType{});
  // Each pass wraps the previous value in a one-element array, moving it so that nothing is
  // copied, which builds 1,000,000 levels.
  for (int i = 0; i < 1000000; ++i) v = Value(Value::ArrayType{std::move(v)});
  ASSERT_TRUE(v.IsArray());
  EXPECT_EQ(v.GetArray().size(), 1u);
  // A destructor that recursed once per level would need a million stack frames here.
  v = Value();  // frees the whole chain
  EXPECT_TRUE(v.IsEmpty());
}

TEST(Value, ParsersRejectGarbageAndIgnoreTheLocale) {
  double d = 0;
  // Empty text, trailing garbage and a value beyond the range of double are all rejected.
  EXPECT_FALSE(ParseTolerantFloat("", d));
  EXPECT_FALSE(ParseTolerantFloat("1.2.3x", d));
  EXPECT_FALSE(ParseTolerantFloat("1e999", d));
  EXPECT_TRUE(ParseTolerantFloat("439,65337", d));
  EXPECT_DOUBLE_EQ(d, 439.65337);
  long double ld = 0;
  // Under a decimal-comma locale the parser still accepts '.' and FormatGeneralFloat still writes
  // it.
  const char* old = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  EXPECT_TRUE(ParseTolerantFloat("1.25", ld));
  EXPECT_EQ(ld, 1.25L);
  EXPECT_EQ(FormatGeneralFloat(1.25), "1.25");
  std::setlocale(LC_NUMERIC, old ? "C" : "C");
  std::int64_t i = 0;
  // Twenty digits overflow Int64, while the minimum value, one beyond the maximum in magnitude,
  // parses exactly.
  EXPECT_FALSE(ParseInteger("99999999999999999999", i));
  EXPECT_TRUE(ParseInteger("-9223372036854775808", i));
  EXPECT_EQ(i, std::numeric_limits<std::int64_t>::min());
}

}  // namespace
}  // namespace qpx
