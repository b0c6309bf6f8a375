// Run-time faults: each gives a script error with the position of the statement being run, never
// undefined behaviour or a crash (this table also runs under the sanitizers).
#include <gtest/gtest.h>

#include "ScriptTestUtil.h"

namespace qpx::test {
namespace {

// One run-time fault. The script must compile, then stop with an error containing message and
// positioned at pos, written as line:column.
struct Fault {
  const char* name;
  const char* language;
  const char* source;
  const char* message;  // a part of the error message
  const char* pos;
};

class RuntimeFaults : public ::testing::TestWithParam<Fault> {};

TEST_P(RuntimeFaults, GiveScriptErrorWithPosition) {
  const Fault& f = GetParam();
  ScriptRunResult r = RunScript(f.language, f.source);
  // These cases are about run-time faults, so a compile error aborts the case at once.
  ASSERT_TRUE(r.compiled) << r.errorPos << ": " << r.errorMsg;
  EXPECT_FALSE(r.ran);
  EXPECT_NE(r.errorMsg.find(f.message), std::string::npos) << r.errorMsg;
  EXPECT_EQ(r.errorPos, f.pos);
}

// Positions name the statement being run, not the operand. For example, 4:3 is an assignment on
// line four indented by two spaces. -2147483648 div -1 would give 2147483648, one past the 32-bit
// maximum, hence Integer overflow. EndlessRecursion reports the recursive call at 3:3, not the
// first call at 6:3. ErrorInFinallyBody still reports 5:5 after the finally block has run.
const Fault kFaults[] = {
    {"IntDivByZero", "PascalScript", "var i: Integer;\nbegin\n  i := 0;\n  i := 5 div i;\nend.", "Division by zero", "4:3"},
    {"ModByZero", "PascalScript", "var i: Integer;\nbegin\n  i := 0;\n  WriteLn(5 mod i);\nend.", "Division by zero", "4:3"},
    {"FloatDivByZero", "PascalScript", "begin\n  WriteLn(1 / 0);\nend.", "Division by zero", "2:3"},
    {"MinIntDivMinusOne", "PascalScript", "var i: Integer;\nbegin\n  i := -2147483647 - 1;\n  i := i div (-1);\nend.",
     "Integer overflow", "4:3"},
    {"MinInt64DivMinusOne", "PascalScript",
     "var i: Int64;\nbegin\n  i := -9223372036854775807 - 1;\n  i := i div (-1);\nend.", "Integer overflow", "4:3"},
    {"RealTooLargeForInteger", "PascalScript", "var i: Integer;\nbegin\n  i := 1e12;\nend.", "out of the integer range", "3:3"},
    {"RoundOutOfRange", "PascalScript", "begin\n  WriteLn(Round(1e30));\nend.", "out of the integer range", "2:3"},
    {"NaNToInteger", "PascalScript", "var d: Double; i: Integer;\nbegin\n  d := Sqrt(2);\n  i := Ln(d - d);\nend.",
     "Invalid floating point operation", "4:3"},
    {"ShiftBy32", "PascalScript", "begin\n  WriteLn(1 shl 32);\nend.", "Invalid shift count 32", "2:3"},
    {"NegativeShift", "PascalScript", "var n: Integer;\nbegin\n  n := -1;\n  WriteLn(8 shr n);\nend.", "Invalid shift count -1",
     "4:3"},
    {"EndlessRecursion", "PascalScript", "procedure P;\nbegin\n  P;\nend;\nbegin\n  P;\nend.", "Stack overflow", "3:3"},
    {"EndlessRecursionJScript", "JScript", "function f(n) {\n  return f(n + 1);\n}\nf(1);", "Stack overflow", "2:3"},
    {"StepZero", "BasicScript", "dim i\nfor i = 1 to 5 step 0\n  ShowMessage(i)\nnext\n", "step must not be zero", "2:1"},
    {"HugeSetLength", "PascalScript", "var s: String;\nbegin\n  SetLength(s, 2000000000);\nend.", "out of range", "3:3"},
    {"NegativeSetLength", "PascalScript", "var a: array of Integer;\nbegin\n  SetLength(a, -1);\nend.", "out of range",
     "3:3"},
    {"HugeArray", "PascalScript", "var a: array[1..2000000000] of Integer;\nbegin\nend.", "Invalid array size", "1:8"},
    {"HugeArrayJScript", "JScript", "var n = 100000;\nvar a[n, n];\n", "Invalid array size", "2:6"},
    {"StringTooLong", "PascalScript", "var s: String;\nbegin\n  s := 'xxxxxxxx';\n  while True do\n    s := s + s;\nend.",
     "String too long", "5:5"},
    {"IndexOutOfBounds", "PascalScript", "var a: array[1..3] of Integer;\nbegin\n  a[4] := 1;\nend.", "Index out of bounds (4)",
     "3:3"},
    {"StringIndexOutOfBounds", "PascalScript", "var s: String;\nbegin\n  s := 'ab';\n  WriteLn(s[0]);\nend.",
     "Index out of bounds (0)", "4:3"},
    {"NilObject", "JScript", "var o;\no.Free();\n", "Object is nil", "2:1"},
    {"NumberIsNoObject", "JScript", "var n = 5;\nn.Free();\n", "Object required", "2:1"},
    {"NumberIntoObjectVariable", "PascalScript", "var o: TObject; v: Variant;\nbegin\n  v := 12;\n  o := v;\nend.",
     "Incompatible types", "4:3"},
    {"BadConversion", "PascalScript", "var v: Variant; i: Integer;\nbegin\n  v := 'abc';\n  i := v;\nend.",
     "Could not convert variant of type (String) into type (Integer)", "4:3"},
    {"StrToIntFails", "PascalScript", "begin\n  WriteLn(StrToInt('12x'));\nend.", "'12x' is not a valid integer value", "2:3"},
    {"BadCharCode", "PascalScript", "begin\n  WriteLn(Chr(-1));\nend.", "out of range", "2:3"},
    {"BadDate", "PascalScript", "begin\n  WriteLn(EncodeDate(2023, 2, 29));\nend.", "Invalid argument to date encode", "2:3"},
    {"BadFormat", "PascalScript", "begin\n  WriteLn(Format('%d', ['x']));\nend.", "invalid or incompatible", "2:3"},
    {"Uncaught", "PascalScript", "procedure P;\nbegin\n  RaiseException('boom');\nend;\nbegin\n  P;\nend.", "boom", "3:3"},
    {"ErrorInFinallyBody", "PascalScript",
     "var i: Integer;\nbegin\n  try\n    i := 0;\n    i := 1 div i;\n  finally\n    WriteLn('cleanup');\n  end;\nend.",
     "Division by zero", "5:5"},
};

// The name field becomes each instance's test name suffix, as in
// Script/RuntimeFaults.GiveScriptErrorWithPosition/IntDivByZero.
INSTANTIATE_TEST_SUITE_P(Script, RuntimeFaults, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

// One program is compiled once and executed twice, and global n keeps its value between runs. The
// first run prints 1 and recurses endlessly through P. The second prints 2, and since n is no
// longer 1 it skips P.
TEST(RuntimeFaults, ProgramRunsAgainAfterAnError) {
  script::RegisterStandardLanguages();
  Capture cap;
  TqsScript prog;
  // No SyntaxType is set, so the default language must accept this Pascal source.
  prog.AddRTTI();
  prog.Lines = "var n: Integer; procedure P; begin P end; begin n := n + 1; WriteLn(n); if n = 1 then P end.";
  ASSERT_TRUE(prog.Compile());
  EXPECT_FALSE(prog.Execute());
  EXPECT_NE(prog.ErrorMsg.find("Stack overflow"), std::string::npos);
  // The depth counter and the flags are reset: the second run completes.
  EXPECT_TRUE(prog.Execute()) << prog.ErrorMsg;
  EXPECT_EQ(cap.Text(), "1\n2\n");
}

}  // namespace
}  // namespace qpx::test
