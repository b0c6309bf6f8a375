// Runs that must end: time and statement limits, stop requests from other threads and flags,
// recursion, long operator chains, and allocations past the memory budget.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "ScriptTestUtil.h"
#include "platform/MemoryBudget.h"
#include "platform/Utf8.h"
#include "script/interp/Script.h"

namespace qpx::test {
namespace {

// Endless holds a language, a source and an expected position. For endless loops, pos lists the
// accepted "line:" prefixes, because the stop may land on the loop or on its body. Other tests
// reuse the struct with pos holding a full position, or leave it unused.
struct Endless {
  const char* language;
  const char* text;
  const char* pos;  // where it stops (for loops: "L1:L2:", the lines of the loop and its body)
};

// A loop with an empty body in each language, and one that does work.
const Endless kEndless[] = {
    {"PascalScript", "var i: Integer;\nbegin\n  i := 0;\n  while True do;\nend.", "4:"},
    {"PascalScript", "var i: Integer;\nbegin\n  repeat\n    i := i + 1;\n  until False;\nend.", "3:4:"},
    {"C++Script", "int i;\n{\n  while (1 == 1) {}\n}", "3:"},
    {"BasicScript", "dim i\ni = 0\ndo\n  i = i + 1\nloop while true\n", "3:4:"},
    {"JScript", "var i = 0;\nwhile (true) { i++; }\n", "2:"},
};

// Prepared registers the languages and sets syntax, text and RTTI, but leaves Compile to the
// caller. It returns prog so calls can be chained, and Lines may be replaced afterwards.
TqsScript& Prepared(TqsScript& prog, const std::string& language, const std::string& text) {
  script::RegisterStandardLanguages();
  prog.SyntaxType = language;
  prog.Lines = text;
  prog.AddRTTI();
  return prog;
}

TEST(RunLimits, TimeLimitEndsEndlessLoopsOfEveryLanguageWithAPosition) {
  for (const Endless& e : kEndless) {
    SCOPED_TRACE(std::string(e.language) + ": " + e.text);
    TqsScript prog;
    Prepared(prog, e.language, e.text);
    ASSERT_TRUE(prog.Compile()) << prog.ErrorMsg << " " << prog.ErrorPos;
    // The run gets 0.3 seconds.
    prog.SetRunLimits(0.3);
    EXPECT_FALSE(prog.Execute());
    EXPECT_EQ(prog.ErrorMsg, "Script stopped: time limit reached");
    // The line part of the position is kept up to and including the first colon, so "4:3" becomes
    // "4:". Without a colon, npos + 1 wraps to 0, the result is empty, and the next check fails.
    const std::string line = prog.ErrorPos.substr(0, prog.ErrorPos.find(':') + 1);
    EXPECT_FALSE(line.empty());
    EXPECT_NE(std::string(e.pos).find(line), std::string::npos) << prog.ErrorPos;
  }
}

TEST(RunLimits, StatementLimitAndTheScriptsOwnHandlersCannotCatchAStop) {
  TqsScript prog;
  Prepared(prog, "PascalScript",
           "var i: Integer;\nbegin\n  try\n    while True do\n      i := i + 1;\n  except\n    WriteLn('caught');\n"
           "  end;\nend.");
  Capture cap;
  ASSERT_TRUE(prog.Compile()) << prog.ErrorMsg;
  // A zero leaves that limit off, as the two calls in this test show. Here only the
  // 100000-statement count can end the run.
  prog.SetRunLimits(0, 100000);
  EXPECT_FALSE(prog.Execute());
  EXPECT_EQ(prog.ErrorMsg, "Script stopped: statement limit reached");
  // Empty output shows that the stop skipped the script's except block.
  EXPECT_EQ(cap.Text(), "");
  std::int32_t i = prog.GetVariable("i").ToInt32();
  // Each loop turn costs at least one statement, so i stays within the statement budget of 100000
  // while well exceeding 1000.
  EXPECT_GT(i, 1000);
  EXPECT_LE(i, 100000);
  // New limits replace the spent ones: this time the clock ends the run.
  prog.SetRunLimits(0.2, 0);
  EXPECT_FALSE(prog.Execute());
  EXPECT_EQ(prog.ErrorMsg, "Script stopped: time limit reached");
  EXPECT_GT(prog.GetVariable("i").ToInt32(), i);
}

// A stop requested through Terminate is quiet: Execute returns true and Terminated() reports it.
TEST(RunLimits, TerminateFromAnotherThreadStopsQuietly) {
  TqsScript prog;
  Prepared(prog, "PascalScript", "");
  std::atomic<bool> started{false};
  prog.AddMethod("procedure Started", [&](Object*, TqsClassVariable*, const std::string&, std::vector<Value>&) {
    started = true;
    return Value();
  });
  prog.Lines = "var i: Integer;\nbegin\n  Started;\n  while True do\n    i := i + 1;\nend.";
  ASSERT_TRUE(prog.Compile());
  std::thread stopper([&] {
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    prog.Terminate();
  });
  bool ok = prog.Execute();
  stopper.join();
  EXPECT_TRUE(ok) << prog.ErrorMsg;
  EXPECT_TRUE(prog.Terminated());
  EXPECT_GT(prog.GetVariable("i").ToInt32(), 0);
}

TEST(RunLimits, AHostFlagStopsWithItsTextOrQuietly) {
  for (bool withText : {true, false}) {
    TqsScript prog;
    Prepared(prog, "JScript", "var n = 0;\nwhile (true) { n++; }\n");
    ASSERT_TRUE(prog.Compile());
    std::atomic<bool> flag{false};
    // With a text the flag stops the run as an error carrying that text; with an empty text it
    // ends the run quietly, like Terminate. flag must stay alive until Execute returns.
    prog.SetStopFlag(&flag, withText ? "Script stopped: interrupted" : "");
    std::thread setter([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      flag = true;
    });
    bool ok = prog.Execute();
    setter.join();
    if (withText) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(prog.ErrorMsg, "Script stopped: interrupted");
      // The loop or the statement in it, whichever looked at the flag first.
      EXPECT_TRUE(prog.ErrorPos == "2:1" || prog.ErrorPos == "2:16") << prog.ErrorPos;
    } else {
      EXPECT_TRUE(ok) << prog.ErrorMsg;
      EXPECT_TRUE(prog.Terminated());
    }
  }
}

// Every language reports "Stack overflow" at the recursive call: 3:3 for Pascal's Result line, and
// 2:3 for the return statement elsewhere.
TEST(RunLimits, UnboundedRecursionIsAnErrorInEveryLanguage) {
  const Endless recursive[] = {
      {"PascalScript", "function F(n: Integer): Integer;\nbegin\n  Result := F(n + 1);\nend;\nbegin\n  F(1);\nend.", "3:3"},
      {"C++Script", "int f(int n) {\n  return f(n + 1);\n}\n{\n  f(1);\n}", "2:3"},
      {"BasicScript", "function f(n)\n  return f(n + 1)\nend function\nf(1)\n", "2:3"},
      {"JScript", "function f(n) {\n  return f(n + 1);\n}\nf(1);", "2:3"},
  };
  for (const Endless& e : recursive) {
    SCOPED_TRACE(e.language);
    ScriptRunResult r = RunScript(e.language, e.text);
    ASSERT_TRUE(r.compiled) << r.errorMsg << " " << r.errorPos;
    EXPECT_FALSE(r.ran);
    EXPECT_NE(r.errorMsg.find("Stack overflow"), std::string::npos) << r.errorMsg;
    EXPECT_EQ(r.errorPos, e.pos);
  }
}

TEST(RunLimits, StringBuiltInALoopStopsAtTheTimeLimit) {
  // Prepending copies the whole text every time: ten million turns would take hours.
  TqsScript prog;
  Prepared(prog, "PascalScript",
           "var s: String; i: Integer;\nbegin\n  for i := 1 to 10000000 do\n    s := 'x' + s;\nend.");
  ASSERT_TRUE(prog.Compile());
  prog.SetRunLimits(0.5);
  EXPECT_FALSE(prog.Execute());
  EXPECT_EQ(prog.ErrorMsg, "Script stopped: time limit reached");
  // The loop or the statement in it.
  const std::string line = prog.ErrorPos.substr(0, 2);
  EXPECT_TRUE(line == "3:" || line == "4:") << prog.ErrorPos;
}

// Chain joins terms copies of "1" with op, so Chain("+", 4) gives "1+1+1+1". The reserve slightly
// overestimates the final length.
std::string Chain(const std::string& op, int terms) {
  std::string s = "1";
  s.reserve(static_cast<size_t>(terms) * (op.size() + 1));
  for (int i = 1; i < terms; ++i) s += op + "1";
  return s;
}

TEST(OperatorChains, LongChainsEvaluateInEveryLanguage) {
  const std::string sum = Chain("+", 60000);
  for (const char* language : {"PascalScript", "C++Script", "BasicScript", "JScript"}) {
    SCOPED_TRACE(language);
    script::RegisterStandardLanguages();
    TqsScript prog;
    prog.SyntaxType = language;
    prog.AddRTTI();
    Value v = prog.Evaluate(sum);
    EXPECT_FALSE(prog.EvaluteRiseError) << v.ToString();
    EXPECT_EQ(v.ToInt32(), 60000);
  }
  // Mixed levels and types: a chain of products inside a chain of sums, a string chain.
  TqsScript prog;
  script::RegisterStandardLanguages();
  prog.AddRTTI();
  // Chain("*2+", 20001) is "1" followed by 20000 copies of "*2+1", which is 20000 products of 2
  // plus a final 1, giving 40001.
  EXPECT_EQ(prog.Evaluate(Chain("*2+", 20001)).ToInt32(), 40001);
  std::string text = "'a'";
  for (int i = 1; i < 40000; ++i) text += "+'a'";
  Value s = prog.Evaluate(text);
  EXPECT_FALSE(prog.EvaluteRiseError) << s.ToString();
  EXPECT_EQ(s.ToString().size(), 40000u);
  EXPECT_EQ(s.ToString().find_first_not_of('a'), std::string::npos);
  // Left to right: 100 - 1 - 1 ... stays left-associative past the chain threshold.
  EXPECT_EQ(prog.Evaluate("100" + Chain("-", 41).substr(1)).ToInt32(), 60);
  std::string halves = "1048576";
  for (int i = 0; i < 20; ++i) halves += " div 2";
  // 1048576 is 2 to the 20th power, so twenty halvings applied left to right reach 1.
  EXPECT_EQ(prog.Evaluate(halves).ToInt32(), 1);
}

TEST(OperatorChains, LongChainsInScriptsOfEveryLanguage) {
  const std::string sum = Chain("+", 40000);
  // The '@' in each text is replaced by the 40000-term sum; pos is unused here.
  const Endless scripts[] = {
      {"PascalScript", "var x: Integer;\nbegin\n  x := @;\n  WriteLn(x);\nend.", ""},
      {"C++Script", "int x;\n{\n  x = @;\n  WriteLn(x);\n}", ""},
      {"BasicScript", "dim x\nx = @\nWriteLn(x)\n", ""},
      {"JScript", "var x = @;\nWriteLn(x);\n", ""},
  };
  for (const Endless& e : scripts) {
    SCOPED_TRACE(e.language);
    std::string text = e.text;
    text.replace(text.find('@'), 1, sum);
    ScriptRunResult r = RunScript(e.language, text);
    ASSERT_TRUE(r.compiled) << r.errorMsg << " " << r.errorPos;
    EXPECT_TRUE(r.ran) << r.errorMsg;
    EXPECT_EQ(r.output, "40000\n");
  }
}

TEST(OperatorChains, ErrorsInsideAChainKeepTheirPosition) {
  // div binds tighter than +, so only the last 1 is divided by zero. The error keeps the WriteLn
  // statement's position, 2:3.
  ScriptRunResult d = RunScript("PascalScript", "begin\n  WriteLn(" + Chain("+", 100) + " div 0);\nend.");
  EXPECT_FALSE(d.ran);
  EXPECT_NE(d.errorMsg.find("Division by zero"), std::string::npos) << d.errorMsg;
  EXPECT_EQ(d.errorPos, "2:3");
}

// Each size exceeds the budget, and the message must name the element count: [0, 50000000] holds
// 50000001 elements. All three compile and fail when run.
TEST(MemoryBudgetForScripts, HugeArraysAndStringsNameWhatHitTheLimit) {
  struct Case {
    const char* text;
    const char* what;
  } cases[] = {
      {"var a: array of Variant;\nbegin\n  SetLength(a, 67108864);\nend.", "SetLength of an array of 67108864 elements"},
      {"var v: Variant;\nbegin\n  v := VarArrayCreate([0, 50000000], 12);\nend.", "VarArrayCreate of 50000001 elements"},
      {"var a: array[0..40000000] of Integer;\nbegin\nend.", "the array 'a' of 40000001 elements"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ScriptRunResult r = RunScript("PascalScript", c.text);
    ASSERT_TRUE(r.compiled) << r.errorMsg;
    EXPECT_FALSE(r.ran);
    EXPECT_NE(r.errorMsg.find("Memory limit"), std::string::npos) << r.errorMsg;
    EXPECT_NE(r.errorMsg.find(c.what), std::string::npos) << r.errorMsg;
    EXPECT_FALSE(r.errorPos.empty());
  }
  // The limit is the budget's: lowered, a smaller array is refused; at the default it fits. Nothing
  // stays charged after a refusal.
  MemoryBudget& budget = MemoryBudget::Global();
  const std::uint64_t before = budget.Used(), limit = budget.Limit();
  const std::string text = "var a: array of Variant;\nbegin\n  SetLength(a, 2000000);\n  WriteLn(Length(a));\nend.";
  // 16u << 20 is 16 MiB, too little for 2,000,000 Variants. The old limit is restored right after
  // the run, before any check.
  budget.SetLimit(16u << 20);
  ScriptRunResult small = RunScript("PascalScript", text);
  budget.SetLimit(limit);
  EXPECT_FALSE(small.ran);
  EXPECT_NE(small.errorMsg.find("SetLength of an array of 2000000 elements"), std::string::npos) << small.errorMsg;
  ScriptRunResult ok = RunScript("PascalScript", text);
  EXPECT_TRUE(ok.ran) << ok.errorMsg;
  EXPECT_EQ(ok.output, "2000000\n");
  // Used returns to its earlier value, so neither the refusal nor the completed run leaves memory
  // charged.
  EXPECT_EQ(budget.Used(), before);
}

TEST(Characters, ChrRefusesSurrogatesAndScriptPositionsFollowTheLayoutDecoder) {
  // 55296 and 57343 are the ends of the UTF-16 surrogate range; -1 and 1114112 lie just outside
  // the Unicode code point range. The neighbours 55295 and 57344 must pass.
  for (const char* code : {"55296", "57343", "-1", "1114112"}) {
    ScriptRunResult r = RunScript("PascalScript", std::string("begin\n  WriteLn(Chr(") + code + "));\nend.");
    EXPECT_FALSE(r.ran) << code;
    EXPECT_NE(r.errorMsg.find("out of range"), std::string::npos) << r.errorMsg;
  }
  ScriptRunResult ok = RunScript("PascalScript", "begin\n  WriteLn(Ord(Chr(55295)));\n  WriteLn(Ord(Chr(57344)));\nend.");
  EXPECT_EQ(ok.output, "55295\n57344\n") << ok.errorMsg;

  // Overlong, surrogate, truncated and stray bytes: Length agrees with the layout's count, and
  // Copy cuts where the layout's characters are.
  const std::string samples[] = {"a\xC0\xAF" "b", "\xED\xA0\x80z", "\xE2\x82", "x\x80\xBFy", "\xF4\x90\x80\x80", "\xE2\x82\xAC!"};
  for (const std::string& s : samples) {
    TqsScript prog;
    script::RegisterStandardLanguages();
    prog.AddRTTI();
    prog.AddVariable("S", "String", Value(s));
    // The expected counts come from Utf8ToUtf32 rather than fixed numbers. Length must match that
    // code point count, and Copy(S, 2, 100) must give everything after the first decoded
    // character.
    const size_t chars = Utf8ToUtf32(s).size();
    EXPECT_EQ(prog.Evaluate("Length(S)").ToInt32(), static_cast<std::int32_t>(chars));
    std::u32string tail = Utf8ToUtf32(s).substr(1);
    EXPECT_EQ(Utf8ToUtf32(prog.Evaluate("Copy(S, 2, 100)").ToString()), tail);
  }
}

}  // namespace
}  // namespace qpx::test
