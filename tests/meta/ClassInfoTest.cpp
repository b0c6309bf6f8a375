/*
 * Registers two test classes and two enums in the global class registry once per suite, then
 * checks how a derived class's property list is ordered when it redeclares or publishes base
 * properties. It also checks that redeclarations change the derived class only, that getters and
 * setters are reached through Value with conversion by property kind, and that the registry
 * refuses duplicate names and unknown bases. Class, property and enum lookups are
 * case-insensitive, as the mixed-case queries show. A last test checks TStrings line splitting and
 * name=value lookup.
 */
#include <gtest/gtest.h>

#include "meta/ClassInfo.h"
#include "meta/Strings.h"

namespace qpx {
namespace {

enum class Align { alLeft, alRight, alCenter };
enum class Opt { opA, opB, opC };

// The registry binds these accessors by member pointer, so each property in SetUpTestSuite reads
// and writes the matching private field.
class TBase : public Object {
public:
  std::string_view ClassName() const override { return "TTestBase"; }
  int GetCount() const { return count_; }
  void SetCount(int v) { count_ = v; }
  const std::string& GetCaption() const { return caption_; }
  void SetCaption(const std::string& v) { caption_ = v; }
  long double GetWidth() const { return width_; }
  void SetWidth(long double v) { width_ = v; }
  Align GetAlign() const { return align_; }
  void SetAlign(Align a) { align_ = a; }
  bool GetVisible() const { return visible_; }
  void SetVisible(bool v) { visible_ = v; }

private:
  int count_ = 0;
  std::string caption_;
  long double width_ = 0;
  Align align_ = Align::alLeft;
  bool visible_ = true;
};

class TDerived : public TBase {
public:
  std::string_view ClassName() const override { return "TTestDerived"; }
  SetOf<Opt> GetOptions() const { return options_; }
  void SetOptions(SetOf<Opt> o) { options_ = o; }

private:
  // Starts at {opA}, which matches the registered default 1: set values are bitmasks by ordinal,
  // so opA (ordinal 0) is 1 << 0 = 1.
  SetOf<Opt> options_{Opt::opA};
};

class ClassInfoTest : public ::testing::Test {
protected:
  // Runs once for the whole fixture because the registry is global and, as the duplicate test
  // shows, adding a name a second time throws.
  static void SetUpTestSuite() {
    RegisterMetaClasses();
    ClassRegistry& r = Registry();
    const EnumInfo* align = r.AddEnum("TTestAlign", {"alLeft", "alRight", "alCenter"});
    const EnumInfo* opt = r.AddEnum("TTestOpt", {"opA", "opB", "opC"});
    // The base name must already be registered (an unknown base throws), so RegisterMetaClasses
    // has to come first.
    auto b = r.Add<TBase>("TTestBase", "TPersistent");
    b.Prop("Count", PropKind::Integer, &TBase::GetCount, &TBase::SetCount).Default(std::int32_t{0});
    // Hidden shares Count's accessors but is only Public, so TTestBase lists it while IsPublished
    // stays false.
    b.Prop("Hidden", PropKind::Integer, &TBase::GetCount, &TBase::SetCount).Public();
    b.Prop("Caption", PropKind::String, &TBase::GetCaption, &TBase::SetCaption);
    b.Prop("Width", PropKind::Float, &TBase::GetWidth, &TBase::SetWidth);
    b.Prop("Align", PropKind::Enum, &TBase::GetAlign, &TBase::SetAlign).EnumType(align).Default(std::int32_t{0});
    b.Prop("Visible", PropKind::Enum, &TBase::GetVisible, &TBase::SetVisible).Default(true);
    auto d = r.Add<TDerived>("TTestDerived", "TTestBase");
    d.Prop("Options", PropKind::Set, &TDerived::GetOptions, &TDerived::SetOptions)
        .EnumType(opt)
        .Default(std::int32_t{1});
    // Redeclare gives the derived class its own copy of Width, so StoredConst(false) leaves the
    // TTestBase entry stored.
    d.Redeclare("Width").StoredConst(false);
    // The lowercase name still finds Count, and the default of 5 applies to TTestDerived only.
    d.Redeclare("count").Default(std::int32_t{5});
    // Publishing a public base property moves it to this class's place, after Options, instead of
    // its base position.
    d.Publish("Hidden");
  }
};

TEST_F(ClassInfoTest, PropertiesBaseFirstAndRedeclaredKeepTheirPlace) {
  const ClassInfo* c = Registry().Find("ttestderived");
  ASSERT_NE(c, nullptr);
  std::vector<std::string> names;
  for (const PropInfo* p : c->Properties()) names.push_back(p->Name());
  // A public base property published here joins at this class's place.
  EXPECT_EQ(names, (std::vector<std::string>{"Count", "Caption", "Width", "Align", "Visible", "Options", "Hidden"}));
  std::vector<std::string> baseNames;
  for (const PropInfo* p : Registry().Find("TTestBase")->Properties()) baseNames.push_back(p->Name());
  EXPECT_EQ(baseNames, (std::vector<std::string>{"Count", "Hidden", "Caption", "Width", "Align", "Visible"}));
  EXPECT_FALSE(Registry().Find("TTestBase")->FindProperty("Hidden")->IsPublished());
  EXPECT_TRUE(c->FindProperty("Hidden")->IsPublished());
  // The redeclaration changed the derived class only.
  TDerived obj;
  // IsStored takes an object, but StoredConst(false) makes the answer false for any instance.
  EXPECT_FALSE(c->FindProperty("WIDTH")->IsStored(obj));
  EXPECT_TRUE(Registry().Find("TTestBase")->FindProperty("Width")->IsStored(obj));
  EXPECT_EQ(c->FindProperty("Count")->Default()->ToInt32(), 5);
  EXPECT_EQ(Registry().Find("TTestBase")->FindProperty("Count")->Default()->ToInt32(), 0);
  EXPECT_TRUE(c->InheritsFrom("TPersistent"));
  EXPECT_FALSE(Registry().Find("TTestBase")->InheritsFrom(c));
}

TEST_F(ClassInfoTest, GettersAndSettersWorkThroughValues) {
  std::unique_ptr<Object> o = Registry().Create("TTestDerived");
  ASSERT_NE(o, nullptr);
  const ClassInfo* c = o->GetClassInfo();
  ASSERT_EQ(c, Registry().Find("TTestDerived"));
  c->FindProperty("Caption")->Set(*o, Value("hello"));
  // The comma-decimal text is accepted for a Float property and becomes 12.5.
  c->FindProperty("Width")->Set(*o, Value("12,5"));
  // Int32 2 is the third enumerator, alCenter.
  c->FindProperty("Align")->Set(*o, Value(std::int32_t{2}));
  c->FindProperty("Visible")->Set(*o, Value(false));
  c->FindProperty("Options")->Set(*o, Value(std::int32_t{6}));
  auto& d = dynamic_cast<TDerived&>(*o);
  EXPECT_EQ(d.GetCaption(), "hello");
  EXPECT_EQ(d.GetWidth(), 12.5L);
  EXPECT_EQ(d.GetAlign(), Align::alCenter);
  EXPECT_FALSE(d.GetVisible());
  EXPECT_TRUE(d.GetOptions().Contains(Opt::opB) && d.GetOptions().Contains(Opt::opC));
  EXPECT_TRUE(c->FindProperty("Visible")->IsBoolean());
  EXPECT_TRUE(c->FindProperty("Visible")->Get(*o).IsBoolean());
  // Mask 6 has bits 1 and 2 set, so SetText names opB and opC.
  EXPECT_EQ(c->FindProperty("Options")->Enum()->SetText(6), "[opB,opC]");
  // 6 differs from the registered default mask 1.
  EXPECT_FALSE(c->FindProperty("Options")->IsDefault(*o));
  EXPECT_FALSE(c->FindProperty("Count")->IsDefault(*o));  // the derived default is 5, the value 0
  // Text that is not an integer cannot be stored in an Integer property and raises ValueError.
  EXPECT_THROW(c->FindProperty("Count")->Set(*o, Value("x")), ValueError);
}

TEST_F(ClassInfoTest, WrongObjectClassIsRefusedNotMisread) {
  TStrings s;
  const PropInfo* p = Registry().Find("TTestBase")->FindProperty("Caption");
  // TStrings is not a TBase, so Get throws instead of reading its memory as a TBase.
  EXPECT_THROW(p->Get(s), Exception);
}

TEST_F(ClassInfoTest, RegistryRefusesDuplicatesAndUnknownBases) {
  // The duplicate check ignores case, so a lowercase copy of an existing name is refused.
  EXPECT_THROW(Registry().AddClass("ttestbase", "TPersistent", nullptr), Exception);
  EXPECT_THROW(Registry().AddClass("TNoBase", "TMissing", nullptr), Exception);
  // Create returns nullptr for TPersistent instead of throwing.
  EXPECT_EQ(Registry().Create("TPersistent"), nullptr);
  // Enum Find ignores case and returns the ordinal: alCenter is 2.
  EXPECT_EQ(Registry().FindEnum("ttestalign")->Find("ALCENTER"), 2);
  EXPECT_THROW(Registry().AddEnum("TTestAlign", {"x"}), Exception);
}

TEST(Strings, TextSplitsAtAnyLineBreak) {
  TStrings s;
  // CR LF, LF and a lone CR each end a line, and the final break adds no empty line, which gives 4
  // lines.
  s.SetText("a\r\nb\nc\rd\r\n");
  EXPECT_EQ(s.Count(), 4);
  // GetText rejoins every line with CR LF, including after the last one.
  EXPECT_EQ(s.GetText(), "a\r\nb\r\nc\r\nd\r\n");
  EXPECT_EQ(s.GetTextNoFinalBreak(), "a\r\nb\r\nc\r\nd");
  s.SetText("");
  EXPECT_EQ(s.Count(), 0);
  s.SetText("x=1\r\nY=2");
  // ValueOf matches the name before '=' without regard to case, while IndexOf compares whole
  // lines.
  EXPECT_EQ(s.ValueOf("y"), "2");
  EXPECT_EQ(s.IndexOf("X=1"), 0);
}

}  // namespace
}  // namespace qpx
