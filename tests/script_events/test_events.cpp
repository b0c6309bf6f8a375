// Script event handlers fired by the host: arguments, `var` write-back, re-entry, and the errors
// and no-ops of missing handlers, cleared programs and freed objects.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "meta/ClassInfo.h"
#include "script/interp/EventAdapters.h"
#include "script/interp/Script.h"
#include "script/interp/VariantOps.h"
#include "script/parser/Languages.h"

namespace qpx {
namespace {

// Writes every text a script shows on its own line into out. MessageDlg always answers 1 and
// InputQuery always declines, so no script ever waits for input.
class Collect : public TqsDialogs {
public:
  void ShowMessage(const std::string& text) override { out << text << '\n'; }
  void Print(const std::string& text) override { out << text << '\n'; }
  int MessageDlg(const std::string& text, int, int) override {
    out << text << '\n';
    return 1;
  }
  bool InputQuery(const std::string&, const std::string&, std::string&) override { return false; }
  std::ostringstream out;
};

// Its event properties hold the handler's procedure name as a plain string, which FireScriptEvent
// resolves in the program.
class TEventThing : public Object {
public:
  std::string_view ClassName() const override { return "TEventThing"; }
  std::string GetCaption() const { return caption_; }
  void SetCaption(std::string v) { caption_ = std::move(v); }
  std::string GetOnClick() const { return onClick_; }
  void SetOnClick(std::string v) { onClick_ = std::move(v); }
  std::string GetOnKeyDown() const { return onKeyDown_; }
  void SetOnKeyDown(std::string v) { onKeyDown_ = std::move(v); }
  std::string GetOnCanResize() const { return onCanResize_; }
  void SetOnCanResize(std::string v) { onCanResize_ = std::move(v); }

  // The program that handles this object's events (for the Click method).
  TqsScript* prog = nullptr;

private:
  std::string caption_ = "thing";
  std::string onClick_, onKeyDown_, onCanResize_;
};

void RegisterEventThing() {
  // Every fixture's SetUp calls this, and the static flag keeps the registration to once per
  // process.
  static bool done = false;
  if (done) return;
  done = true;
  // The meta classes are registered before TEventThing is added to the registry.
  RegisterMetaClasses();
  auto c = Registry().Add<TEventThing>("TEventThing", "");
  c.Prop("Caption", PropKind::String, &TEventThing::GetCaption, &TEventThing::SetCaption);
  c.Prop("OnClick", PropKind::Event, &TEventThing::GetOnClick, &TEventThing::SetOnClick);
  c.Prop("OnKeyDown", PropKind::Event, &TEventThing::GetOnKeyDown, &TEventThing::SetOnKeyDown);
  c.Prop("OnCanResize", PropKind::Event, &TEventThing::GetOnCanResize, &TEventThing::SetOnCanResize);
  // Fires OnClick from inside a running script, as a host control would.
  c.Method("Click", "procedure Click", [](TEventThing& self, std::vector<Value>&) {
    std::vector<Value> none;
    // self.prog must point at the running program; Reset sets it.
    FireScriptEvent(*self.prog, self, "OnClick", none);
    return Value();
  });
}

class ScriptEvents : public ::testing::Test {
protected:
  void SetUp() override {
    // The classes must be registered before Reset, which looks up TEventThing in the new program.
    // The dialogs are swapped in so all script output is collected, and TearDown puts the previous
    // ones back.
    RegisterEventThing();
    script::RegisterStandardLanguages();
    old_ = SetScriptDialogs(&dialogs_);
    Reset("PascalScript");
  }
  void TearDown() override { SetScriptDialogs(old_); }

