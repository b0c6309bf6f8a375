// Language behaviour of the interpreter: operators, statements, procedures, errors while compiling,
// Evaluate, macro functions and the run flags.
#include <gtest/gtest.h>

#include "ScriptTestUtil.h"

namespace qpx::test {
namespace {

// Case holds a test name, a language, a source and the exact text it must print.
struct Case {
  const char* name;
  const char* language;
  const char* source;
  const char* output;
};

class Behaviour : public ::testing::TestWithParam<Case> {};

// Compile and run must both succeed before the output is compared, and on failure the message
// shows the error position.
TEST_P(Behaviour, PrintsExpectedOutput) {
  const Case& c = GetParam();
  ScriptRunResult r = RunScript(c.language, c.source);
  ASSERT_TRUE(r.compiled) << r.errorPos << ": " << r.errorMsg;
  ASSERT_TRUE(r.ran) << r.errorPos << ": " << r.errorMsg;
  // The whole output is compared. For example, Division expects -7 mod 3 to be -1 (sign of the
  // dividend) and 6 / 3 to print as 2. ForCounts expects a 3 to 1 loop to run zero times and i to
  // hold 3 after a 1 to 3 loop. MathFunctions expects Round(2.5) = 2 and Round(-3.5) = -4.
  EXPECT_EQ(r.output, c.output);
}

// Worked values: Precedence gives 2 * 3 mod 4 = 6 mod 4 = 2, and (not True) and False = False.
// RecursionRestoresLocals gives F(4) = 40 + 30 + 20 + 10 + 0 = 100. IntegerShortcutsFallBack goes
// past Int32 (2147483647 + 1 = 2147483648, 65535 * 65537 = 4294967295).
// ArgumentsConvertToParameterTypes turns 2.5 into Integer 2, then 6, turns 12 into '1212', and 2 /
// 4 gives 0.5. BasicScriptBasics sums 10 + 7 + 4 + 1 = 22, so it prints big. JScriptBasics sums 0
// through 4 to 10, and its break at k = 2 leaves only the switch.
const Case kCases[] = {
    {"Precedence", "PascalScript",
     "begin WriteLn(2 + 3 * 4); WriteLn((2 + 3) * 4); WriteLn(-2 * 3); WriteLn(not True and False);"
     " WriteLn(10 - 4 - 3); WriteLn(2 * 3 mod 4) end.",
     "14\n20\n-6\nFalse\n3\n2\n"},
    {"Division", "PascalScript", "begin WriteLn(5 / 2); WriteLn(5 div 2); WriteLn(-7 mod 3); WriteLn(6 / 3) end.",
     "2.5\n2\n-1\n2\n"},
    {"ForCounts", "PascalScript",
     "var i, n: Integer; begin n := 0; for i := 3 to 1 do n := n + 1; WriteLn(n);"
     " for i := 1 to 3 do n := n + 1; WriteLn(i); WriteLn(n);"
     " for i := 3 downto 1 do WriteLn(i) end.",
     "0\n3\n3\n3\n2\n1\n"},
    {"IntegerAssignmentRoundsHalfToEven", "PascalScript",
     "var i: Integer; begin i := 1.9; WriteLn(i); i := 2.5; WriteLn(i); i := 3.5; WriteLn(i) end.", "2\n2\n4\n"},
    {"FinallyRunsWholeAfterBreak", "PascalScript",
     "var i: Integer; begin for i := 1 to 3 do try if i = 2 then Break; WriteLn(i);"
     " finally WriteLn('f1'); WriteLn('f2'); end; WriteLn('after') end.",
     "1\nf1\nf2\nf1\nf2\nafter\n"},
    {"FinallyRunsWholeAfterExit", "PascalScript",
     "procedure P; begin try Exit; finally WriteLn('f1'); WriteLn('f2') end; WriteLn('no') end;"
     " begin P; WriteLn('back') end.",
     "f1\nf2\nback\n"},
    {"ContinueInFinallyLoop", "PascalScript",
     "var i: Integer; begin for i := 1 to 3 do begin try if i = 2 then Continue; finally WriteLn('f' + IntToStr(i)) end;"
     " WriteLn(i) end end.",
     "f1\n1\nf2\nf3\n3\n"},
    {"ExceptSetsMessage", "PascalScript",
     "begin try RaiseException('boom'); WriteLn('no') except WriteLn(ExceptionMessage); WriteLn(ExceptionClassName) end;"
     " try WriteLn(StrToInt('x')) except WriteLn(ExceptionMessage) end end.",
     "boom\nException\n'x' is not a valid integer value\n"},
    {"RecursionRestoresLocals", "PascalScript",
     "function F(n: Integer): Integer; var k: Integer; begin k := n * 10;"
     " if n > 0 then Result := F(n - 1) + k else Result := 0; end;"
     " begin WriteLn(F(4)) end.",
     "100\n"},
    {"VarParameters", "PascalScript",
     "procedure Swap(var a, b: Integer); var t: Integer; begin t := a; a := b; b := t end;"
     " var x, y: Integer; s: String; arr: array[1..3] of Integer;"
     " begin x := 1; y := 2; Swap(x, y); WriteLn(IntToStr(x) + IntToStr(y)); Inc(x); Inc(x, 5); WriteLn(x);"
     " s := 'hello'; Delete(s, 2, 2); WriteLn(s); Insert('XY', s, 1); WriteLn(s);"
     " arr[2] := 7; Inc(arr[2]); WriteLn(arr[2]) end.",
     "21\n8\nhlo\nXYhlo\n8\n"},
    {"DefaultParameters", "PascalScript",
     "function Add(a: Integer; b: Integer = 10): Integer; begin Result := a + b end;"
     " begin WriteLn(Add(1)); WriteLn(Add(1, 2)) end.",
     "11\n3\n"},
    {"CaseAndSets", "PascalScript",
     "var i: Integer; begin for i := 0 to 6 do case i of 1: WriteLn('one'); 2..4: WriteLn('few'); 5, 6: WriteLn('many')"
     " else WriteLn('none') end; WriteLn(3 in [1..3, 7]); WriteLn('b' in ['a'..'c']) end.",
     "none\none\nfew\nfew\nfew\nmany\nmany\nTrue\nTrue\n"},
    {"Loops", "PascalScript",
     "var i: Integer; begin i := 0; repeat i := i + 1 until i >= 3; WriteLn(i);"
     " while i > 0 do begin i := i - 1; if i = 1 then Continue; WriteLn(i) end end.",
     "3\n2\n0\n"},
    {"Strings", "PascalScript",
     "var s: String; begin s := 'héllo wörld'; WriteLn(Length(s)); WriteLn(s[2]); WriteLn(Copy(s, 7, 5));"
     " WriteLn(Pos('wö', s)); WriteLn(UpperCase('abc')); WriteLn('[' + Trim('  x ') + ']'); s[1] := 'J'; WriteLn(s);"
     " WriteLn(NameCase('jOHN smith')); WriteLn(Ord('A')); WriteLn(Chr(233)); WriteLn('it''s') end.",
     "11\né\nwörld\n7\nABC\n[x]\nJéllo wörld\nJohn Smith\n65\né\nit's\n"},
    {"Formatting", "PascalScript",
     "begin WriteLn(Format('%d|%5d|%-4s|%.3f|%x|%s', [42, 7, 'ab', 3.14159, 255, 'z']));"
     " WriteLn(FormatFloat('#,##0.00', 1234567.891)); WriteLn(FormatFloat('0.###', 2.5));"
     " WriteLn(FormatFloat('000', 7)); WriteLn(FormatFloat('0.00;(0.00)', -3.5));"
     " WriteLn(FormatDateTime('yyyy-mm-dd hh:nn', EncodeDate(2024, 2, 29) + EncodeTime(13, 5, 0, 0)));"
     " WriteLn(FormatMaskText('(000) 000-0000;0;_', '5551234567')) end.",
     "42|    7|ab  |3.142|FF|z\n1,234,567.89\n2.5\n007\n(3.50)\n2024-02-29 13:05\n(555) 123-4567\n"},
    {"Dates", "PascalScript",
     "var y, m, d: Integer; dt: TDateTime; begin dt := EncodeDate(2000, 3, 1); DecodeDate(dt - 1, y, m, d);"
     " WriteLn(IntToStr(y) + '/' + IntToStr(m) + '/' + IntToStr(d)); WriteLn(DayOfWeek(EncodeDate(2024, 1, 7)));"
     " WriteLn(IsLeapYear(1900)); WriteLn(DaysInMonth(2024, 2)); WriteLn(DateToStr(EncodeDate(1999, 12, 31))) end.",
     "2000/2/29\n1\nFalse\n29\n1999-12-31\n"},
    {"MathFunctions", "PascalScript",
     "begin WriteLn(Round(2.5)); WriteLn(Round(-3.5)); WriteLn(Trunc(-2.7)); WriteLn(Int(2.7)); WriteLn(Abs(-4));"
     " WriteLn(Sqrt(16)); WriteLn(1 shl 4); WriteLn(256 shr 2); WriteLn(6 and 3); WriteLn(6 or 3); WriteLn(6 xor 3) end.",
     "2\n-4\n-2\n2\n4\n4\n16\n64\n2\n7\n5\n"},
    {"FunctionNameAsResult", "PascalScript",
     "function Twice(x: Integer): Integer; begin Twice := x * 2 end; begin WriteLn(Twice(21)) end.", "42\n"},
    {"NestedProcedures", "PascalScript",
     "procedure Outer; var n: Integer; procedure Inner; begin n := n + 1 end; begin n := 0; Inner; Inner; WriteLn(n) end;"
     " begin Outer end.",
     "2\n"},
    {"DynamicArrays", "PascalScript",
     "var a: array of Integer; i: Integer; begin SetLength(a, 4); for i := 0 to 3 do a[i] := i * i;"
     " WriteLn(Length(a)); WriteLn(a[3]); SetLength(a, 2); WriteLn(Length(a)) end.",
     "4\n9\n2\n"},
    {"JScriptBasics", "JScript",
     "function f(n) { if (n < 2) return n; return f(n - 1) + f(n - 2); }\n"
     "var s = 0; for (var i = 0; i < 5; i++) { s += i; }\n"
     "ShowMessage(\"s=\" + s); ShowMessage(f(10)); total = 3; ShowMessage(total * 2);\n"
     "var k = 0; while (true) { k++; switch (k) { case 2: { break; } default: ShowMessage(\"k\" + k); } if (k >= 3) break; }\n"
     "var a = [1, 2, 3]; a[1] = 5; ShowMessage(a[0] + a[1] + a[2]);",
     "s=10\n55\n6\nk1\nk3\n9\n"},
    {"CppScriptBasics", "C++Script",
     "int sq(int x) { return x * x; }\n"
     "{ int i, s = 0; for (i = 1; i <= 4; i++) s += sq(i); ShowMessage(IntToStr(s));\n"
     "  int k = 10; k--; k -= 2; ShowMessage(IntToStr(k)); ShowMessage(IntToStr(0x1F)); }",
     "30\n7\n31\n"},
    {"BasicScriptBasics", "BasicScript",
     "dim s, i\n"
     "s = 0\n"
     "for i = 10 to 1 step -3\n"
     "  s = s + i\n"
     "next\n"
     "ShowMessage(\"s=\" & s)\n"
     "sub Hello(byref x)\n"
     "  x = x & \"!\"\n"
     "end sub\n"
     "dim t\n"
     "t = \"hi\"\n"
     "Hello(t)\n"
     "ShowMessage(t)\n"
     "if s > 20 then\n"
     "  ShowMessage(\"big\")\n"
     "elseif s > 10 then\n"
     "  ShowMessage(\"mid\")\n"
     "else\n"
     "  ShowMessage(\"small\")\n"
     "end if\n",
     "s=22\nhi!\nbig\n"},
    // Integer shortcuts hand every case they cannot finish to the general rules.
    {"IntegerShortcutsFallBack", "PascalScript",
     "var v: Variant; i: Integer; s: String; begin v := 2147483647; v := v + 1; WriteLn(v);"
     " v := 7; v := v mod (-1); WriteLn(v); v := -7; v := v mod 3; WriteLn(v); v := 65535; v := v * 65537; WriteLn(v);"
     " i := 5; v := 'a'; WriteLn(v + i); s := 'x'; WriteLn(s = 'x'); WriteLn(s < 'y'); WriteLn(s + s);"
     " v := 3; WriteLn(v = 3.0); WriteLn(v / 2); v := Null; WriteLn(VarType(v + 1) = varNull) end.",
     "2147483648\n0\n-1\n4294967295\na5\nTrue\nTrue\nxx\nTrue\n1.5\nTrue\n"},
    // Growing a text in place must leave every other copy of it alone.
    {"AppendKeepsOtherCopies", "PascalScript",
     "var s, t: String; a: array[0..1] of String; begin s := 'ab'; t := s; a[0] := s; s := s + 'c'; s := s + s;"
     " WriteLn(s); WriteLn(t); WriteLn(a[0]) end.",
     "abcabc\nab\nab\n"},
    {"AppendOnlyForTexts", "PascalScript",
     "var v: Variant; begin v := 5; v := v + 2; WriteLn(v); v := 'n'; v := v + 5; WriteLn(v); v := v + Null;"
     " WriteLn(VarType(v) = varNull) end.",
     "7\nn5\nTrue\n"},
    // The right side runs after the left was read: a call that changes the text does not leak into it.
    {"AppendKeepsEvaluationOrder", "PascalScript",
     "var s: String; function F: String; begin s := 'changed'; Result := '!' end;"
     " begin s := 'old'; s := s + F; WriteLn(s) end.",
     "old!\n"},
    {"AppendInOtherLanguages", "JScript", "var s = \"a\"; s += \"b\"; s += 1; s = s + s; ShowMessage(s);", "ab1ab1\n"},
    {"StrCatAppend", "BasicScript", "dim s = \"a\"\ns = s & 1\ns = s & \"b\"\nShowMessage(s)\n", "a1b\n"},
    {"LengthCountsCharacters", "PascalScript",
     "var s: String; v: Variant; a: array of Integer;"
     " begin s := 'abcdefghijklmnopé€x'; WriteLn(Length(s)); WriteLn(Length(s + 'yz')); v := 12345;"
     " WriteLn(Length(v)); SetLength(a, 3); WriteLn(Length(a)); s := ''; WriteLn(Length(s)) end.",
     "19\n21\n5\n3\n0\n"},
    // Arguments take the parameters' types, whatever shortcut passes them.
    {"ArgumentsConvertToParameterTypes", "PascalScript",
     "function F(i: Integer; s: String; d: Double): String; begin Result := IntToStr(i * 3) + '|' + s + s + '|' +"
     " FloatToStr(d / 4) end; begin WriteLn(F(2.5, 12, 2)); WriteLn(F(3, 'x', 1.0)) end.",
     "6|1212|0.5\n9|xx|0.25\n"},
};

// Each case is named after its name field.
INSTANTIATE_TEST_SUITE_P(Script, Behaviour, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

struct ErrorCase {
  const char* name;
  const char* language;
  const char* source;
  const char* message;
  const char* pos;
};

class CompileErrors : public ::testing::TestWithParam<ErrorCase> {};

// The case must fail to compile with exactly this message at exactly this line:column position.
TEST_P(CompileErrors, ReportMessageAndPosition) {
  const ErrorCase& c = GetParam();
  ScriptRunResult r = RunScript(c.language, c.source);
  EXPECT_FALSE(r.compiled);
  EXPECT_EQ(r.errorMsg, c.message);
  EXPECT_EQ(r.errorPos, c.pos);
}

// Positions point at the offending token. In "  s := 'a' - 1;" column 12 is the minus sign. For
// the missing ';' the error lands at 3:3, where b begins. VariableRequired points at the literal 5
// in column 7.
const ErrorCase kErrors[] = {
    {"Undeclared", "PascalScript", "begin\n  x := 1;\nend.", "Undeclared identifier: 'x'", "2:3"},
    {"Redeclared", "PascalScript", "var a: Integer;\n    a: String;\nbegin end.", "Identifier redeclared: 'a'", "2:5"},
    {"UnknownType", "PascalScript", "var a: TNoSuchThing;\nbegin end.", "Unknown type: 'TNoSuchThing'", "1:8"},
    {"IncompatibleTypes", "PascalScript", "var s: String;\nbegin\n  s := 'a' - 1;\nend.", "Incompatible types", "3:12"},
    {"NotEnoughParameters", "PascalScript", "begin\n  Copy('abc', 1);\nend.", "Not enough actual parameters", "2:3"},
    {"TooManyParameters", "PascalScript", "begin\n  Trim('a', 'b');\nend.", "Too many actual parameters", "2:3"},
    {"VariableRequired", "PascalScript", "begin\n  Inc(5);\nend.", "Variable required", "2:7"},
    {"LeftSide", "PascalScript", "const K = 1;\nbegin\n  K := 2;\nend.", "Left side cannot be assigned to", "3:3"},
    {"ForVariable", "PascalScript", "var s: String;\nbegin\n  for s := 1 to 2 do;\nend.",
     "For loop variable must be numeric variable", "3:7"},
    {"StringMembers", "PascalScript", "var s: String;\nbegin\n  s.Free;\nend.", "Strings do not have properties or methods",
     "3:5"},
    {"ArrayRequired", "PascalScript", "var i: Integer;\nbegin\n  i[1] := 2;\nend.", "Array type required", "3:4"},
    {"SyntaxError", "PascalScript", "begin\n  a := 1\n  b := 2;\nend.", "';' expected", "3:3"},
};

INSTANTIATE_TEST_SUITE_P(Script, CompileErrors, ::testing::ValuesIn(kErrors),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// On success Evaluate returns the value. On a compile error it sets EvaluteRiseError and returns a
// non-empty message string. Changing SyntaxType switches the expression language for later calls.
TEST(Program, EvaluateGivesValuesAndCompileErrors) {
  script::RegisterStandardLanguages();
  TqsScript prog;
  prog.AddRTTI();
  EXPECT_EQ(prog.Evaluate("2 * 3 + 1"), Value(std::int32_t{7}));
  EXPECT_FALSE(prog.EvaluteRiseError);
  Value v = prog.Evaluate("1 +");
  EXPECT_TRUE(prog.EvaluteRiseError);
  EXPECT_TRUE(v.IsString() && !v.GetString().empty());
  prog.SyntaxType = "JScript";
  EXPECT_EQ(prog.Evaluate("\"a\" + \"b\""), Value("ab"));
  EXPECT_FALSE(prog.EvaluteRiseError);
}

TEST(Program, EvaluateDuringRunSeesLocals) {
  script::RegisterStandardLanguages();
  Capture cap;
  TqsScript prog;
  prog.AddRTTI();
  // Eval calls Evaluate while Execute is running. Inside P it sees P's local, so 'local + 1' gives
  // 42.
  prog.AddMethod("function Eval(Expr: String): Variant",
                 [&prog](Object*, TqsClassVariable*, const std::string&, std::vector<Value>& a) {
                   return prog.Evaluate(a[0].ToString());
                 });
  prog.Lines = "procedure P; var local: Integer; begin local := 41; WriteLn(Eval('local + 1')) end; begin P end.";
  ASSERT_TRUE(prog.Compile()) << prog.ErrorMsg;
  ASSERT_TRUE(prog.Execute()) << prog.ErrorMsg;
  EXPECT_EQ(cap.Text(), "42\n");
}

TEST(Program, MacroFunctionReceivesArgumentText) {
  script::RegisterStandardLanguages();
  Capture cap;
  TqsScript prog;
  prog.AddRTTI();
  // A macrofunction receives its argument as source text, not evaluated. The host gets
  // "<Items.\"Total\"> * 2" exactly as written, along with the function's name.
  prog.AddMethod("macrofunction SUMX(Expr: Variant; Band: Variant = 0): Variant",
                 [](Object*, TqsClassVariable*, const std::string& name, std::vector<Value>& a) {
                   return Value(name + "(" + a[0].ToString() + ")");
                 });
  prog.Lines = "begin WriteLn(SUMX(<Items.\"Total\"> * 2)) end.";
  ASSERT_TRUE(prog.Compile()) << prog.ErrorMsg;
  ASSERT_TRUE(prog.Execute()) << prog.ErrorMsg;
  EXPECT_EQ(cap.Text(), "SUMX(<Items.\"Total\"> * 2)\n");
}

// StopNow terminates from inside P. Nothing prints afterwards, not Q's 'q', not P's 'p', not the
// loop index and not 'end', yet Execute still returns true.
TEST(Program, TerminateStaysInForceAcrossCalls) {
  script::RegisterStandardLanguages();
  Capture cap;
  TqsScript prog;
  prog.AddRTTI();
  prog.AddMethod("procedure StopNow", [&prog](Object*, TqsClassVariable*, const std::string&, std::vector<Value>&) {
    prog.Terminate();
    return Value();
  });
  prog.Lines =
      "procedure Q; begin WriteLn('q') end;\n"
      "procedure P; begin StopNow; Q; WriteLn('p') end;\n"
      "var i: Integer; begin for i := 1 to 3 do begin P; WriteLn(i) end; WriteLn('end') end.";
  ASSERT_TRUE(prog.Compile()) << prog.ErrorMsg;
  EXPECT_TRUE(prog.Execute()) << prog.ErrorMsg;
  EXPECT_EQ(cap.Text(), "");
  EXPECT_TRUE(prog.Terminated());
}

TEST(Program, RunningProgramCannotBeClearedOrRecompiled) {
  script::RegisterStandardLanguages();
  Capture cap;
  TqsScript prog;
  prog.AddRTTI();
  // Entries added while AddedBy is set are stamped with that owner. It is reset to nullptr so that
  // ClearMe and RecompileMe stay unstamped.
  const void* owner = &cap;
  prog.AddedBy = owner;
  prog.AddVariable("HostValue", "Integer", Value(std::int32_t{5}));
  prog.AddedBy = nullptr;
  prog.AddMethod("procedure ClearMe", [&prog](Object*, TqsClassVariable*, const std::string&, std::vector<Value>&) {
    prog.Clear();
    return Value();
  });
  prog.AddMethod("function RecompileMe: Boolean",
                 [&prog](Object*, TqsClassVariable*, const std::string&, std::vector<Value>&) {
                   return Value(prog.Compile());
                 });
  prog.Lines = "begin WriteLn(HostValue); WriteLn(RecompileMe); try ClearMe except WriteLn(ExceptionMessage) end;"
               " WriteLn('still here') end.";
  ASSERT_TRUE(prog.Compile()) << prog.ErrorMsg;
  ASSERT_TRUE(prog.Execute()) << prog.ErrorMsg;
  // A compile during the run returns False. A Clear during the run raises a script exception,
  // which except catches, and the script then goes on to print 'still here'.
  EXPECT_EQ(cap.Text(), "5\nFalse\nA running program cannot be cleared\nstill here\n");
  // Entries stamped with an owner go with ClearItems; the rest stay.
  prog.ClearItems(owner);
  EXPECT_EQ(prog.Find("HostValue"), nullptr);
  EXPECT_NE(prog.Find("ClearMe"), nullptr);
}

TEST(Program, RunLineReportsEveryStatement) {
  script::RegisterStandardLanguages();
  Capture cap;
  TqsScript prog;
  prog.AddRTTI();
  std::vector<std::string> lines;
  // The callback receives each statement's position before it runs: begin at 2:1, then 3:3, 4:3
  // and 5:5. The var line reports nothing.
  prog.SetOnRunLine([&](TqsScript*, const std::string&, const std::string& pos) { lines.push_back(pos); });
  prog.Lines = "var i: Integer;\nbegin\n  i := 1;\n  if i = 1 then\n    WriteLn(i);\nend.";
  ASSERT_TRUE(prog.Compile()) << prog.ErrorMsg;
  ASSERT_TRUE(prog.Execute()) << prog.ErrorMsg;
  std::vector<std::string> want{"2:1", "3:3", "4:3", "5:5"};
  EXPECT_EQ(lines, want);
}

TEST(Program, CallFunctionAndVariables) {
  script::RegisterStandardLanguages();
  TqsScript prog;
  prog.AddRTTI();
  prog.Lines = "var Total: Integer; function Mul(a, b: Integer): Integer; begin Result := a * b; Total := Result end;"
               " begin end.";
  ASSERT_TRUE(prog.Compile()) << prog.ErrorMsg;
  // Names are matched case-insensitively, so "mul" finds Mul and "TOTAL" finds Total.
  EXPECT_EQ(prog.CallFunction("mul", {Value(std::int32_t{6}), Value(std::int32_t{7})}), Value(std::int32_t{42}));
  EXPECT_EQ(prog.GetVariable("TOTAL"), Value(std::int32_t{42}));
  prog.SetVariable("Total", Value(3.7));
  // SetVariable converts to the declared Integer type, so 3.7 is stored as 4.
  EXPECT_EQ(prog.GetVariable("Total"), Value(std::int32_t{4}));
  // Calling a function the program does not have throws Exception.
  EXPECT_THROW(prog.CallFunction("Missing", {}), Exception);
}

TEST(Program, CallFunctionReturnsVarParameters) {
  script::RegisterStandardLanguages();
  TqsScript prog;
  prog.AddRTTI();
  prog.Lines = "procedure Twice(var x: Integer; y: Integer; var s: String);"
               " begin x := x * 2; y := 0; s := s + '!' end; begin end.";
  ASSERT_TRUE(prog.Compile()) << prog.ErrorMsg;
  std::vector<Value> args{Value(std::int32_t{3}), Value(std::int32_t{5}), Value(std::string("hi"))};
  // Values of var parameters are written back into args, while the by-value y is not.
  prog.CallFunction("Twice", args);
  EXPECT_EQ(args[0], Value(std::int32_t{6}));
  EXPECT_EQ(args[1], Value(std::int32_t{5}));  // passed by value: the caller's copy stays
  EXPECT_EQ(args[2], Value(std::string("hi!")));
}

TEST(Program, RecompileAfterClearAndRedeclaration) {
  script::RegisterStandardLanguages();
  TqsScript prog;
  prog.AddRTTI();
  prog.Lines = "var a: Integer; begin a := 1 end.";
  ASSERT_TRUE(prog.Compile());
  // Compiling again without Clear keeps the first compile's declarations, so 'a' is redeclared.
  // Clear removes them, and the next compile succeeds.
  EXPECT_FALSE(prog.Compile());
  EXPECT_EQ(prog.ErrorMsg, "Identifier redeclared: 'a'");
  prog.Clear();
  EXPECT_TRUE(prog.Compile()) << prog.ErrorMsg;
  EXPECT_TRUE(prog.Execute());
  // The library survives Clear.
  EXPECT_NE(prog.Find("IntToStr"), nullptr);
}

}  // namespace
}  // namespace qpx::test
