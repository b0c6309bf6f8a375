// The host binding: a class with a property of every kind, read and written from all four languages,
// with methods, a default indexed property, constructors, `is`, `with` and object liveness.
#include <gtest/gtest.h>

#include <map>

#include "ScriptTestUtil.h"
#include "meta/ClassInfo.h"

namespace qpx::test {
namespace {

// HostAlign and HostStyle are the C++ sides of the script enums THostAlign and THostStyle
// registered below. The binding test expects haRight to arrive here as Right, and hsBold and
// hsUnderline to arrive as Bold and Underline.
enum class HostAlign { Left, Center, Right };
enum class HostStyle { Bold, Italic, Underline };

// THostThing is a host object with one getter and setter pair per property kind, so that each
// kind's conversion between Value and the C++ type is exercised from scripts. The field defaults
// (0, 'a', Enabled true, empty caption) differ from what the scripts write, so the final checks
// show that each write reached the host.
class THostThing : public Object {
public:
  // The script's ClassName call prints this name; HostBindingMisc expects "THostThing".
  std::string_view ClassName() const override { return "THostThing"; }

  std::int32_t GetInt() const { return int_; }
  void SetInt(std::int32_t v) { int_ = v; }
  char GetLetter() const { return letter_; }
  void SetLetter(char c) { letter_ = c; }
  HostAlign GetAlign() const { return align_; }
  void SetAlign(HostAlign a) { align_ = a; }
  bool GetEnabled() const { return enabled_; }
  void SetEnabled(bool b) { enabled_ = b; }
  SetOf<HostStyle> GetStyles() const { return styles_; }
  void SetStyles(SetOf<HostStyle> s) { styles_ = s; }
  double GetRatio() const { return ratio_; }
  void SetRatio(double r) { ratio_ = r; }
  std::string GetCaption() const { return caption_; }
  void SetCaption(std::string c) { caption_ = std::move(c); }
  Value GetData() const { return data_; }
  void SetData(Value v) { data_ = std::move(v); }
  std::int64_t GetBig() const { return big_; }
  void SetBig(std::int64_t v) { big_ = v; }
  std::string GetOnPing() const { return onPing_; }
  void SetOnPing(std::string v) { onPing_ = std::move(v); }
  // Link is stored as an ObjectRef and read back through As<THostThing>(). The tests expect
  // GetLink to give nullptr once the script frees the linked object, or once the program's Clear
  // destroys it.
  THostThing* GetLink() const { return link_.As<THostThing>(); }
  void SetLink(THostThing* t) { link_ = ObjectRef(t); }
  // Child creates its object on the first call, so the const accessor and the Embedded
  // registration always hand out the same pointer, owned by this object.
  THostThing* Child() const;

