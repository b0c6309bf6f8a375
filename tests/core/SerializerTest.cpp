/*
 * Tests how TqpxXMLSerializer writes components as XML attributes and reads them back. A tree
 * built by Build must save byte for byte as the tree.qt3 fixture and reload to the same bytes.
 * References to other objects are resolved only once the whole tree is read. Bad values, unknown
 * classes and excessive nesting leave error lines and loading goes on, while malformed XML throws.
 * Other tests cover defaults, locale-independent number output, Assign and AssignAll, and
 * single-object strings. A compiled plan must read a description exactly as reading its text
 * would.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <sstream>

#include "TestClasses.h"
#include "core/XMLSerializer.h"
#include "platform/Stream.h"
#include "xml/XML.h"

namespace qpx::test {
namespace {

// defaults goes to SaveToStream's third parameter; the returned string is the whole template.
std::string Save(TqpxComponent& c, bool defaults = false) {
  MemoryStream m;
  c.SaveToStream(m, true, defaults);
  return m.Data();
}

// Problems with values or classes end up in the root's errors list, while malformed XML throws
// from LoadFromStream.
void Load(TqpxComponent& c, const std::string& text) {
  MemoryStream m(text);
  c.LoadFromStream(m);
}

std::string ReadFixture(const std::string& name) {
  return ReadFileToString(std::string(QPX_TEST_DATA) + "/core/" + name);
}

class SerializerTest : public ::testing::Test {
protected:
  void SetUp() override { RegisterTestClasses(); }

  // A small tree with something of every kind.
  void Build(TTestRoot& r) {
    // The script text uses CR LF line ends, which the round trip must keep.
    r.Script().SetText("begin\r\n\r\nend.");
    auto* band = TqpxComponent::Create<TTestBand>(&r);
    band->SetName("Band1");
    band->SetBounds(0, 20, 718.1107, 18.89765);
    auto* m = TqpxComponent::Create<TTestMemoView>(band);
    m->SetName("Memo1");
    m->SetBounds(0, 0, 94.48825L, 18.89765L);
    m->text = "[Customers.\"Company\"]\r\nline 2 <&>";
    m->align = baRight;
    m->dataField = "Company";
    // In binary 0.1+0.2 is not 0.3. The byte-for-byte round trip shows the value is written with
    // enough digits to read back exactly.
    m->ratio = 0.1 + 0.2;
    // blob holds a zero byte and a 0xFF byte, so binary data must survive the trip.
    m->blob = std::string("\x00\x01\xFF", 3);
    m->tagValue = Value(std::int32_t{42});
    m->SetRestrictions({rfDontMove, rfDontDelete});
    FontData f;
    f.name = "Times New Roman";
    f.size = 12;
    f.style = {fsBold};
    m->SetFont(f);
    auto* m2 = TqpxComponent::Create<TTestMemoView>(band);
    m2->SetName("Memo2");
    m2->link = m;
  }
};

TEST_F(SerializerTest, TemplateMatchesTheFixtureAndRoundTripsByteForByte) {
  TTestRoot r;
  Build(r);
  std::string first = Save(r);
  EXPECT_EQ(first, ReadFixture("tree.qt3")) << first;
  TTestRoot copy;
  Load(copy, first);
  // The message is built only when the check fails, and then errors is not empty, so front() is
  // valid.
  EXPECT_TRUE(copy.errors.empty()) << copy.errors.front();
  // Saving the reloaded copy must give exactly the same text again.
  EXPECT_EQ(Save(copy), first);
  auto* m = dynamic_cast<TTestMemoView*>(copy.FindObject("Memo1"));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->text, "[Customers.\"Company\"]\r\nline 2 <&>");
  EXPECT_EQ(m->blob, std::string("\x00\x01\xFF", 3));
  EXPECT_EQ(m->GetWidth(), 94.48825L);
  EXPECT_EQ(m->align, baRight);
  EXPECT_EQ(m->Font().GetName(), "Times New Roman");
  EXPECT_FALSE(m->GetParentFont());
  // The reference written before its target's element... resolved after the whole tree.
  auto* m2 = dynamic_cast<TTestMemoView*>(copy.FindObject("Memo2"));
  ASSERT_NE(m2, nullptr);
  EXPECT_EQ(m2->link, m);
  EXPECT_EQ(m2->tagValue.ToString(), "");  // variants are always written, empty here
}

TEST_F(SerializerTest, DefaultsAreLeftOutUnlessAsked) {
  TTestMemoView m;
  TqpxXMLSerializer s;
  // Every attribute comes out with a leading space, in the order shown.
  std::string plain = s.ObjToXML(m);
  // Floats and the variant are always written, a string list (none here), defaults never.
  EXPECT_EQ(plain, " Left=\"0\" Top=\"0\" Width=\"0\" Height=\"0\" Ratio=\"0\" TagValue=\"\" Text=\"\"");
  s.SerializeDefaultValues = true;
  std::string all = s.ObjToXML(m);
  // With SerializeDefaultValues on, default values are written as well, and Align's default is
  // written by name.
  EXPECT_NE(all.find(" Anchors=\"3\""), std::string::npos) << all;
  EXPECT_NE(all.find(" Align=\"baNone\""), std::string::npos);
  EXPECT_NE(all.find(" Visible=\"True\""), std::string::npos);
  EXPECT_NE(all.find(" DataField=\"\""), std::string::npos);
  EXPECT_EQ(all.find("Font."), std::string::npos);  // stored only when ParentFont is off
  TTestRoot r;
  std::string rootText = s.ObjToXML(r);
  EXPECT_NE(rootText.find(" ScriptText.Text=\"\""), std::string::npos);  // an empty list is written
  EXPECT_NE(rootText.find(" Flag=\"False\""), std::string::npos);      // no declared default
}

// Tolerant reading accepts a comma as the decimal mark and a space between digit groups.
// Enumerations are read by number (2 gives baRight) or by name in any case. Spaces around the
// attribute are allowed.
TEST_F(SerializerTest, ValuesReadTolerantly) {
  struct Case {
    const char* attrs;
    long double left;
    TqpxAlign align;
  } cases[] = {
      {"Left=\"439,65337\" Align=\"2\"", 439.65337L, baRight},
      {"Left=\"439.65337\" Align=\"baRight\"", 439.65337L, baRight},
      {"Left=\"1 000,5\" Align=\"BACENTER\"", 1000.5L, baCenter},
      {"  Left = \"-3\"   Align=\"baClient\"", -3, baClient},
  };
  for (const Case& c : cases) {
    TTestMemoView m;
    TqpxXMLSerializer s;
    s.XMLToObj(c.attrs, m);
    EXPECT_TRUE(s.Errors().empty()) << c.attrs;
    EXPECT_NEAR(static_cast<double>(m.GetLeft()), static_cast<double>(c.left), 1e-9) << c.attrs;
    EXPECT_EQ(m.align, c.align) << c.attrs;
  }
}

TEST_F(SerializerTest, FloatsAreWrittenWithAPointWhateverTheLocale) {
  // Switches to a locale with a decimal comma, trying German first and then French. If neither is
  // installed, the test runs in the current locale.
  const char* de = std::setlocale(LC_ALL, "de_DE.UTF-8");
  if (!de) de = std::setlocale(LC_ALL, "fr_FR.UTF-8");
  TTestMemoView m;
  m.SetLeft(12.5L);
  TqpxXMLSerializer s;
  std::string text = s.ObjToXML(m);
  // The C locale is restored before the check, so a failure does not leave the process in another
  // locale.
  std::setlocale(LC_ALL, "C");
  EXPECT_NE(text.find("Left=\"12.5\""), std::string::npos) << text;
}

// Each bad value keeps the old one, as Left stays 7, while the valid Top and Width still apply.
// The error lines come out sorted, not in input order. Unknown properties, unknown dotted names
// and the bare Height give no line at all.
TEST_F(SerializerTest, BadValuesGiveOneLineEachAndKeepTheOldValue) {
  TTestMemoView m;
  m.SetName("Memo1");
  m.SetLeft(7);
  TqpxXMLSerializer s;
  s.XMLToObj("Left=\"abc\" Top=\"5\" Align=\"baNowhere\" Align=\"99\" Restrictions=\"x\" Visible=\"maybe\" "
             "Width=\"3\" Unknown=\"1\" Font.Bogus=\"1\" Nothing.Name=\"x\" Height",
             m);
  EXPECT_EQ(m.GetLeft(), 7);
  EXPECT_EQ(m.GetTop(), 5);
  EXPECT_EQ(m.GetWidth(), 3);
  std::vector<std::string> expected = {
      "Memo1.Align: Invalid property value \"99\"",
      "Memo1.Align: Invalid property value \"baNowhere\"",
      "Memo1.Left: 'abc' is not a valid floating point value",
      "Memo1.Restrictions: 'x' is not a valid integer value",
      "Memo1.Visible: Invalid property value \"maybe\"",
  };
  EXPECT_EQ(s.Errors(), expected);
}

// The fixture has one unknown class. It gives a single error line, its own children are skipped,
// and the objects around it still load.
TEST_F(SerializerTest, UnknownClassGivesOneLineAndTheRestLoads) {
  TTestRoot r;
  Load(r, ReadFixture("unknown-class.qt3"));
  ASSERT_EQ(r.errors.size(), 1u);
  // The line says where: the unknown element's start tag.
  EXPECT_EQ(r.errors[0], "Cannot find class TqpxChartView (line 5, column 5)");
  EXPECT_NE(r.FindObject("Memo1"), nullptr);
  EXPECT_NE(r.FindObject("Memo3"), nullptr);
  EXPECT_EQ(r.FindObject("Memo2"), nullptr);  // inside the unknown object: skipped with it
  EXPECT_EQ(r.FindObject("Band1")->Objects().Count(), 2u);
}

// An unknown target leaves the link null without an error line. "memo1" finds Memo1 because lookup
// ignores case.
TEST_F(SerializerTest, UnresolvedReferencesStayEmptySilently) {
  TTestRoot r;
  Load(r, "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>"
          "<TTestRoot><TTestMemoView Name=\"Memo1\" Link=\"Nowhere\"/><TTestMemoView Name=\"Memo2\" Link=\"memo1\"/>"
          "</TTestRoot>");
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(dynamic_cast<TTestMemoView*>(r.FindObject("Memo1"))->link, nullptr);
  EXPECT_EQ(dynamic_cast<TTestMemoView*>(r.FindObject("Memo2"))->link, r.FindObject("Memo1"));
}

// "MEMO1" matches Memo1, so its element updates the first object and gives it both Left 1 and Top
// 2. The inner Memo2 is handled the same way, so the root ends with only two objects.
TEST_F(SerializerTest, DuplicateNamesInATemplateUpdateTheFirstObject) {
  TTestRoot r;
  Load(r, "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>"
          "<TTestRoot><TTestMemoView Name=\"Memo1\" Left=\"1\"/><TTestMemoView Name=\"MEMO1\" Top=\"2\"/>"
          "<TTestMemoView Name=\"Memo2\"><TTestMemoView Name=\"Memo2\"/></TTestMemoView></TTestRoot>");
  EXPECT_EQ(r.Objects().Count(), 2u);
  auto* m = r.FindObject("Memo1");
  EXPECT_EQ(m->GetLeft(), 1);
  EXPECT_EQ(m->GetTop(), 2);
}

// Five thousand nested boxes form well-formed XML, so nothing throws. Reading stops at a depth of
// 200 objects and leaves one error line.
TEST_F(SerializerTest, DeepNestingIsCutWithOneLine) {
  std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?><TTestRoot>";
  for (int i = 0; i < 5000; ++i) text += "<TTestBox>";
  for (int i = 0; i < 5000; ++i) text += "</TTestBox>";
  text += "</TTestRoot>";
  TTestRoot r;
  Load(r, text);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].rfind("Objects nested too deeply", 0), 0u);
  EXPECT_EQ(r.AllObjects().size(), 200u);
}

TEST_F(SerializerTest, MalformedXmlNamesThePosition) {
  TTestRoot r;
  try {
    // TTestBox is never closed, so the reader throws with a positive offset into the text.
    Load(r, "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?><TTestRoot><TTestBox></TTestRoot>");
    FAIL();
  } catch (const TqpxInvalidXMLException& e) {
    EXPECT_GT(e.Offset(), 0);
  }
}

// Assign copies properties such as text, size, font and restrictions, but not the name. It also
// removes dst's own child, whose name leaves the index. Diff then finds nothing different.
TEST_F(SerializerTest, AssignCopiesPropertiesButNotNameOrChildren) {
  TTestRoot r;
  Build(r);
  auto* src = dynamic_cast<TTestMemoView*>(r.FindObject("Memo1"));
  auto* dst = TqpxComponent::Create<TTestMemoView>(&r);
  dst->SetName("Copy");
  TqpxComponent::Create<TTestMemoView>(dst)->SetName("Child");
  dst->Assign(*src);
  EXPECT_EQ(dst->GetName(), "Copy");
  EXPECT_EQ(dst->text, src->text);
  EXPECT_EQ(dst->GetWidth(), src->GetWidth());
  EXPECT_EQ(dst->Font().Data(), src->Font().Data());
  EXPECT_EQ(dst->GetRestrictions(), src->GetRestrictions());
  EXPECT_EQ(dst->Objects().Count(), 0u);
  EXPECT_EQ(r.FindObject("Child"), nullptr);
  EXPECT_EQ(dst->Diff(*src), "");
}

// AssignAll also copies the children. The copied link points at the copied Memo1 in the other
// tree, not at the source object.
TEST_F(SerializerTest, AssignAllCopiesTheSubtreeIntoAnotherTree) {
  TTestRoot r;
  Build(r);
  TTestRoot other;
  auto* band = TqpxComponent::Create<TTestBand>(&other);
  band->AssignAll(*r.FindObject("Band1"));
  ASSERT_EQ(band->Objects().Count(), 2u);
  EXPECT_EQ(band->Objects()[0]->GetName(), "Memo1");
  EXPECT_EQ(dynamic_cast<TTestMemoView*>(band->Objects()[1])->link, band->Objects()[0]);
}

// WriteComponentStr starts with the class name and a space. Anchors, at its default, is not the
// first attribute written.
TEST_F(SerializerTest, OneObjectAsAString) {
  TTestRoot r;
  Build(r);
  TqpxXMLSerializer s;
  std::string text = s.WriteComponentStr(r.FindObject("Memo1"));
  EXPECT_EQ(text.rfind("TTestMemoView Anchors", 0), std::string::npos);
  EXPECT_EQ(text.rfind("TTestMemoView ", 0), 0u);
  TTestRoot other;
  TqpxXMLSerializer reader;
  TqpxComponent* c = reader.ReadComponentStr(&other, text);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->ClassName(), "TTestMemoView");
  EXPECT_EQ(dynamic_cast<TTestMemoView*>(c)->text, dynamic_cast<TTestMemoView*>(r.FindObject("Memo1"))->text);
  // An unknown class returns null and adds an error line without a position.
  EXPECT_EQ(reader.ReadComponentStr(&other, "TNoSuchClass Left=\"1\""), nullptr);
  EXPECT_EQ(reader.Errors().back(), "Cannot find class TNoSuchClass");
}

// Damaged PropData adds no error and does not stop the other attributes: Left still becomes 2. A
// declared length longer than the bytes present leaves blob empty.
TEST_F(SerializerTest, PropDataDamageEndsQuietly) {
  TTestMemoView m;
  TqpxXMLSerializer s;
  s.XMLToObj("PropData=\"04426C6F6203FFFFFF7F00\" Left=\"2\"", m);  // a length far past the end
  EXPECT_TRUE(s.Errors().empty());
  EXPECT_EQ(m.GetLeft(), 2);
  s.XMLToObj("PropData=\"04426C6F62030200000041\"", m);  // length 2, one byte
  EXPECT_TRUE(m.blob.empty());
  s.XMLToObj("PropData=\"04426C6F620302000000414A\"", m);
  EXPECT_EQ(m.blob, "AJ");
}

}  // namespace
}  // namespace qpx::test

namespace qpx::test {
namespace {

// A plan read and a plain read of the same text: everything written and every error line agree.
struct PlanReads {
  // state holds the written component, with defaults, followed by the memo fields. errors holds
  // the reader's lines.
  std::string state;
  std::vector<std::string> errors;
};

// Reads the description twice into one root: first with Left 99 and x "first", then with `more`.
// With plan set, the description is compiled once and both reads reuse the plan. Otherwise the
// text is joined and read each time. Returns the written state of the second object.
PlanReads ReadWithPlan(const std::string& description, const std::string& more, bool oldFormat, bool plan) {
  TTestRoot root;
  TqpxXMLSerializer reader;
  reader.OldFormat = oldFormat;
  TqpxComponent* c = nullptr;
  if (plan) {
    auto compiled = reader.CompileComponentStr(description);
    // The plan keeps the exact text it was compiled from.
    EXPECT_EQ(compiled->Text(), description);
    // Twice from one plan: the second copy must not see anything of the first.
    reader.ReadComponentStr(&root, *compiled, "Left=\"99\" x=\"first\"", true);
    c = reader.ReadComponentStr(&root, *compiled, more, true);
  } else {
    reader.ReadComponentStr(&root, description + " Left=\"99\" x=\"first\"", true);
    c = reader.ReadComponentStr(&root, description + " " + more, true);
  }
  PlanReads r;
  r.errors = reader.Errors();
  // For an unknown class nothing is created, and only the error lines are compared.
  if (!c) return r;
  TqpxXMLSerializer writer;
  writer.SerializeDefaultValues = true;
  r.state = writer.WriteComponentStr(c);
  if (auto* m = dynamic_cast<TTestMemoView*>(c)) {
    // Adds the memo's text, blob and link name by hand so they are compared directly.
    r.state += "|text=" + m->text + "|blob=" + m->blob + "|link=" + (m->link ? m->link->GetName() : "none");
  }
  return r;
}

// Every case is read once from text and once through a plan, and both the written state and the
// error lines must be equal. The second read must show nothing of the first read's Left 99 or x
// "first".
TEST_F(SerializerTest, APlanReadsExactlyAsTheTextDoes) {
  struct Case {
    const char* description;
    const char* more;
    bool oldFormat;
  } cases[] = {
      {"TTestMemoView Name=\"m1\" Left=\"0\" Top=\"0\" Width=\"120\" Height=\"18\" Text=\"\"", "u=\"r0c0\"", false},
      // Numbers in every spelling the tolerant reader takes, and some it refuses.
      {"TTestMemoView Left=\"439,65337\" Top=\"-0\" Width=\"007\" Height=\"1e2\"",
       "l=\"-3\" t=\"&#49;8\" w=\"12.5\" h=\"-0\"", false},
      {"TTestMemoView Left=\"123456789012345678\" Top=\"1234567890123456789\" Width=\" 5\" Height=\"+4\"",
       "l=\"-0012\" t=\"0.1\"", false},
      {"TTestMemoView Left=\"abc\" Align=\"baNowhere\" Restrictions=\"x\" Ratio=\"1e999\"",
       "l=\"x\" Align=\"99\" h=\"\"", false},
      // Escapes and text beyond ASCII in texts and strings.
      {"TTestMemoView Text=\"a&#13;&#10;b &quot;q&quot; &amp; \xC3\xA9 \xE6\x97\xA5\" DataField=\"Co &amp; \xC3\xBC\"",
       "x=\"&lt;tag&gt; \xC3\xBC\"", false},
      {"TTestMemoView Text=\"\xC3\x83\xC2\xA9\"", "u=\"\xC3\x83\xC2\xA9\"", true},
      // Enumerations by name and number, sets, Booleans, floats, variants.
      {"TTestMemoView Align=\"baRight\" Restrictions=\"3\" Visible=\"False\" Ratio=\"0.30000000000000004\" "
       "TagValue=\"42\"",
       "Align=\"1\" Visible=\"True\"", false},
      // Embedded objects by dotted names, references, extra properties, unknown names.
      {"TTestMemoView Font.Name=\"Times New Roman\" Font.Style=\"1\" Font.Size=\"12\" Link=\"m1\"",
       "Font.Color=\"255\" Link=\"nil\"", false},
      {"TTestMemoView PropData=\"04426C6F620302000000414A\" Unknown=\"1\" Font.Bogus=\"1\" Nothing.Name=\"x\"",
       "PropData=\"04426C6F62030200000041\"", false},
      // Texts the attribute scan stops in: the rest must be read as the whole text reads it.
      {"TTestMemoView Left=\"1\" Top=\"2", "l=\"5\" t=\"6\"", false},
      {"TTestMemoView Left=\"1\" junk", "t=\"3\"", false},
      {"TTestMemoView =\"1\"", "t=\"3\"", false},
      {"  TTestMemoView", "l=\"1\"", false},
      {"TTestMemoView\tLeft=\"2\"\n", "", false},
      {"TTestBand Name=\"b1\" Left=\"0\" Top=\"5\" Width=\"700\" Height=\"40\"", "t=\"40\" h=\"20\" x=\"no text\"", false},
      {"TNoSuchClass Left=\"1\"", "l=\"2\"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.description) + " + " + c.more);
    const PlanReads slow = ReadWithPlan(c.description, c.more, c.oldFormat, false);
    const PlanReads fast = ReadWithPlan(c.description, c.more, c.oldFormat, true);
    EXPECT_EQ(fast.state, slow.state);
    EXPECT_EQ(fast.errors, slow.errors);
  }
  // The cases are not vacuous: the bad values were reported and the values arrived.
  const PlanReads bad = ReadWithPlan(cases[3].description, cases[3].more, false, true);
  EXPECT_FALSE(bad.errors.empty());
  const PlanReads text = ReadWithPlan(cases[4].description, cases[4].more, false, true);
  EXPECT_NE(text.state.find("|text=<tag> \xC3\xBC|"), std::string::npos) << text.state;
}

// The plan was compiled with OldFormat off, and OldFormat is then turned on. The reader must
// decode the text again under the new setting, so the memo text differs from the bytes in the
// plan.
TEST_F(SerializerTest, APlanCompiledForOtherSettingsFallsBackToTheText) {
  TTestRoot root;
  TqpxXMLSerializer reader;
  auto plan = reader.CompileComponentStr("TTestMemoView Text=\"\xC3\x83\xC2\xA9\"");
  reader.OldFormat = true;  // compiled without: the text must be decoded again
  auto* m = dynamic_cast<TTestMemoView*>(reader.ReadComponentStr(&root, *plan, "", true));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->text, "\xC3\xA9");
}

}  // namespace
}  // namespace qpx::test
