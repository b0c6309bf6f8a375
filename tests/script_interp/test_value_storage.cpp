// Copying, moving and overwriting values, including a value overwritten by a part of itself (the
// interpreter does `a := a[1]` this way), for every kind.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "meta/Value.h"

namespace qpx::test {
namespace {

// Minimal Object subclass with only ClassName overridden, so the tests have a concrete object for
// a Value to refer to.
class TStoredThing : public Object {
public:
  std::string_view ClassName() const override { return "TStoredThing"; }
};

// Builds one value from each constructor the tests use: empty, null, both booleans, a negative and
// a positive 32-bit integer, a 64-bit integer outside the 32-bit range, a double, a currency, a
// date-time, a long and an empty string, an array mixing kinds, and a reference to obj.
std::vector<Value> OneOfEachKind(const Object* obj) {
  return {Value(),
          Value::Null(),
          Value(true),
          Value(false),
          Value(std::int32_t{-1}),
          Value(std::int32_t{7}),
          Value(std::int64_t{-9000000000}),
          Value(-0.5),
          Value(Currency::FromScaled(-12345)),
          Value(DateTime{45000.25}),
          Value("a text longer than the small-string buffer of the library"),
          Value(""),
          Value(Value::ArrayType{Value(1), Value("x")}),
          Value::FromObject(obj)};
}

// For each value in the list this checks copy and move construction, copy and move assignment over
// every value in the list (all 14 by 14 pairs), and assignment from a reference to itself.
TEST(ValueStorage, CopiesMovesAndOverwritesEveryKind) {
  TStoredThing obj;
  const std::vector<Value> kinds = OneOfEachKind(&obj);
  for (const Value& a : kinds) {
    // Tags any failure inside this iteration with the kind name of a.
    SCOPED_TRACE(ValueKindName(a.Kind()));
    Value copy(a);
    EXPECT_TRUE(copy == a);
    // Moves from the copy rather than from a, so a stays intact as the reference for the
    // comparison.
    Value moved(std::move(copy));
    EXPECT_TRUE(moved == a);
    // Every kind over every other kind, by copy and by move.
    for (const Value& b : kinds) {
      // A fresh target is built on each pass because the assignment replaces its contents.
      Value target(b);
      target = a;
      EXPECT_TRUE(target == a) << "over " << ValueKindName(b.Kind());
      Value target2(b);
      // The move takes its value from a local copy, so the shared kinds list is never left
      // moved-from.
      Value source(a);
      target2 = std::move(source);
      EXPECT_TRUE(target2 == a) << "moved over " << ValueKindName(b.Kind());
    }
    Value self(a);
    // Assigning through a reference to the same object must leave the value equal to a, not
    // released before it is read.
    const Value& alias = self;
    self = alias;
    EXPECT_TRUE(self == a);
  }
  // Equality still tells kinds and contents apart.
  EXPECT_FALSE(Value(true) == Value(false));
  // The same number in two integer widths compares unequal, so == also compares the kind.
  EXPECT_FALSE(Value(std::int32_t{1}) == Value(std::int64_t{1}));
  // An empty Value and Value::Null() are distinct kinds.
  EXPECT_FALSE(Value() == Value::Null());
  EXPECT_FALSE(Value("a") == Value("b"));
  // GetInt64 and ToInt64 both accept a 32-bit value and keep its sign: -1 reads back as -1, not
  // 4294967295.
  EXPECT_EQ(Value(std::int32_t{-1}).GetInt64(), -1);
  EXPECT_EQ(Value(std::int32_t{-1}).ToInt64(), -1);
}

// Each block rebuilds a because the assignment consumes it; the source is an element inside a's
// own array, so it must still be readable while that array is being replaced.
TEST(ValueStorage, OverwrittenByItsOwnElement) {
  // 100 characters of 'z', used as the long text stored inside the arrays.
  const std::string longText(100, 'z');
  Value::ArrayType inner{Value(std::int32_t{5}), Value(longText)};
  {
    Value a(Value::ArrayType{Value(std::int32_t{3}), Value(longText), Value(inner)});
    a = a.GetArray()[0];  // scalar from inside the array being released
    EXPECT_EQ(a.GetInt32(), 3);
  }
  {
    Value a(Value::ArrayType{Value(std::int32_t{3}), Value(longText), Value(inner)});
    a = a.GetArray()[1];
    EXPECT_EQ(a.GetString(), longText);
  }
  {
    Value a(Value::ArrayType{Value(std::int32_t{3}), Value(longText), Value(inner)});
    a = a.GetArray()[2];  // an array held only by the array it replaces
    ASSERT_TRUE(a.IsArray());
    EXPECT_EQ(a.GetArray()[1].GetString(), longText);
  }
  {
    Value a(Value::ArrayType{Value(std::int32_t{3}), Value(longText), Value(inner)});
    // Same as the block above, but moving out of the element through MutableArray instead of
    // copying it.
    a = std::move(a.MutableArray()[1]);
    EXPECT_EQ(a.GetString(), longText);
  }
  {
    Value a(Value::ArrayType{Value(std::int32_t{3}), Value(longText), Value(inner)});
    a = std::move(a.MutableArray()[2]);
    ASSERT_TRUE(a.IsArray());
    EXPECT_EQ(a.GetArray()[0].GetInt32(), 5);
  }
}

// The copy b is changed through MutableArray; a must keep its original element 1.
TEST(ValueStorage, ArraysAreSharedUntilWritten) {
  Value a(Value::ArrayType{Value(std::int32_t{1})});
  Value b = a;
  b.MutableArray()[0] = Value("changed");
  EXPECT_EQ(a.GetArray()[0].GetInt32(), 1);
  EXPECT_EQ(b.GetArray()[0].GetString(), "changed");
}

TEST(ValueStorage, AppendGrowsOnlyThatText) {
  Value a("abc");
  Value b = a;
  // Appending to a changes only a; the copy b still reads "abc".
  a.AppendString("def");
  EXPECT_EQ(a.GetString(), "abcdef");
  EXPECT_EQ(b.GetString(), "abc");
  Value n(std::int32_t{1});
  // AppendString on a value that is not text throws ValueError instead of converting it.
  EXPECT_THROW(n.AppendString("x"), ValueError);
}

// A copied object reference reports nullptr and dangling once the object is destroyed.
TEST(ValueStorage, ObjectReferencesOutliveTheirObject) {
  auto obj = std::make_unique<TStoredThing>();
  Value v = Value::FromObject(obj.get());
  Value copy = v;
  EXPECT_EQ(copy.GetObject(), obj.get());
  obj.reset();
  EXPECT_EQ(copy.GetObject(), nullptr);
  EXPECT_TRUE(copy.GetObjectRef().IsDangling());
  // The original and the copy still compare equal after the object has gone.
  EXPECT_TRUE(copy == v);
}

}  // namespace
}  // namespace qpx::test