  // A fresh program with the thing registered; the adapters of the non-notify events set here.
  void Reset(const std::string& language) {
    // Each call replaces the program, so thing_.prog is re-pointed below to the new one.
    prog_ = std::make_unique<TqsScript>();
    prog_->SyntaxType = language;
    prog_->AddRTTI();
    TqsClassVariable* cls = prog_->FindClass("TEventThing");
    ASSERT_NE(cls, nullptr);
    // Only these two events get adapters here. OnClick, a notify event, is fired with Sender
    // alone.
    cls->AddEvent("OnKeyDown", "TqsKeyEvent");
    cls->AddEvent("OnCanResize", "TqsCanResizeEvent");
    prog_->AddObject("Thing", &thing_);
    thing_.prog = prog_.get();
  }
  void Run(const std::string& text) {
    prog_->Lines = text;
    // ASSERT in a helper only returns from the helper, so a test calling Run continues after a
    // failed compile.
    ASSERT_TRUE(prog_->Compile()) << prog_->ErrorPos << ": " << prog_->ErrorMsg;
    ASSERT_TRUE(prog_->Execute()) << prog_->ErrorPos << ": " << prog_->ErrorMsg;
  }
  // The message of the script error that firing raises ("" when none).
  std::string FireError(const std::string& event, std::vector<Value> args = {}) {
    try {
      // args is a copy, so any var write-back is lost. Without an error, "" is returned.
      FireScriptEvent(*prog_, thing_, event, args);
    } catch (const script::ScriptError& e) {
      // The program's ErrorMsg must match the thrown message.
      EXPECT_EQ(prog_->ErrorMsg, e.what());
      return e.what();
    }
    return "";
  }
  std::string Output() {
    std::string s = dialogs_.out.str();
    // Empties the buffer, so each call returns only the text written since the last one.
    dialogs_.out.str("");
    return s;
  }

  Collect dialogs_;
  TqsDialogs* old_ = nullptr;
  TEventThing thing_;
  // Declared last so the program, which holds a pointer to thing_, is destroyed before it.
  std::unique_ptr<TqsScript> prog_;
};

struct LanguageCase {
  const char* language;
  const char* source;
};

// Each handler shows its Sender's caption, changes it, and takes the key as a `var` parameter where
// the language has them.
const LanguageCase kLanguages[] = {
    {"PascalScript",
     "procedure Clicked(Sender: TEventThing);\n"
     "begin ShowMessage('click ' + Sender.Caption); Sender.Caption := 'clicked'; end;\n"
     "procedure KeyDown(Sender: TObject; var Key: Integer; Shift: Integer);\n"
     "begin ShowMessage(IntToStr(Key) + '/' + IntToStr(Shift)); if Key = 13 then Key := 9; end;\n"
     "begin Thing.OnClick := 'Clicked'; Thing.OnKeyDown := 'KeyDown'; end."},
    {"JScript",
     "function Clicked(Sender) { ShowMessage(\"click \" + Sender.Caption); Sender.Caption = \"clicked\"; }\n"
     "function KeyDown(Sender, Key, Shift) { ShowMessage(IntToStr(Key) + \"/\" + IntToStr(Shift)); Key = 9; }\n"
     "Thing.OnClick = \"Clicked\"; Thing.OnKeyDown = \"KeyDown\";\n"},
};

class ScriptEventsByLanguage : public ScriptEvents, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(ScriptEventsByLanguage, HostFiringRunsTheAssignedProcedure) {
  // SetUp compiled for PascalScript, so the program is rebuilt for the language under test.
  Reset(GetParam().language);
  Run(GetParam().source);
  EXPECT_EQ(thing_.GetOnClick(), "Clicked");
  // Throws away anything the main block printed.
  Output();

  std::vector<Value> none;
  // True means a handler was found and run.
  EXPECT_TRUE(FireScriptEvent(*prog_, thing_, "OnClick", none));
  EXPECT_EQ(Output(), "click thing\n");
  EXPECT_EQ(thing_.GetCaption(), "clicked");

