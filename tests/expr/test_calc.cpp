// Calc: the fast lookup of plain names, the expression cache and the error policy.
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>

#include "ExprTestSupport.h"
#include "platform/Error.h"

namespace qpx::testing_expr {
namespace {

// ---- lookup precedence ---------------------------------------------------------------------------

struct LookupCase {
  const char* what;
  const char* text;
  // Arranges variables, host callbacks or process-wide variables on the report before it is
  // prepared.
  void (*setup)(TqpxReport&);
  Value expected;
};

// Each case resets the fixture, clears process-wide variables, applies its setup, prepares and
// evaluates one plain name. The compile counter must not move, so every name is answered by
// lookup. In each pair, the first source wins: a field beats a variable, a system variable beats a
// report variable, the host beats a report variable, and a report variable beats a process-wide
// one.
TEST_F(ExprTest, PlainNamesResolveInOrderWithoutCompiling) {
  const LookupCase cases[] = {
      {"a field beats a variable of the same text", "Items.\"Price\"",
       [](TqpxReport& r) { r.Variables().Set("Items.\"Price\"", Value(99)); }, Value(2.5)},
      {"a system variable beats a report variable", "Page#",
       [](TqpxReport& r) { r.Variables().Set("Page#", Value(99)); }, Value(std::int32_t{1})},
      {"the host beats a report variable", "V",
       [](TqpxReport& r) {
         r.Variables().Set("V", Value(1));
         r.OnGetValue = [](const std::string& n, Value& v) {
           if (n == "V") v = Value(std::int32_t{7});
         };
       },
       Value(std::int32_t{7})},
      {"a host leaving the value empty has not answered", "V",
       [](TqpxReport& r) {
         r.Variables().Set("V", Value(std::int32_t{1}));
         // A handler that leaves the value untouched counts as no answer, so lookup falls through
         // to the report variable 1.
         r.OnGetValue = [](const std::string&, Value&) {};
       },
       Value(std::int32_t{1})},
      {"OnNewGetValue answers after OnGetValue", "W",
       [](TqpxReport& r) {
         r.OnGetValue = [](const std::string&, Value& v) { v = Value(std::int32_t{1}); };
         // OnNewGetValue receives the value OnGetValue already wrote and adds one, so 1 becomes 2.
         r.OnNewGetValue = [](TqpxReport&, const std::string&, Value& v) { v = Value(v.ToInt32() + 1); };
       },
       Value(std::int32_t{2})},
      {"a report variable beats a process-wide one", "G",
       [](TqpxReport& r) {
         r.Variables().Set("G", Value(std::int32_t{1}));
         // Process-wide variables are shared between reports and threads, so every write here
         // takes GlobalVariablesMutex.
         std::lock_guard l(GlobalVariablesMutex());
         qpxGlobalVariables().Set("G", Value(std::int32_t{2}));
       },
       Value(std::int32_t{1})},
      {"variable names ignore case", "myvar",
       [](TqpxReport& r) { r.Variables().Set("MyVar", Value(std::int32_t{5})); }, Value(std::int32_t{5})},
      {"a process-wide text is never evaluated", "GT",
       [](TqpxReport&) {
         std::lock_guard l(GlobalVariablesMutex());
         // Kept as the string "1 + 1", whereas report variable texts are evaluated (see
         // ReportVariablesAreExpressionsUnlessLiteral).
         qpxGlobalVariables().Set("GT", Value("1 + 1"));
       },
       Value("1 + 1")},
      {"a script constant", "qp1cm", [](TqpxReport&) {}, Value(37.7953)},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    {
      std::lock_guard l(GlobalVariablesMutex());
      qpxGlobalVariables().Clear();
    }
    c.setup(*report_);
    Prepare();
    std::size_t before = Compiles();
    Value v = report_->Calc(c.text);
    // The kind is compared as well as the text, so Int32 1 and the string "1" would not match.
    EXPECT_EQ(v.Kind(), c.expected.Kind()) << v.ToString();
    EXPECT_EQ(v.ToString(), c.expected.ToString());
    EXPECT_EQ(Compiles(), before) << "a plain name reached the compiler";
  }
  // Cleared again so that process-wide state does not carry into later tests.
  std::lock_guard l(GlobalVariablesMutex());
  qpxGlobalVariables().Clear();
}

TEST_F(ExprTest, ScriptVariablesAndObjectsAreFoundByName) {
  Prepare("PascalScript", {"var Counter: Integer;", "begin", "  Counter := 41 + 1;", "end."});
  std::size_t before = Compiles();
  // 42 is readable right after Prepare, so the main block's assignment has taken effect by then.
  EXPECT_EQ(report_->Calc("Counter").ToInt32(), 42);
  Value r = report_->Calc("Report");
  ASSERT_TRUE(r.IsObject());
  EXPECT_EQ(r.GetObjectRef().Get(), report_.get());
  // "Value" is the value a text object computed last.
  Script().SetLocalValue(Value("last"));
  EXPECT_EQ(report_->Calc("Value").ToString(), "last");
  EXPECT_EQ(report_->Calc("Value + '!'").ToString(), "last!");
  // Of the four evaluations, only "Value + '!'" compiles; Counter, Report and Value are answered
  // by name.
  EXPECT_EQ(Compiles(), before + 1);
}

// The test holds the lock while starting an asynchronous Calc and checks that the reader is still
// blocked after 100 ms. It then writes 2 and releases. The reader must return 2, proving it read
// under the same lock, after the write.
TEST_F(ExprTest, ProcessWideVariablesAreReadUnderTheirLock) {
  {
    std::lock_guard l(GlobalVariablesMutex());
    qpxGlobalVariables().Clear();
    qpxGlobalVariables().Set("Shared", Value(std::int32_t{1}));
  }
  Prepare();
  std::future<Value> read;
  {
    // A host thread is writing: the report waits for it instead of reading a list being changed.
    std::lock_guard writer(GlobalVariablesMutex());
    read = std::async(std::launch::async, [this] { return report_->Calc("Shared"); });
    EXPECT_EQ(read.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    qpxGlobalVariables().Set("Shared", Value(std::int32_t{2}));
  }
  EXPECT_EQ(read.get().ToInt32(), 2);
  std::lock_guard l(GlobalVariablesMutex());
  qpxGlobalVariables().Clear();
}

// On the null row with ConvertNulls, Name becomes an empty string, Paid becomes false, and both
// Price (a float field) and Shipped (a date) become Int32 0. Without ConvertNulls each field is
// null.
TEST_F(ExprTest, NullFieldsFollowConvertNulls) {
  items_->Next();  // the row of nulls
  Prepare();
  struct Case {
    const char* field;
    Value converted;
  } cases[] = {{"Name", Value(std::string())}, {"Price", Value(std::int32_t{0})}, {"Paid", Value(false)},
               {"Shipped", Value(std::int32_t{0})}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    std::string ref = std::string("Items.\"") + c.field + "\"";
    report_->EngineOptions().ConvertNulls = true;
    Value v = report_->Calc(ref);
    EXPECT_EQ(v.Kind(), c.converted.Kind());
    EXPECT_EQ(v.ToString(), c.converted.ToString());
    report_->EngineOptions().ConvertNulls = false;
    EXPECT_TRUE(report_->Calc(ref).IsNull());
  }
}

// A quoted literal yields its contents. "<Items.\"Price\"> * 2" gives 2.5 * 2 = 5, and Chain
// evaluates Doubled + 1 = 6. A non-string value keeps its Int32 kind, and the two-line text comes
// back unchanged.
TEST_F(ExprTest, ReportVariablesAreExpressionsUnlessLiteral) {
  report_->Variables().Set("Quoted", Value("'hello'"));
  report_->Variables().Set("Doubled", Value("<Items.\"Price\"> * 2"));
  report_->Variables().Set("Lines", Value("first\r\nsecond"));
  report_->Variables().Set("Number", Value(std::int32_t{12}));
  report_->Variables().Set("Chain", Value("Doubled + 1"));
  Prepare();
  EXPECT_EQ(report_->Calc("Quoted").ToString(), "hello");
  EXPECT_DOUBLE_EQ(report_->Calc("Doubled").ToDouble(), 5.0);
  EXPECT_EQ(report_->Calc("Lines").ToString(), "first\r\nsecond");
  EXPECT_EQ(report_->Calc("Number").Kind(), ValueKind::Int32);
  EXPECT_DOUBLE_EQ(report_->Calc("Chain").ToDouble(), 6.0);
  // Evaluated at each use: the next row gives its own value.
  items_->Next();
  report_->EngineOptions().ConvertNulls = true;
  // On the null row Price converts to 0, so Doubled gives 0: the variable is evaluated again at
  // each use, not stored as a value.
  EXPECT_DOUBLE_EQ(report_->Calc("Doubled").ToDouble(), 0.0);
}

// Self1 refers to itself directly, and A reaches itself through B's bracketed <C> and C. Each must
// throw and log a "refers to itself" error.
TEST_F(ExprTest, VariablesReferringToThemselvesFailInsteadOfRecursing) {
  report_->Variables().Set("Self1", Value("Self1 + 1"));
  report_->Variables().Set("A", Value("B * 2"));
  report_->Variables().Set("B", Value("<C>"));
  report_->Variables().Set("C", Value("A"));
  Prepare();
  for (const char* name : {"Self1", "A", "C"}) {
    SCOPED_TRACE(name);
    report_->ClearErrors();
    EXPECT_THROW(report_->Calc(name), Exception);
    ASSERT_FALSE(report_->Errors().empty());
    EXPECT_NE(ErrorsText().find("refers to itself"), std::string::npos) << ErrorsText();
  }
  // A long chain of distinct variables ends in a clear error too, not in a stack overflow.
  for (int i = 0; i < 300; ++i)
    report_->Variables().Set("Deep" + std::to_string(i), Value("Deep" + std::to_string(i + 1) + " + 1"));
  // Deep0 through Deep299 each add one to the next, ending at Deep300 = 0, so Deep0 would need 300
  // nested evaluations.
  report_->Variables().Set("Deep300", Value(std::int32_t{0}));
  Prepare();
  report_->ClearErrors();
  EXPECT_THROW(report_->Calc("Deep0"), Exception);
  EXPECT_NE(ErrorsText().find("nested too deeply"), std::string::npos) << ErrorsText().substr(0, 300);
  // Deep250 nests only 50 levels and gives 50, below the limit that stopped Deep0.
  EXPECT_EQ(report_->Calc("Deep250").ToInt32(), 50);
  // The guard is released: an unrelated variable still evaluates.
  report_->Variables().Set("Fine", Value("1 + 2"));
  EXPECT_EQ(report_->Calc("Fine").ToInt32(), 3);
}

// ---- the error policy ----------------------------------------------------------------------------

enum class Outcome { Value, Null, Text, Raise };

struct PolicyCase {
  const char* expr;
  bool floatDivision;  // the failure is a floating-point division by zero
};

// For each expression, bits 0 to 15 cover every combination of IgnoreExprError, IgnoreDevByZero, a
// current object and a call from script. For example, bits = 6 sets ignoreDev and the object: "1 /
// 0" gives null, while "1 div 0" raises with a "Memo1: " prefix.
TEST_F(ExprTest, ErrorPolicyMatrix) {
  const PolicyCase exprs[] = {{"1 / 0", true}, {"1 div 0", false}, {"1 +", false}, {"Length(Copy('ab', 1, 1)) / (2 - 2)", true}};
  for (const PolicyCase& pc : exprs) {
    for (int bits = 0; bits < 16; ++bits) {
      bool ignoreExpr = bits & 1, ignoreDev = bits & 2, hasObject = bits & 4, scriptCall = bits & 8;
      SCOPED_TRACE(std::string(pc.expr) + " ignoreExpr=" + std::to_string(ignoreExpr) + " ignoreDev=" +
                   std::to_string(ignoreDev) + " object=" + std::to_string(hasObject) + " scriptCall=" +
                   std::to_string(scriptCall));
      SetUp();
      Prepare();
      report_->EngineOptions().IgnoreExprError = ignoreExpr;
      report_->EngineOptions().IgnoreDevByZero = ignoreDev;
      report_->CurObject = hasObject ? "Memo1" : "";
      // Only a floating-point division by zero is covered by IgnoreDevByZero. Otherwise
      // IgnoreExprError returns the expression's own text, and with neither option set, Calc
      // raises.
      Outcome expected = pc.floatDivision && ignoreDev ? Outcome::Null : ignoreExpr ? Outcome::Text : Outcome::Raise;
      Value v;
      std::string raised;
      try {
        v = report_->Calc(pc.expr, scriptCall ? TqpxReportScript::ScriptCallMarker() : nullptr);
      } catch (const Exception& e) {
        raised = e.what();
      }
      switch (expected) {
        case Outcome::Null:
          EXPECT_TRUE(raised.empty()) << raised;
          EXPECT_TRUE(v.IsNull());
          EXPECT_TRUE(report_->Errors().empty());
          break;
        case Outcome::Text:
          EXPECT_TRUE(raised.empty()) << raised;
          EXPECT_EQ(v.ToString(), pc.expr);
          EXPECT_TRUE(report_->Errors().empty());
          break;
        default:
          ASSERT_FALSE(raised.empty());
          // A call from script raises "Error in Calc expression:" with no blank after the colon
          // and logs nothing. Any other call logs exactly one error equal to the exception text,
          // prefixed "Memo1: " only when an object is current.
          if (scriptCall) {
            EXPECT_EQ(raised.rfind("Error in Calc expression:", 0), 0u) << raised;
            EXPECT_NE(raised[std::string("Error in Calc expression:").size()], ' ') << "no blank after the colon";
            EXPECT_TRUE(report_->Errors().empty());
          } else {
            ASSERT_EQ(report_->Errors().size(), 1u);
            EXPECT_EQ(report_->Errors()[0], raised);
            EXPECT_EQ(raised.rfind("Memo1: ", 0) == 0, hasObject) << raised;
          }
          break;
      }
    }
  }
}

TEST_F(ExprTest, CompileErrorsNameTheExpression) {
  Prepare();
  report_->CurObject = "Memo1";
  // An empty bracket pair has nothing to evaluate: no value and no error.
  EXPECT_TRUE(report_->Calc("  ").IsNull());
  EXPECT_TRUE(report_->Errors().empty());
  EXPECT_THROW(report_->Calc("2 *"), Exception);
  ASSERT_EQ(report_->Errors().size(), 1u);
  // Compile errors quote the failing text after the current object's name.
  EXPECT_EQ(report_->Errors()[0].rfind("Memo1: Error in expression '2 *': ", 0), 0u) << report_->Errors()[0];
}

// OnGetValue is asked with the whole text before any compilation, so its answer of 3 replaces the
// division by zero and nothing compiles.
TEST_F(ExprTest, HostAnsweringTheWholeTextReplacesEvaluation) {
  Prepare();
  report_->OnGetValue = [](const std::string& n, Value& v) {
    if (n == "1 / 0") v = Value(std::int32_t{3});
  };
  std::size_t before = Compiles();
  EXPECT_EQ(report_->Calc("1 / 0").ToInt32(), 3);
  EXPECT_EQ(Compiles(), before);
}

// ---- the cache -----------------------------------------------------------------------------------

TEST_F(ExprTest, EachTextCompilesOncePerPreparation) {
  Prepare();
  std::size_t before = Compiles();
  // 2.5 * 4 = 10. The first text compiled after a preparation gets the entry name qt3f0.
  EXPECT_DOUBLE_EQ(report_->Calc("<Items.\"Price\"> * <Items.\"Qty\">").ToDouble(), 10.0);
  EXPECT_EQ(Compiles(), before + 1);
  EXPECT_EQ(Script().ExpressionCache().EntryName("<Items.\"Price\"> * <Items.\"Qty\">"), "qt3f0");
  // The second evaluation only calls; the value follows the data.
  items_->Next();
  report_->EngineOptions().ConvertNulls = true;
  // On the null row with ConvertNulls the same entry yields 0 * 0 = 0, and the counter stays at
  // one compilation.
  EXPECT_DOUBLE_EQ(report_->Calc("<Items.\"Price\"> * <Items.\"Qty\">").ToDouble(), 0.0);
  EXPECT_EQ(Compiles(), before + 1);
  // A new preparation starts over.
  Prepare();
  // Preparing again empties the cache, and naming starts over at qt3f0.
  EXPECT_EQ(Script().ExpressionCache().Count(), 0u);
  report_->Calc("<Items.\"Price\"> * <Items.\"Qty\">");
  EXPECT_EQ(Script().ExpressionCache().EntryName("<Items.\"Price\"> * <Items.\"Qty\">"), "qt3f0");
}

// Without any Prepare, C++Script expressions still evaluate: 2.5 * 2 = 5, and IIF compares Qty 4
// with == to pick "four".
TEST_F(ExprTest, ExpressionsWorkBeforeTheFirstPreparation) {
  report_->ScriptLanguage = "C++Script";
  EXPECT_DOUBLE_EQ(report_->Calc("<Items.\"Price\"> * 2").ToDouble(), 5.0) << ErrorsText();
  EXPECT_EQ(report_->Calc("IIF(<Items.\"Qty\"> == 4, \"four\", \"other\")").ToString(), "four") << ErrorsText();
}

// With IgnoreExprError the failed text comes back as itself. It adds no entry and takes no name,
// so "3 * 4" still becomes qt3f0.
TEST_F(ExprTest, FailedCompilationLeavesNoEntryAndNoGap) {
  Prepare();
  report_->EngineOptions().IgnoreExprError = true;
  EXPECT_EQ(report_->Calc("3 *").ToString(), "3 *");
  EXPECT_EQ(Script().ExpressionCache().Count(), 0u);
  EXPECT_EQ(report_->Calc("3 * 4").ToInt32(), 12);
  EXPECT_EQ(Script().ExpressionCache().EntryName("3 * 4"), "qt3f0");
  // The failed text is tried again (and fails again) rather than finding a null entry.
  std::size_t before = Compiles();
  EXPECT_EQ(report_->Calc("3 *").ToString(), "3 *");
  // The failed text compiles again on the next call rather than finding a stored failure.
  EXPECT_EQ(Compiles(), before + 1);
}

// Calc inside procedure P keys its entry as "P.Loc * 2", so P's local Loc resolves and 5 * 2 = 10.
// At top level the same text throws, and the next successful entry is qt3f1.
TEST_F(ExprTest, SameTextInsideAProcedureGetsItsOwnEntry) {
  Prepare("PascalScript", {"var Outer: Variant;", "procedure P;", "var Loc: Integer;", "begin", "  Loc := 5;",
                           "  Outer := Report.Calc('Loc * 2');", "end;", "begin", "end."});
  ASSERT_NO_THROW(Script().Script().CallFunction("P", {}));
  EXPECT_EQ(Script().Script().GetVariable("Outer").ToInt32(), 10);
  EXPECT_EQ(Script().ExpressionCache().EntryName("P.Loc * 2"), "qt3f0");
  // At top level the procedure's local is unknown: a separate entry, and an error.
  EXPECT_THROW(report_->Calc("Loc * 2"), Exception);
  EXPECT_EQ(report_->Calc("2 * 2").ToInt32(), 4);
  EXPECT_EQ(Script().ExpressionCache().EntryName("2 * 2"), "qt3f1");
}

// Cache keys are case-sensitive by default: "Amount + 1" and "AMOUNT + 1" compile into two
// entries, even though the variable lookup ignores case. Switching sensitivity off merges them
// into one entry, and "amount + 1" then hits it without compiling.
TEST_F(ExprTest, CaseSensitivityOfKeys) {
  report_->Variables().Set("Amount", Value(std::int32_t{4}));
  Prepare();
  std::size_t before = Compiles();
  EXPECT_EQ(report_->Calc("Amount + 1").ToInt32(), 5);
  EXPECT_EQ(report_->Calc("AMOUNT + 1").ToInt32(), 5);
  EXPECT_EQ(Compiles(), before + 2);
  EXPECT_EQ(Script().ExpressionCache().Count(), 2u);
  Script().SetCaseSensitiveExpressions(false);
  EXPECT_EQ(Script().ExpressionCache().Count(), 1u);
  EXPECT_EQ(report_->Calc("amount + 1").ToInt32(), 5);
  EXPECT_EQ(Compiles(), before + 2);
}

// ---- one expression only -------------------------------------------------------------------------

struct InjectionCase {
  const char* language;
  const char* text;
};

// Each text tries to run a second statement after a value, in four languages. Calc must throw, and
// no file may be written, no variable Hit set and no cache entry kept.
TEST_F(ExprTest, AnExpressionIsExactlyOneExpression) {
  std::filesystem::path target = std::filesystem::temp_directory_path() / "qpx-expr-injected.qt3";
  std::filesystem::remove(target);
  std::string p = target.string();
  const InjectionCase cases[] = {
      {"PascalScript", "1; Report.SaveToFile('PATH')"},
      {"PascalScript", "1 end; procedure X; begin Report.SaveToFile('PATH')"},
      {"PascalScript", "1; Set('Hit', 1)"},
      {"C++Script", "1; Report.SaveToFile(\"PATH\")"},
      {"JScript", "1; Report.SaveToFile(\"PATH\")"},
      {"BasicScript", "1\r\nReport.SaveToFile(\"PATH\")"},
  };
  for (const InjectionCase& c : cases) {
    std::string text = c.text;
    // The PATH placeholder is replaced with the temporary file whose absence is checked below.
    if (auto at = text.find("PATH"); at != std::string::npos) text.replace(at, 4, p);
    SCOPED_TRACE(std::string(c.language) + ": " + text);
    SetUp();
    Prepare(c.language, {});
    EXPECT_THROW(report_->Calc(text), Exception);
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(report_->Variables().IndexOf("Hit"), -1);
    EXPECT_EQ(Script().ExpressionCache().Count(), 0u);
  }
}

// ---- languages -----------------------------------------------------------------------------------

struct LanguageCase {
  const char* language;
  const char* arithmetic;  // over the Items row: Price 2.5, Qty 4
  const char* text;        // a string expression
  std::vector<std::string> script;
};

// In every language, Bonus(1) returns 100 from the script and the fields give 2.5 * 4 = 10, for
// 110 in all. UpperCase("Pen") joined with "!" gives "PEN!", using & in BasicScript.
TEST_F(ExprTest, ExpressionsInEveryLanguage) {
  const LanguageCase cases[] = {
      {"PascalScript", "<Items.\"Price\"> * <Items.\"Qty\"> + Bonus(1)", "UpperCase(<Items.\"Name\">) + '!'",
       {"function Bonus(X: Integer): Integer;", "begin", "  Result := X * 100;", "end;", "begin", "end."}},
      {"C++Script", "<Items.\"Price\"> * <Items.\"Qty\"> + Bonus(1)", "UpperCase(<Items.\"Name\">) + \"!\"",
       {"int Bonus(int X) {", "  return X * 100;", "}", "{", "}"}},
      {"BasicScript", "<Items.\"Price\"> * <Items.\"Qty\"> + Bonus(1)", "UpperCase(<Items.\"Name\">) & \"!\"",
       {"function Bonus(X)", "  return X * 100", "end function"}},
      {"JScript", "<Items.\"Price\"> * <Items.\"Qty\"> + Bonus(1)", "UpperCase(<Items.\"Name\">) + \"!\"",
       {"function Bonus(X) {", "  return X * 100;", "}"}},
  };
  for (const LanguageCase& c : cases) {
    SCOPED_TRACE(c.language);
    SetUp();
    Prepare(c.language, c.script);
    EXPECT_DOUBLE_EQ(report_->Calc(c.arithmetic).ToDouble(), 110.0) << ErrorsText();
    EXPECT_EQ(report_->Calc(c.text).ToString(), "PEN!") << ErrorsText();
  }
}

}  // namespace
}  // namespace qpx::testing_expr
