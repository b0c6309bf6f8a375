/*
 * Tests TqpxVariables as an ordered list in which a name that starts with a space is a category
 * header, grouping the variables that follow it up to the next header. Each test builds a list
 * with Set and reads it back through GetCategoriesList, GetVariablesList and Items. The lists are
 * changed with AddVariable, Insert and the Delete methods, and round-tripped through SaveToStream
 * and LoadFromStream on a MemoryStream. Name lookups in these expectations ignore case.
 */
#include <gtest/gtest.h>

#include "core/data/Variables.h"
#include "xml/XML.h"

namespace qpx {
namespace {

// " A" [a1 a2] " B" [b1]  with x0 before the first category
TqpxVariables Sample() {
  TqpxVariables v;
  // Set appends in call order, so x0 sits before any header, then " A" with a1 and a2, then " B"
  // with b1; each value is the name plus "-value".
  for (const char* n : {"x0", " A", "a1", "a2", " B", "b1"}) v.Set(n, Value(std::string(n) + "-value"));
  return v;
}

std::vector<std::string> Names(const TqpxVariables& v) {
  std::vector<std::string> out;
  // Walks by index so the result keeps list order, with headers listed under their leading space.
  for (int i = 0; i < v.Count(); ++i) out.push_back(v.Items(i).Name);
  return out;
}

TEST(VariablesTest, CategoriesGroupTheFollowingVariables) {
  TqpxVariables v = Sample();
  std::vector<std::string> list;
  v.GetCategoriesList(list);
  EXPECT_EQ(list, (std::vector<std::string>{"A", "B"}));
  // The category name is matched without its leading space and without case, so "a" finds " A".
  v.GetVariablesList("a", list);
  EXPECT_EQ(list, (std::vector<std::string>{"a1", "a2"}));
  // An empty category selects the variables before the first header, here only x0.
  v.GetVariablesList("", list);
  EXPECT_EQ(list, (std::vector<std::string>{"x0"}));
  // An unknown category empties the output list instead of leaving the previous x0 in it.
  v.GetVariablesList("missing", list);
  EXPECT_TRUE(list.empty());
}

TEST(VariablesTest, AddVariable) {
  TqpxVariables v = Sample();
  // a3 goes right after the last variable of A, before the " B" header.
  v.AddVariable("A", "a3", Value(3));
  v.AddVariable("B", "b2", Value(4));  // the last category: appended
  EXPECT_EQ(Names(v), (std::vector<std::string>{"x0", " A", "a1", "a2", "a3", " B", "b1", "b2"}));
  v.AddVariable("nope", "z", Value(1));  // unknown category: nothing
  EXPECT_EQ(v.IndexOf("z"), -1);
  v.AddVariable("B", "A1", Value(9));  // exists elsewhere: only its value changes
  EXPECT_EQ(v.Count(), 8);
  EXPECT_EQ(v.Get("a1").ToInt32(), 9);
}

TEST(VariablesTest, DeleteCategoryKeepsOtherCategories) {
  TqpxVariables v = Sample();
  // Placed at index 3, between a2 and " B"; the expected names show it was deleted as part of A
  // instead of ending A early.
  v.Insert(3).Name = "";  // a variable without a name is not a header
  v.DeleteCategory("a");
  EXPECT_EQ(Names(v), (std::vector<std::string>{"x0", " B", "b1"}));
  v.DeleteVariable("B1");
  EXPECT_EQ(Names(v), (std::vector<std::string>{"x0", " B"}));
  // A deleted name gives a null Value rather than an exception.
  EXPECT_TRUE(v.Get("b1").IsNull());
  v.Set("new", Value(1));
  EXPECT_EQ(v.Items(v.Count() - 1).Name, "new");
}

TEST(VariablesTest, ExpressionTextsSurviveAFileExactly) {
  TqpxVariables v;
  v.Set(" Totals", Value(""));
  // Mixes characters that XML escapes or normalizes (angle brackets, quotes, ampersand, CR LF), so
  // the exact match after reloading shows they come back unchanged.
  const std::string expr = "<Customers.\"Rate\"> * 0.1 & 'a<b>'\r\nsecond line";
  v.Set("Discount", Value(expr));
  v.Set("Count", Value(12));
  MemoryStream s;
  v.SaveToStream(s);
  EXPECT_NE(s.Data().find("<variables>"), std::string::npos);
  EXPECT_NE(s.Data().find("Name=\"Discount\""), std::string::npos);
  s.SetPosition(0);
  TqpxVariables back;
  // Loading replaces the whole list, so this entry must be gone afterwards.
  back.Set("stale", Value(1));
  back.LoadFromStream(s);
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(back.Get("Discount").GetString(), expr);  // kept as text, never evaluated here
  EXPECT_EQ(back.Get("Count").ToString(), "12");
  EXPECT_TRUE(back.Items(0).IsCategory());
  EXPECT_EQ(back.IndexOf("stale"), -1);
}

TEST(VariablesTest, OnlyAVariablesDocumentIsRead) {
  // The root is matched without case, and only item elements are read, so the first document gives
  // one variable and the style document none.
  for (const char* doc : {"<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?><VARIABLES><item Name=\"a\" Value=\"1\"/><other Name=\"b\"/></VARIABLES>",
                          "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?><style><item Name=\"a\" Value=\"1\"/></style>"}) {
    MemoryStream s{std::string(doc)};
    TqpxVariables v;
    v.Set("old", Value(1));
    v.LoadFromStream(s);
    // The old contents are cleared in both cases, even when the root is not a variables element.
    EXPECT_EQ(v.IndexOf("old"), -1);
    EXPECT_EQ(v.Count(), std::string(doc).find("VARIABLES") != std::string::npos ? 1 : 0) << doc;
  }
  MemoryStream bad{std::string("<variables><item Name=\"a\"")};
  TqpxVariables v;
  // Truncated XML makes LoadFromStream throw TqpxInvalidXMLException.
  EXPECT_THROW(v.LoadFromStream(bad, "vars.xml"), TqpxInvalidXMLException);
}

// qpxGlobalVariables gives the same list on every call; the test deletes its entry again to leave
// that shared state as it was.
TEST(VariablesTest, GlobalVariablesAreOneList) {
  qpxGlobalVariables().Set("CopyName0", Value("Original"));
  EXPECT_EQ(qpxGlobalVariables().Get("copyname0").ToString(), "Original");
  qpxGlobalVariables().DeleteVariable("CopyName0");
  EXPECT_TRUE(qpxGlobalVariables().Get("CopyName0").IsNull());
}

}  // namespace
}  // namespace qpx