  // Key 13 and Shift 4: the handler prints "13/4", and because Key is 13 it sets Key to 9.
  std::vector<Value> key{Value(std::int32_t{13}), Value(std::int32_t{4})};
  EXPECT_TRUE(FireScriptEvent(*prog_, thing_, "OnKeyDown", key));
  EXPECT_EQ(Output(), "13/4\n");
  // JScript has no `var` parameters: its assignment stays local to the handler.
  bool hasVar = std::string(GetParam().language) == "PascalScript";
  EXPECT_EQ(key[0].ToInt32(), hasVar ? 9 : 13);
  EXPECT_EQ(key[1].ToInt32(), 4);  // not a var parameter of the adapter
}

// Each instance is named after its language.
INSTANTIATE_TEST_SUITE_P(Languages, ScriptEventsByLanguage, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) { return std::string(info.param.language); });

TEST_F(ScriptEvents, EveryVarParameterComesBack) {
  // First call: width 30*2 = 60, height 50, and Resize is 60 < 100, so true. Second call: 70*2 =
  // 140, and 140 < 100 is false.
  Run("procedure CanResize(Sender: TObject; var NewWidth, NewHeight: Integer; var Resize: Boolean);\n"
      "begin NewWidth := NewWidth * 2; NewHeight := 50; Resize := NewWidth < 100; end;\n"
      "begin Thing.OnCanResize := 'CanResize'; end.");
  std::vector<Value> args{Value(std::int32_t{30}), Value(std::int32_t{10}), Value(true)};
  ASSERT_TRUE(FireScriptEvent(*prog_, thing_, "OnCanResize", args));
  EXPECT_EQ(args[0].ToInt32(), 60);
  EXPECT_EQ(args[1].ToInt32(), 50);
  EXPECT_TRUE(args[2].ToBoolean());
  args = {Value(std::int32_t{70}), Value(std::int32_t{10}), Value(true)};
  ASSERT_TRUE(FireScriptEvent(*prog_, thing_, "OnCanResize", args));
  EXPECT_EQ(args[0].ToInt32(), 140);
  EXPECT_FALSE(args[2].ToBoolean());
}

// The handler fires its own event again through a host method: each level keeps its own locals.
TEST_F(ScriptEvents, ReentryKeepsTheLocalsOfEveryLevel) {
  // Trace: level one sets Depth and Mine to 1 and clicks. Level two sets them to 2 and clicks.
  // Level three reaches 3 and does not click. The levels then show 3, 2, 1 as they unwind.
  Run("var Depth: Integer;\n"
      "procedure Clicked(Sender: TEventThing);\n"
      "var Mine: Integer;\n"
      "begin Depth := Depth + 1; Mine := Depth; if Depth < 3 then Sender.Click; ShowMessage(Mine); end;\n"
      "begin Depth := 0; Thing.OnClick := 'Clicked'; end.");
  std::vector<Value> none;
  ASSERT_TRUE(FireScriptEvent(*prog_, thing_, "OnClick", none));
  EXPECT_EQ(Output(), "3\n2\n1\n");
}

TEST_F(ScriptEvents, NoHandlerIsANoOp) {
  // With an empty handler name and with "0", firing returns false and runs nothing.
  Run("begin end.");
  std::vector<Value> none;
  EXPECT_FALSE(FireScriptEvent(*prog_, thing_, "OnClick", none));
  thing_.SetOnClick("0");  // the cleared form scripts write
  EXPECT_FALSE(FireScriptEvent(*prog_, thing_, "OnClick", none));
  EXPECT_EQ(Output(), "");
}

struct ErrorCase {
  const char* name;
  const char* source;    // compiled and run first
  const char* handler;   // stored straight into OnKeyDown, as a template reader would
  int argCount;          // arguments after Sender given by the host
  const char* expected;  // part of the message
};

// Each case fires OnKeyDown with argCount arguments, all 5, and looks for expected in the error
// message.
const ErrorCase kErrors[] = {
    {"MissingProcedure", "begin end.", "NoSuchHandler", 2, "NoSuchHandler"},
    {"NotAProcedure", "var Key: Integer; begin end.", "Key", 2, "'Key'"},
    {"TooFewParameters", "procedure H(Sender: TObject); begin end; begin end.", "H", 2,
     "Event handler 'H' does not match TqsKeyEvent(Sender, var Key, Shift)"},
    {"TooManyParameters", "procedure H(A, B, C, D: Integer); begin end; begin end.", "H", 2,
     "does not match TqsKeyEvent"},
    {"HostGivesTooFewArguments", "procedure H(S: TObject; var K: Integer; Sh: Integer); begin end; begin end.",
     "H", 1, "OnKeyDown"},
    {"HandlerFails", "procedure H(S: TObject; var K: Integer; Sh: Integer); begin K := 1 div 0; end; begin end.",
     "H", 2, "zero"},
};

class ScriptEventErrors : public ScriptEvents, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ScriptEventErrors, GiveAClearScriptError) {
  Run(GetParam().source);
  thing_.SetOnKeyDown(GetParam().handler);
  std::vector<Value> args(static_cast<size_t>(GetParam().argCount), Value(std::int32_t{5}));
  std::string msg = FireError("OnKeyDown", args);
  EXPECT_NE(msg.find(GetParam().expected), std::string::npos) << msg;
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptEventErrors, ::testing::ValuesIn(kErrors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptEvents, RuntimeErrorInHandlerCarriesItsPosition) {
  // The division is on the third line of the text, so ErrorPos begins with "3:".
  Run("procedure H(S: TObject; var K: Integer; Sh: Integer);\nbegin\n  K := 1 div 0;\nend;\nbegin end.");
  thing_.SetOnKeyDown("H");
  std::vector<Value> args{Value(std::int32_t{1}), Value(std::int32_t{0})};
  EXPECT_THROW(FireScriptEvent(*prog_, thing_, "OnKeyDown", args), Exception);
  EXPECT_EQ(prog_->ErrorPos.substr(0, 2), "3:") << prog_->ErrorPos;
  // The program stays usable.
  Run("procedure Clicked(Sender: TObject); begin ShowMessage('ok') end; begin end.");
  thing_.SetOnClick("Clicked");
  std::vector<Value> none;
  EXPECT_TRUE(FireScriptEvent(*prog_, thing_, "OnClick", none));
  EXPECT_EQ(Output(), "ok\n");
}

TEST_F(ScriptEvents, UnknownEventIsAnError) {
  // An event name the class does not have raises a script error that names it.
  Run("begin end.");
  EXPECT_NE(FireError("OnNothing").find("OnNothing"), std::string::npos);
}

TEST_F(ScriptEvents, ClearedProgramGivesAnErrorThenWorksAfterRecompiling) {
  const char* text = "procedure Clicked(Sender: TObject); begin ShowMessage('hit') end;\n"
                     "begin Thing.OnClick := 'Clicked' end.";
  Run(text);
  // The property is kept, so firing finds a name with no procedure behind it.
  prog_->Clear();
  // The property still names the procedure, but the program no longer has it.
  EXPECT_NE(FireError("OnClick").find("'Clicked'"), std::string::npos);
  EXPECT_EQ(Output(), "");
  // Thing is added again before recompiling the text, which assigns Thing.OnClick.
  prog_->AddObject("Thing", &thing_);
  Run(text);
  std::vector<Value> none;
  EXPECT_TRUE(FireScriptEvent(*prog_, thing_, "OnClick", none));
  EXPECT_EQ(Output(), "hit\n");
}

TEST_F(ScriptEvents, FreedObjectMakesFiringANoOp) {
  // The second object keeps the default caption "thing", which the handler shows.
  Run("procedure Clicked(Sender: TEventThing); begin ShowMessage(Sender.Caption) end; begin end.");
  auto other = std::make_unique<TEventThing>();
  other->SetOnClick("Clicked");
  ObjectRef ref(other.get());
  std::vector<Value> none;
  EXPECT_TRUE(FireScriptEvent(*prog_, ref, "OnClick", none));
  EXPECT_EQ(Output(), "thing\n");
  other.reset();
  // Once the object is freed, the reference no longer reaches it, so firing returns false and
  // shows nothing.
  EXPECT_FALSE(FireScriptEvent(*prog_, ref, "OnClick", none));
  EXPECT_EQ(Output(), "");
}

TEST(EventAdapterRegistry, BuiltInsAndRegistration) {
  // Lookup ignores case. The key adapter takes Sender, then Key as a var parameter, then Shift by
  // value.
  const TqsEventAdapterClass* key = FindEventAdapter("tqskeyevent");
  ASSERT_NE(key, nullptr);
  ASSERT_EQ(key->params.size(), 3u);
  EXPECT_EQ(key->params[0].name, "Sender");
  EXPECT_TRUE(key->params[1].isVar);
  EXPECT_FALSE(key->params[2].isVar);
  EXPECT_EQ(FindEventAdapter("TqsNoSuchEvent"), nullptr);
  // This definition is refused, while the one below, starting with Sender, is accepted and then
  // found.
  EXPECT_THROW(RegisterEventAdapter({"TqsBadEvent", {{"X", false}}}), Exception);
  RegisterEventAdapter({"TqsTestValueEvent", {{"Sender", false}, {"Value", true}}});
  const TqsEventAdapterClass* made = FindEventAdapter("TqsTestValueEvent");
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->params[1].isVar);
}

}  // namespace
}  // namespace qpx