  // items backs the script-side default indexed property added in AddItems. The key is the index
  // as int64, and an index that was never set reads as Null.
  std::map<std::int64_t, Value> items;

private:
  std::int32_t int_ = 0;
  char letter_ = 'a';
  HostAlign align_ = HostAlign::Left;
  bool enabled_ = true;
  SetOf<HostStyle> styles_;
  double ratio_ = 0;
  std::string caption_;
  Value data_;
  std::int64_t big_ = 0;
  std::string onPing_;
  ObjectRef link_;
  // child_ is mutable so that the const Child() can create it on demand. The unique_ptr frees the
  // child together with its parent.
  mutable std::unique_ptr<THostThing> child_;
};

THostThing* THostThing::Child() const {
  if (!child_) child_ = std::make_unique<THostThing>();
  return child_.get();
}

// The static flag makes registration happen once per process. Every test can therefore call this
// first without adding THostThing and its enums to the shared registry again.
void RegisterHostThing() {
  static bool done = false;
  if (done) return;
  done = true;
  // The built-in meta classes are registered before the host class is added to the same registry.
  RegisterMetaClasses();
  ClassRegistry& reg = Registry();
  const EnumInfo* align = reg.AddEnum("THostAlign", {"haLeft", "haCenter", "haRight"});
  const EnumInfo* style = reg.AddEnum("THostStyle", {"hsBold", "hsItalic", "hsUnderline"});
  auto c = reg.Add<THostThing>("THostThing", "");
  c.Prop("Int", PropKind::Integer, &THostThing::GetInt, &THostThing::SetInt);
  c.Prop("Letter", PropKind::Char, &THostThing::GetLetter, &THostThing::SetLetter);
  // EnumType ties Align to THostAlign. Assigning 7, which is outside its three names, fails with
  // "out of the range of THostAlign".
  c.Prop("Align", PropKind::Enum, &THostThing::GetAlign, &THostThing::SetAlign).EnumType(align);
  c.Prop("Enabled", PropKind::Enum, &THostThing::GetEnabled, &THostThing::SetEnabled);
  // Styles is a set over THostStyle. [hsBold, hsUnderline] prints as 5, that is bit 0 (1) plus bit
  // 2 (4).
  c.Prop("Styles", PropKind::Set, &THostThing::GetStyles, &THostThing::SetStyles).EnumType(style);
  c.Prop("Ratio", PropKind::Float, &THostThing::GetRatio, &THostThing::SetRatio);
  c.Prop("Caption", PropKind::String, &THostThing::GetCaption, &THostThing::SetCaption);
  // Child is embedded, so scripts reach it as Host.Child without ever assigning it. The lambda
  // returns the lazily created child, so Host.Child.Caption writes land on host.Child(), which the
  // test checks at the end.
  c.Embedded("Child", "THostThing", [](const THostThing& t) { return t.Child(); });
  // ObjectOf restricts Link to THostThing objects. A Variant holding 5 is refused with
  // "Incompatible types".
  c.Prop("Link", PropKind::Object, &THostThing::GetLink, &THostThing::SetLink).ObjectOf("THostThing", false);
  c.Prop("Data", PropKind::Variant, &THostThing::GetData, &THostThing::SetData);
  c.Prop("Big", PropKind::Int64, &THostThing::GetBig, &THostThing::SetBig);
  // An Event property holds the name of a script procedure. Each language declares an empty Ping
  // so that 'Ping' is accepted; a name with no procedure behind it fails with "Event handler must
  // be a procedure".
  c.Prop("OnPing", PropKind::Event, &THostThing::GetOnPing, &THostThing::SetOnPing);
  // Twice gets its arguments already converted in a, so 21 comes back as 42.
  c.Method("Twice", "function Twice(X: Integer): Integer",
           [](THostThing&, std::vector<Value>& a) { return Value(a[0].ToInt32() * 2); });
  // Bump writes its var parameter back through a[0]. The script's n goes from 1 to 2, which is the
  // "2" that follows "42" in kExpected.
  c.Method("Bump", "procedure Bump(var N: Integer)", [](THostThing&, std::vector<Value>& a) {
    a[0] = Value(a[0].ToInt32() + 1);
    return Value();
  });
}

// The script side: the default indexed property Items.
void AddItems(TqsScript& prog) {
  // The class is looked up in the program itself, so AddRTTI must already have run on prog; the
  // test calls it first.
  TqsClassVariable* cls = prog.FindClass("THostThing");
  ASSERT_NE(cls, nullptr);
  // One callback serves both reading and writing. The name "ITEMS.SET" marks a write, with the
  // index in a[0] and the value in a[1]; any other name is a read of index a[0]. Both Host[1] and
  // Host.Items[2] end up here.
  cls->AddDefaultProperty("Items", "Integer", "Variant",
                          [](Object* inst, TqsClassVariable*, const std::string& name, std::vector<Value>& a) {
                            auto* t = dynamic_cast<THostThing*>(inst);
                            if (name == "ITEMS.SET") {
                              t->items[a[0].ToInt64()] = a[1];
                              return Value();
                            }
                            auto it = t->items.find(a[0].ToInt64());
                            // A read of an unset index returns Null without adding an entry to the
                            // map.
                            return it == t->items.end() ? Value::Null() : it->second;
                          });
}

// LangCase pairs a language name with a script in that language. All four scripts must print
// exactly kExpected.
struct LangCase {
  const char* language;
  const char* source;
};

// The expected lines follow the scripts' order: 42, Q, Align printed as 2 because haRight is the
// third name, True for the comparison, False, the Styles set as 5, True and False for the two in
// tests, 2.5, Hi, kid, v, 9000000000, Ping, one and two from the indexed property, 42 from Twice,
// 2 from Bump, new read through Link, True for is, True for Link being nil after Free, and Hi
// again.
const char kExpected[] =
    "42\nQ\n2\nTrue\nFalse\n5\nTrue\nFalse\n2.5\nHi\nkid\nv\n9000000000\nPing\none\ntwo\n42\n2\nnew\nTrue\nTrue\nHi\n";

// Each script performs the same steps in its own syntax. C++Script reads Host.Caption directly
// instead of using a with block, yet prints the same last line.
const LangCase kLanguages[] = {
    {"PascalScript",
     "procedure Ping(Sender: TObject); begin end;\n"
     "var t: THostThing; n: Integer;\n"
     "begin\n"
     "  Host.Int := 42; WriteLn(Host.Int);\n"
     "  Host.Letter := 'Q'; WriteLn(Host.Letter);\n"
     "  Host.Align := haRight; WriteLn(Host.Align); WriteLn(Host.Align = haRight);\n"
     "  Host.Enabled := False; WriteLn(Host.Enabled);\n"
     "  Host.Styles := [hsBold, hsUnderline]; WriteLn(Host.Styles);\n"
     "  WriteLn(hsUnderline in Host.Styles); WriteLn(hsItalic in Host.Styles);\n"
     "  Host.Ratio := 2.5; WriteLn(Host.Ratio);\n"
     "  Host.Caption := 'Hi'; WriteLn(Host.Caption);\n"
     "  Host.Child.Caption := 'kid'; WriteLn(Host.Child.Caption);\n"
     "  Host.Data := 'v'; WriteLn(Host.Data);\n"
     "  Host.Big := 9000000000; WriteLn(Host.Big);\n"
     "  Host.OnPing := 'Ping'; WriteLn(Host.OnPing);\n"
     "  Host[1] := 'one'; WriteLn(Host[1]);\n"
     "  Host.Items[2] := 'two'; WriteLn(Host.Items[2]);\n"
     "  WriteLn(Host.Twice(21));\n"
     "  n := 1; Host.Bump(n); WriteLn(n);\n"
     "  t := THostThing.Create; t.Caption := 'new'; Host.Link := t; WriteLn(Host.Link.Caption);\n"
     "  WriteLn(t is THostThing);\n"
     "  t.Free; WriteLn(Host.Link = nil);\n"
     "  with Host do WriteLn(Caption);\n"
     "end."},
    {"JScript",
     "function Ping(Sender) { }\n"
     "Host.Int = 42; ShowMessage(Host.Int);\n"
     "Host.Letter = \"Q\"; ShowMessage(Host.Letter);\n"
     "Host.Align = haRight; ShowMessage(Host.Align); ShowMessage(Host.Align == haRight);\n"
     "Host.Enabled = False; ShowMessage(Host.Enabled);\n"
     "Host.Styles = [hsBold, hsUnderline]; ShowMessage(Host.Styles);\n"
     "ShowMessage(hsUnderline in Host.Styles); ShowMessage(hsItalic in Host.Styles);\n"
     "Host.Ratio = 2.5; ShowMessage(Host.Ratio);\n"
     "Host.Caption = \"Hi\"; ShowMessage(Host.Caption);\n"
     "Host.Child.Caption = \"kid\"; ShowMessage(Host.Child.Caption);\n"
     "Host.Data = \"v\"; ShowMessage(Host.Data);\n"
     "Host.Big = 9000000000; ShowMessage(Host.Big);\n"
     "Host.OnPing = \"Ping\"; ShowMessage(Host.OnPing);\n"
     "Host[1] = \"one\"; ShowMessage(Host[1]);\n"
     "Host.Items[2] = \"two\"; ShowMessage(Host.Items[2]);\n"
     "ShowMessage(Host.Twice(21));\n"
     "var n = 1; Host.Bump(n); ShowMessage(n);\n"
     "var t = new THostThing; t.Caption = \"new\"; Host.Link = t; ShowMessage(Host.Link.Caption);\n"
     "ShowMessage(t is THostThing);\n"
     "t.Free(); ShowMessage(Host.Link == nil);\n"
     "with (Host) { ShowMessage(Caption); }\n"},
    {"C++Script",
     "void Ping(TObject Sender) { }\n"
     "{\n"
     "  THostThing t; int n;\n"
     "  Host.Int = 42; ShowMessage(Host.Int);\n"
     "  Host.Letter = \"Q\"; ShowMessage(Host.Letter);\n"
     "  Host.Align = haRight; ShowMessage(Host.Align); ShowMessage(Host.Align == haRight);\n"
     "  Host.Enabled = false; ShowMessage(Host.Enabled);\n"
     "  Host.Styles = [hsBold, hsUnderline]; ShowMessage(Host.Styles);\n"
     "  ShowMessage(hsUnderline in Host.Styles); ShowMessage(hsItalic in Host.Styles);\n"
     "  Host.Ratio = 2.5; ShowMessage(Host.Ratio);\n"
     "  Host.Caption = \"Hi\"; ShowMessage(Host.Caption);\n"
     "  Host.Child.Caption = \"kid\"; ShowMessage(Host.Child.Caption);\n"
     "  Host.Data = \"v\"; ShowMessage(Host.Data);\n"
     "  Host.Big = 9000000000; ShowMessage(Host.Big);\n"
     "  Host.OnPing = \"Ping\"; ShowMessage(Host.OnPing);\n"
     "  Host[1] = \"one\"; ShowMessage(Host[1]);\n"
     "  Host.Items[2] = \"two\"; ShowMessage(Host.Items[2]);\n"
     "  ShowMessage(Host.Twice(21));\n"
     "  n = 1; Host.Bump(n); ShowMessage(n);\n"
     "  t = new THostThing; t.Caption = \"new\"; Host.Link = t; ShowMessage(Host.Link.Caption);\n"
     "  ShowMessage(t is THostThing);\n"
     "  t.Free; ShowMessage(Host.Link == nil);\n"
     "  ShowMessage(Host.Caption);\n"
     "}\n"},
    {"BasicScript",
     "sub Ping(Sender)\n"
     "end sub\n"
     "Host.Int = 42 : ShowMessage(Host.Int)\n"
     "Host.Letter = \"Q\" : ShowMessage(Host.Letter)\n"
     "Host.Align = haRight : ShowMessage(Host.Align) : ShowMessage(Host.Align = haRight)\n"
     "Host.Enabled = False : ShowMessage(Host.Enabled)\n"
     "Host.Styles = [hsBold, hsUnderline] : ShowMessage(Host.Styles)\n"
     "ShowMessage(hsUnderline in Host.Styles) : ShowMessage(hsItalic in Host.Styles)\n"
     "Host.Ratio = 2.5 : ShowMessage(Host.Ratio)\n"
     "Host.Caption = \"Hi\" : ShowMessage(Host.Caption)\n"
     "Host.Child.Caption = \"kid\" : ShowMessage(Host.Child.Caption)\n"
     "Host.Data = \"v\" : ShowMessage(Host.Data)\n"
     "Host.Big = 9000000000 : ShowMessage(Host.Big)\n"
     "Host.OnPing = \"Ping\" : ShowMessage(Host.OnPing)\n"
     "Host[1] = \"one\" : ShowMessage(Host[1])\n"
     "Host.Items[2] = \"two\" : ShowMessage(Host.Items[2])\n"
     "ShowMessage(Host.Twice(21))\n"
     "dim n\n"
     "n = 1 : Host.Bump(n) : ShowMessage(n)\n"
     "dim t\n"
     "t = new THostThing : t.Caption = \"new\" : Host.Link = t : ShowMessage(Host.Link.Caption)\n"
     "ShowMessage(t is THostThing)\n"
     "t.Free : ShowMessage(Host.Link = nil)\n"
     "with Host\n"
     "  ShowMessage(Caption)\n"
     "end with\n"},
};

class HostBinding : public ::testing::TestWithParam<LangCase> {};

// Order matters here. SyntaxType is set before Compile, and AddRTTI comes before AddItems because
// AddItems looks the class up in prog. AddObject then exposes the stack object under the name
// Host.
TEST_P(HostBinding, EveryPropertyKindReadAndWritten) {
  RegisterHostThing();
  script::RegisterStandardLanguages();
  Capture cap;
  THostThing host;
  // prog is declared after host, so it is destroyed first and never outlives the object it points
  // to.
  TqsScript prog;
  prog.SyntaxType = GetParam().language;
  prog.AddRTTI();
  AddItems(prog);
  prog.AddObject("Host", &host);
  prog.Lines = GetParam().source;
  ASSERT_TRUE(prog.Compile()) << prog.ErrorPos << ": " << prog.ErrorMsg;
  // On failure the message also shows the text printed so far, which locates the last step that
  // worked.
  ASSERT_TRUE(prog.Execute()) << prog.ErrorPos << ": " << prog.ErrorMsg << "\n" << cap.Text();
  EXPECT_EQ(cap.Text(), kExpected);
  // The host sees what the script wrote.
  EXPECT_EQ(host.GetInt(), 42);
  EXPECT_EQ(host.GetLetter(), 'Q');
  EXPECT_EQ(host.GetAlign(), HostAlign::Right);
  EXPECT_FALSE(host.GetEnabled());
  EXPECT_EQ(host.GetStyles(), (SetOf<HostStyle>{HostStyle::Bold, HostStyle::Underline}));
  EXPECT_EQ(host.GetRatio(), 2.5);
  EXPECT_EQ(host.GetBig(), 9000000000LL);
  EXPECT_EQ(host.GetOnPing(), "Ping");
  EXPECT_EQ(host.Child()->GetCaption(), "kid");
  // The script linked t and then freed it, and the ObjectRef now reads back as null.
  EXPECT_EQ(host.GetLink(), nullptr);  // freed by the script
}

// Test names may contain only letters, digits and underscores, so "C++Script" becomes CppScript.
INSTANTIATE_TEST_SUITE_P(Script, HostBinding, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<LangCase>& info) {
                           std::string n = info.param.language;
                           return n == "C++Script" ? std::string("CppScript") : n;
                         });

// HostFault holds a PascalScript snippet that must fail, plus a fragment of its expected message.
// SyntaxType is not set in these tests.
struct HostFault {
  const char* name;
  const char* source;
  const char* message;
};

class HostFaults : public ::testing::TestWithParam<HostFault> {};

TEST_P(HostFaults, AreScriptErrors) {
  RegisterHostThing();
  script::RegisterStandardLanguages();
  Capture cap;
  THostThing host;
  TqsScript prog;
  prog.AddRTTI();
  prog.AddObject("Host", &host);
  prog.Lines = GetParam().source;
  // Execute runs only if Compile succeeded, so a fault may surface either while compiling or while
  // running; the test accepts either.
  bool ok = prog.Compile() && prog.Execute();
  EXPECT_FALSE(ok);
  // The message is matched as a substring, so only the characteristic part of it needs to appear
  // in the table.
  EXPECT_NE(prog.ErrorMsg.find(GetParam().message), std::string::npos) << prog.ErrorMsg;
  EXPECT_FALSE(prog.ErrorPos.empty());
}

// CastOfWrongClass expects the TObject cast to succeed and the TStrings cast to fail.
// NoDefaultProperty fails because this test never calls AddItems. FreedObjectUse reads through
// Link after the object behind it was freed.
const HostFault kHostFaults[] = {
    // The running host's objects belong to it, not to the script.
    {"FreeHostObject", "begin Host.Free end.", "Cannot free an object that the script did not create"},
    {"NumberIntoObjectProperty", "var v: Variant; begin v := 5; Host.Link := v end.", "Incompatible types"},
    {"EventNeedsProcedure", "begin Host.OnPing := 'Missing' end.", "Event handler must be a procedure"},
    {"EnumOutOfRange", "begin Host.Align := 7 end.", "out of the range of THostAlign"},
    {"UnknownMember", "begin Host.Nothing := 1 end.", "Undeclared identifier: 'Nothing'"},
    {"FreedObjectUse",
     "var t: THostThing; begin t := THostThing.Create; Host.Link := t; t.Free; WriteLn(Host.Link.Caption) end.",
     "Object is nil"},
    {"CastOfWrongClass", "var v: Variant; begin v := Host; WriteLn(TObject(v).ClassName); WriteLn(TStrings(v).ClassName) end.",
     "Invalid class typecast"},
    {"NoDefaultProperty", "begin WriteLn(Host[1]) end.", "does not have a default property"},
};

INSTANTIATE_TEST_SUITE_P(Script, HostFaults, ::testing::ValuesIn(kHostFaults),
                         [](const ::testing::TestParamInfo<HostFault>& info) { return std::string(info.param.name); });

// Doubled and Hello are members added on the script side only. Doubled reads Int times 2 and
// writes v divided by 2, so Doubled := 10 stores 5 in Int and reads back as 10.
TEST(HostBindingMisc, RegisteredMembersAndProgramClear) {
  RegisterHostThing();
  script::RegisterStandardLanguages();
  Capture cap;
  THostThing host;
  TqsScript prog;
  prog.AddRTTI();
  TqsClassVariable* cls = prog.FindClass("THostThing");
  ASSERT_NE(cls, nullptr);
  cls->AddProperty(
      "Doubled", "Integer",
      [](Object* o, TqsClassVariable*, const std::string&) { return Value(dynamic_cast<THostThing*>(o)->GetInt() * 2); },
      [](Object* o, TqsClassVariable*, const std::string&, const Value& v) {
        dynamic_cast<THostThing*>(o)->SetInt(v.ToInt32() / 2);
      });
  // When Hello is called without arguments, its default 'world' fills a[0]. The expected "HELLO
  // world" shows that name arrives upper-cased.
  cls->AddMethod("function Hello(Name: String = 'world'): String",
                 [](Object*, TqsClassVariable*, const std::string& name, std::vector<Value>& a) {
                   return Value(name + " " + a[0].ToString());
                 });
  prog.AddObject("Host", &host);
  prog.Lines = "begin Host.Doubled := 10; WriteLn(Host.Int); WriteLn(Host.Doubled); WriteLn(Host.Hello);"
               " WriteLn(Host.Hello('you')); WriteLn(Host.ClassName) end.";
  ASSERT_TRUE(prog.Compile()) << prog.ErrorMsg;
  ASSERT_TRUE(prog.Execute()) << prog.ErrorMsg;
  EXPECT_EQ(cap.Text(), "5\n10\nHELLO world\nHELLO you\nTHostThing\n");
  // Objects a script made die with the program's Clear, and references to them become nil.
  prog.Clear();
  prog.AddObject("Host", &host);
  prog.Lines = "begin Host.Link := THostThing.Create end.";
  ASSERT_TRUE(prog.Compile()) << prog.ErrorMsg;
  ASSERT_TRUE(prog.Execute()) << prog.ErrorMsg;
  // The object created by the script is still alive after Execute returns, and only the next Clear
  // destroys it, which makes the host's ObjectRef read null.
  EXPECT_NE(host.GetLink(), nullptr);
  prog.Clear();
  EXPECT_EQ(host.GetLink(), nullptr);
}

}  // namespace
}  // namespace qpx::test
