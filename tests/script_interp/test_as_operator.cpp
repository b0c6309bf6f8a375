// The checked cast `obj as TClass`: the object itself when its class fits, nil for nil, and a
// script error with the statement's position when it does not.
#include <gtest/gtest.h>

#include "ScriptTestUtil.h"
#include "meta/ClassInfo.h"

namespace qpx::test {
namespace {

// Host class with a string Tag property. Writing Tag through a cast lets the tests see whether the
// cast returned the host's own instance.
class TCastShape : public Object {
public:
  std::string_view ClassName() const override { return "TCastShape"; }
  std::string GetTag() const { return tag_; }
  void SetTag(std::string t) { tag_ = std::move(t); }

private:
  std::string tag_;
};

// Registered with TCastShape as its parent, so a circle passes casts to either class.
class TCastCircle : public TCastShape {
public:
  std::string_view ClassName() const override { return "TCastCircle"; }
};

// Unrelated to the shapes, so casting it to TCastShape or TCastCircle must fail.
class TCastLabel : public Object {
public:
  std::string_view ClassName() const override { return "TCastLabel"; }
};

// Every RunCast calls this, and the static flag keeps later calls from adding the classes again.
// Meta classes come first. Then TCastShape is added with its Tag property, and then TCastCircle
// naming TCastShape as its ancestor.
void RegisterCastClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterMetaClasses();
  ClassRegistry& reg = Registry();
  auto shape = reg.Add<TCastShape>("TCastShape", "");
  shape.Prop("Tag", PropKind::String, &TCastShape::GetTag, &TCastShape::SetTag);
  reg.Add<TCastCircle>("TCastCircle", "TCastShape");
  reg.Add<TCastLabel>("TCastLabel", "");
}

// Runs `source` with a circle as "Circle" and a label as "Note".
struct CastRun {
  bool compiled = false;
  bool ran = false;
  std::string output, errorMsg, errorPos;
  std::string circleTag;
};

// Exposes two stack objects as the script names Circle and Note and runs the source. Afterwards it
// reads the circle's Tag so tests can see writes made through casts. prog is declared after the
// objects and so is destroyed before them.
CastRun RunCast(const std::string& language, const std::string& source) {
  RegisterCastClasses();
  script::RegisterStandardLanguages();
  Capture cap;
  TCastCircle circle;
  TCastLabel label;
  TqsScript prog;
  prog.SyntaxType = language;
  prog.AddRTTI();
  prog.AddObject("Circle", &circle);
  prog.AddObject("Note", &label);
  prog.Lines = source;
  CastRun r;
  r.compiled = prog.Compile();
  if (r.compiled) r.ran = prog.Execute();
  r.output = cap.Text();
  r.errorMsg = prog.ErrorMsg;
  r.errorPos = prog.ErrorPos;
  r.circleTag = circle.GetTag();
  return r;
}

TEST(AsOperator, CastsToTheObjectsClassOrAnAncestor) {
  CastRun r = RunCast("PascalScript",
                  "var v: Variant; s: TCastShape; c: TCastCircle;\n"
                  "begin\n"
                  "  v := Circle;\n"
                  "  c := v as TCastCircle;\n"
                  "  s := Circle as TCastShape;\n"
                  "  s.Tag := 'round';\n"
                  "  WriteLn(c.ClassName);\n"
                  "  WriteLn(s.ClassName);\n"
                  "  WriteLn(c = s);\n"
                  "  v := Note as TObject;\n"
                  "  WriteLn(v.ClassName);\n"
                  "end.");
  ASSERT_TRUE(r.compiled) << r.errorMsg << " at " << r.errorPos;
  ASSERT_TRUE(r.ran) << r.errorMsg << " at " << r.errorPos;
  // The cast hands back the same object: a write through it reaches the host's instance.
  EXPECT_EQ(r.circleTag, "round");
  // c and s are casts of the same Circle, so c = s prints True. Note cast to TObject keeps its own
  // class name.
  EXPECT_EQ(r.output, "TCastCircle\nTCastCircle\nTrue\nTCastLabel\n");
}

// Both a literal nil and an unassigned Variant cast to nil instead of raising.
TEST(AsOperator, NilStaysNil) {
  CastRun r = RunCast("PascalScript",
                  "var v: Variant; c: TCastCircle;\n"
                  "begin\n"
                  "  c := nil as TCastCircle;\n"
                  "  WriteLn(c = nil);\n"
                  "  c := v as TCastCircle;\n"
                  "  WriteLn(c = nil);\n"
                  "end.");
  ASSERT_TRUE(r.compiled) << r.errorMsg << " at " << r.errorPos;
  ASSERT_TRUE(r.ran) << r.errorMsg << " at " << r.errorPos;
  EXPECT_EQ(r.output, "True\nTrue\n");
}

// One failing cast. compileError says whether the compiler or the run reports it, message is a
// part of the expected error text, and pos is the expected line:column.
struct CastFault {
  const char* name;
  const char* language;
  const char* source;
  bool compileError;
  const char* message;
  const char* pos;
};

class AsOperatorFaults : public ::testing::TestWithParam<CastFault> {};

TEST_P(AsOperatorFaults, AreErrorsWithPositions) {
  const CastFault& f = GetParam();
  CastRun r = RunCast(f.language, f.source);
  // Faults found at run time must still compile, and the others must not. In neither case may the
  // run complete.
  EXPECT_EQ(r.compiled, !f.compileError) << r.errorMsg;
  EXPECT_FALSE(r.ran);
  EXPECT_NE(r.errorMsg.find(f.message), std::string::npos) << r.errorMsg;
  EXPECT_EQ(r.errorPos, f.pos);
}

// Run-time cases report the start of the statement being run (4:3, or 3:1 in BasicScript).
// Compile-time cases report the operand at fault: the `as` after the number 5 (3:10), or the type
// name after `as` (3:18).
const CastFault kCastFaults[] = {
    {"WrongClass", "PascalScript",
     "var c: TCastCircle;\nbegin\n  WriteLn('before');\n  c := Note as TCastCircle;\n  WriteLn('after');\nend.", false,
     "Invalid class typecast", "4:3"},
    // An ancestor is no descendant.
    {"DownToSibling", "PascalScript", "var v: Variant;\nbegin\n  v := Note;\n  v := v as TCastShape;\nend.", false,
     "Invalid class typecast", "4:3"},
    // A number in a variant never passes for an object.
    {"NumberInVariant", "PascalScript", "var v: Variant;\nbegin\n  v := 7;\n  v := v as TCastShape;\nend.", false,
     "Invalid class typecast", "4:3"},
    {"TextInVariant", "BasicScript", "dim v\nv = \"x\"\nv = v as TCastShape\n", false, "Invalid class typecast",
     "3:1"},
    {"StaticNumber", "PascalScript", "var v: Variant;\nbegin\n  v := 5 as TCastShape;\nend.", true,
     "Incompatible types", "3:10"},
    {"NotAClass", "PascalScript", "var v: Variant;\nbegin\n  v := Circle as Integer;\nend.", true, "Class type required",
     "3:18"},
    {"UnknownClass", "PascalScript", "var v: Variant;\nbegin\n  v := Circle as TNoSuchClass;\nend.", true,
     "Undeclared identifier: 'TNoSuchClass'", "3:18"},
};

// The name field becomes the test's suffix, so a failure reads as
// Script/AsOperatorFaults.AreErrorsWithPositions/WrongClass.
INSTANTIATE_TEST_SUITE_P(Script, AsOperatorFaults, ::testing::ValuesIn(kCastFaults),
                         [](const ::testing::TestParamInfo<CastFault>& info) { return std::string(info.param.name); });

// A failed cast raises an exception the script can catch, of class EInvalidCast, so the run itself
// completes.
TEST(AsOperator, FailedCastIsCaughtAsInvalidCast) {
  CastRun r = RunCast("PascalScript",
                  "var c: TCastCircle;\n"
                  "begin\n"
                  "  try\n"
                  "    c := Note as TCastCircle;\n"
                  "  except\n"
                  "    WriteLn(ExceptionClassName);\n"
                  "    WriteLn(ExceptionMessage);\n"
                  "  end;\n"
                  "end.");
  ASSERT_TRUE(r.ran) << r.errorMsg;
  EXPECT_EQ(r.output, "EInvalidCast\nInvalid class typecast\n");
}

TEST(AsOperator, BindsLikeMultiplicationInBasicScript) {
  // `As` after an expression is the cast; after a declared name it still gives the type.
  CastRun r = RunCast("BasicScript",
                  "dim n as integer = 2\n"
                  "dim s = Circle as TCastShape\n"
                  "s.Tag = \"b\" & n\n"
                  "dim c = Circle as TCastCircle\n"
                  "ShowMessage(c.Tag)\n");
  ASSERT_TRUE(r.compiled) << r.errorMsg << " at " << r.errorPos;
  ASSERT_TRUE(r.ran) << r.errorMsg << " at " << r.errorPos;
  // The Tag written through s is read back through c, a second cast of the same circle, and &
  // joins the integer 2 onto "b".
  EXPECT_EQ(r.output, "b2\n");
}

// In JScript and C++Script, `as` is declared as a plain variable and multiplied, so the 3 * 2 must
// print 6.
TEST(AsOperator, StaysAnOrdinaryNameWhereTheLanguageHasNoSuchOperator) {
  for (const char* lang : {"JScript", "C++Script"}) {
    const char* src = std::string(lang) == "JScript" ? "var as = 3;\nShowMessage(as * 2);\n"
                                                     : "int as = 3;\n{ ShowMessage(as * 2); }\n";
    CastRun r = RunCast(lang, src);
    ASSERT_TRUE(r.ran) << lang << ": " << r.errorMsg << " at " << r.errorPos;
    EXPECT_EQ(r.output, "6\n") << lang;
  }
}

}  // namespace
}  // namespace qpx::test
