// The functions reports add for expressions, host functions, script preparation and the report class
// library as scripts see it.
#include <mutex>

#include "ExprTestSupport.h"
#include "core/CoreClasses.h"
#include "core/pages/Page.h"
#include "core/views/Memo.h"
#include "platform/Error.h"

namespace qpx::testing_expr {
namespace {

// The fixture's Items data set starts on a row where 10 / Qty = 2.5, so Qty is 4 there. The next
// row has Qty 0, and evaluating the unchosen division there would add a division-by-zero line, so
// the empty error list shows only the guard branch ran. The second half checks a side effect
// instead: Set creates the variable Touched, and IndexOf reports -1 while no such variable exists.
TEST_F(ExprTest, IIFEvaluatesOnlyTheChosenBranch) {
  Prepare();
  const char* safe = "IIF(<Items.\"Qty\"> = 0, 0, 10 / <Items.\"Qty\">)";
  EXPECT_DOUBLE_EQ(report_->Calc(safe).ToDouble(), 2.5);
  items_->Next();  // Qty 0
  EXPECT_EQ(report_->Calc(safe).ToInt32(), 0);
  EXPECT_TRUE(report_->Errors().empty()) << ErrorsText();
  // A branch with side effects runs only when chosen.
  report_->Calc("IIF(1 = 2, Set('Touched', 1), 0)");
  EXPECT_EQ(report_->Variables().IndexOf("Touched"), -1);
  report_->Calc("IIF(1 = 1, Set('Touched', 1), 0)");
  EXPECT_NE(report_->Variables().IndexOf("Touched"), -1);
}

// An error inside the branch IIF picks does not escape as an exception. Calc returns an empty or
// null value, and the report keeps exactly one error line carrying the division message.
TEST_F(ExprTest, IIFSwallowsBranchErrorsButKeepsTheLine) {
  Prepare();
  report_->CurObject = "Memo1";
  Value v;
  ASSERT_NO_THROW(v = report_->Calc("IIF(True, 1 div 0, 2)"));
  EXPECT_TRUE(v.IsEmptyOrNull());
  ASSERT_EQ(report_->Errors().size(), 1u) << ErrorsText();
  EXPECT_NE(report_->Errors()[0].find("Division by zero"), std::string::npos) << ErrorsText();
}

// The script's main block runs during Prepare, so the three Set calls have already stored Total,
// Who and Half when the Calc calls read them.
TEST_F(ExprTest, GetAndSet) {
  Prepare("PascalScript", {"begin", "  Set('Total', 5);", "  Set('Who', 'John');", "  Set('Half', 2.5);", "end."});
  EXPECT_EQ(report_->Calc("Total").ToInt32(), 5);
  // The text is the value, not an expression naming an unknown identifier.
  EXPECT_EQ(report_->Calc("Who").ToString(), "John");
  EXPECT_EQ(report_->Calc("<Who> + '!'").ToString(), "John!");
  // Get reads the same variable by a quoted name: 2.5 * 2 = 5.
  EXPECT_DOUBLE_EQ(report_->Calc("Get('Half') * 2").ToDouble(), 5.0);
  EXPECT_TRUE(report_->Errors().empty()) << ErrorsText();
  // A text the template itself gave stays an expression.
  report_->Variables().Set("Who", Value("'Jo' + 'hn'"));
  EXPECT_EQ(report_->Calc("Who").ToString(), "John");
}

// By default an unknown name in angle brackets yields null, adds one line with the exact text
// below and does not throw.
TEST_F(ExprTest, GetOfAnUnknownNameAddsALineAndGoesOn) {
  Prepare();
  Value v;
  ASSERT_NO_THROW(v = report_->Calc("<Nobody>"));
  EXPECT_TRUE(v.IsNull());
  ASSERT_EQ(report_->Errors().size(), 1u);
  EXPECT_EQ(report_->Errors()[0], "Unknown variable or datafield: Nobody");
  report_->ClearErrors();
  // With IgnoreExprError on, Get of an unknown name returns the name itself as text and adds no
  // line. The earlier line is cleared first, so the empty check tests only this call.
  report_->EngineOptions().IgnoreExprError = true;
  EXPECT_EQ(report_->Calc("Get('Nobody')").ToString(), "Nobody");
  EXPECT_TRUE(report_->Errors().empty());
}

// The aggregate functions compute nothing themselves: they forward to Script().OnAggregate. With
// no hook installed, Calc both throws and records an error line.
TEST_F(ExprTest, TotalsReachTheEngineHook) {
  Prepare();
  // Without an engine: a clear error, not a silent value.
  EXPECT_THROW(report_->Calc("SUM(<Items.\"Price\">)"), Exception);
  ASSERT_FALSE(report_->Errors().empty());
  EXPECT_NE(ErrorsText().find("not available"), std::string::npos) << ErrorsText();

  // Seen keeps the last arguments the hook received. flags starts at -1, so a hook that was never
  // called cannot pass the flag check.
  struct Seen {
    std::string fn, expr;
    Value band;
    int flags = -1;
  } seen;
  // The hook returns 77 for every call, so each result below proves the call went through the
  // hook.
  Script().OnAggregate = [&](const std::string& fn, const std::string& expr, const Value& band, int flags) {
    seen = {fn, expr, band, flags};
    return Value(std::int32_t{77});
  };
  report_->ClearErrors();
  // The three arguments map to expr, band and flags. The first is passed as its source text,
  // Report resolves to the report object itself (compared by pointer below), and the third is
  // evaluated: 1 + 2 = 3.
  EXPECT_EQ(report_->Calc("SUM(<Items.\"Price\"> * 2, Report, 1 + 2)").ToInt32(), 77);
  EXPECT_EQ(seen.fn, "SUM");
  EXPECT_EQ(seen.expr, "<Items.\"Price\"> * 2");  // handed over as text, never evaluated here
  ASSERT_TRUE(seen.band.IsObject());
  EXPECT_EQ(seen.band.GetObjectRef().Get(), report_.get());
  EXPECT_EQ(seen.flags, 3);
  // With no arguments the hook still runs, receiving an empty expression text and a band whose
  // integer value is 0.
  EXPECT_EQ(report_->Calc("COUNT()").ToInt32(), 77);
  EXPECT_EQ(seen.fn, "COUNT");
  EXPECT_EQ(seen.expr, "");
  EXPECT_EQ(seen.band.ToInt32(), 0);
  // A total inside angle brackets computes the total.
  EXPECT_EQ(report_->Calc("<MAX(<Items.\"Qty\">)> + 1").ToInt32(), 78);
  EXPECT_EQ(seen.fn, "MAX");
}

// AddFunction registers host functions on the script before any Prepare, and the loop prepares
// twice to show the registrations outlive each preparation. OnUserFunction gets the name in upper
// case and the arguments as one array value.
TEST_F(ExprTest, HostFunctionsSurvivePreparationAndWriteBackVarArguments) {
  Script().AddFunction("function Twice(X: Integer): Integer", "ctOther", "doubles");
  Script().AddFunction("procedure Bump(var X: Integer)");
  std::vector<std::string> calls;
  Script().OnUserFunction = [&](const std::string& name, Value& params) -> Value {
    calls.push_back(name);
    auto arr = params.GetArray();
    if (name == "TWICE") return Value(arr[0].ToInt32() * 2);
    // For the var parameter, the handler changes a copy of the array and assigns it back to
    // params. That write-back is what turns N from 1 into 2 in the script.
    arr[0] = Value(arr[0].ToInt32() + 1);
    params = Value(arr);
    return Value();
  };
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    Prepare("PascalScript", {"var N: Integer;", "begin", "  N := 1;", "  Bump(N);", "end."});
    EXPECT_EQ(Script().Script().GetVariable("N").ToInt32(), 2);
    EXPECT_EQ(report_->Calc("Twice(21)").ToInt32(), 42);
  }
  // Each run calls Bump while Prepare runs the main block and then Twice from Calc, hence the
  // alternating order.
  EXPECT_EQ(calls, (std::vector<std::string>{"BUMP", "TWICE", "BUMP", "TWICE"}));
  // Once the handler is removed, calling Twice yields an empty value instead of throwing.
  Script().OnUserFunction = nullptr;
  EXPECT_TRUE(report_->Calc("Twice(1)").IsEmpty());
}

TEST_F(ExprTest, LibraryFunctionsConstantsAndEnumerations) {
  Prepare();
  struct Case {
    const char* expr;
    const char* expected;
  } cases[] = {
      {"DayOf(EncodeDate(2024, 2, 29))", "29"},
      {"MonthOf(EncodeDate(2024, 2, 29))", "2"},
      {"YearOf(EncodeDate(2024, 2, 29))", "2024"},
      {"DayOf(<Items.\"Shipped\">)", "29"},
      {"qp1in / qp01in", "10"},
      {"clTransparent = $1FFFFFFF", "True"},
      {"crZoom", "151"},
      {"Ord(haCenter)", "2"},
      {"Ord(paCustom)", "7"},
      {"ftBottom", "8"},
      {"pbInplaceEdit", "262144"},
      {"Ord(fftBoolean)", "2"},
      {"FormatFloat('0.00', <Items.\"Price\"> * 3)", "7.50"},
  };
  // SCOPED_TRACE names the failing expression, and ErrorsText adds any error lines the report
  // recorded for it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    EXPECT_EQ(report_->Calc(c.expr).ToString(), c.expected) << ErrorsText();
  }
}

// The global variables are process-wide state, so each access here holds GlobalVariablesMutex.
TEST_F(ExprTest, SystemVariablesFollowTheRun) {
  {
    std::lock_guard l(GlobalVariablesMutex());
    qpxGlobalVariables().Set("CopyName0", Value("Original"));
  }
  Prepare();
  // RunValues is the run state the system variables read, so writing its fields changes what the
  // next Calc returns.
  TqpxRunValues& run = Script().RunValues();
  run.curPage = 2;
  run.page = 1;
  run.engineTotalPages = 0;
  run.curLine = 4;
  run.curLineThrough = 9;
  // Page# is curPage plus one, 2 + 1 = 3, while page gives run.page unchanged.
  EXPECT_EQ(report_->Calc("Page#").ToInt32(), 3);
  EXPECT_EQ(report_->Calc("page").ToInt32(), 1);
  EXPECT_EQ(report_->Calc("TotalPages#").ToInt32(), 0);
  // Line reads curLine and Line# reads curLineThrough: 4 * 10 + 9 = 49.
  EXPECT_EQ(report_->Calc("<Line> * 10 + <Line#>").ToInt32(), 49);
  // CopyName# comes from the global variable CopyName0, which was set before Prepare.
  EXPECT_EQ(report_->Calc("CopyName#").ToString(), "Original");
  Value date = report_->Calc("Date");
  EXPECT_EQ(date.Kind(), ValueKind::DateTime);
  // Date drops the fraction of startDate: 45351.75 becomes 45351.
  run.startDate = 45351.75;
  EXPECT_DOUBLE_EQ(report_->Calc("Date").GetDateTime().days, 45351.0);
  // The globals are cleared at the end so later tests don't see CopyName0. The lock lasts to the
  // end of the test.
  std::lock_guard l(GlobalVariablesMutex());
  qpxGlobalVariables().Clear();
}

// Rate is set before Prepare, so the script's <Rate> reads 3 and Rated becomes 6.
TEST_F(ExprTest, ScriptsReachReportObjects) {
  report_->Variables().Set("Rate", Value(std::int32_t{3}));
  Prepare("PascalScript",
          {"var Names, Rows, FromCalc, Rated, Bag, InBag, Missing: Variant;", "begin", "  Names := '';", "  Items.First;",
           "  while not Items.Eof do begin", "    Names := Names + Items.DisplayText['Name'] + ';';", "    Items.Next;",
           "  end;", "  Rows := Report.GetDataset('Items').RecordCount;",
"  Report.Variables['Fresh'] := 12;",
           "  qpxGlobalVariables['FromScript'] := 'yes';", "  FromCalc := Report.Calc('<Items.\"Qty\"> + 1');",
           "  Rated := <Rate> * 2;", "  Bag := TqpxArray.Create;", "  Bag[1] := 'one';", "  Bag['1'] := Bag[1] + '!';",
           "  InBag := Bag[1];", "  Missing := Bag['absent'];", "end."});
  TqsScript& s = Script().Script();
  // Items has two rows, and the second row's Name displays as empty, which gives Pen followed by
  // two separators.
  EXPECT_EQ(s.GetVariable("Names").ToString(), "Pen;;");
  EXPECT_EQ(s.GetVariable("Rows").ToInt32(), 2);
  EXPECT_EQ(report_->Variables().Get("Fresh").ToInt32(), 12);
  EXPECT_EQ(s.GetVariable("Rated").ToInt32(), 6);
  // An associative array: the index is read as its text.
  EXPECT_EQ(s.GetVariable("InBag").ToString(), "one!");
  // A key never stored reads as null, and the empty error list at the end shows it added no line.
  EXPECT_TRUE(s.GetVariable("Missing").IsNull());
  {
    std::lock_guard l(GlobalVariablesMutex());
    EXPECT_EQ(qpxGlobalVariables().Get("FromScript").ToString(), "yes");
    qpxGlobalVariables().Clear();
  }
  EXPECT_TRUE(report_->Errors().empty()) << ErrorsText();
}

// RegisterCoreClasses must come before the report is created, so SetUp runs again to replace the
// fixture's report. The page, band and memo are then built as named children, and the script
// reaches each one by that name.
TEST_F(ExprTest, ScriptsReachObjectsOfTheTreeByName) {
  RegisterCoreClasses();
  SetUp();  // a report made after the view classes are known
  auto* page = TqpxComponent::Create<TqpxReportPage>(report_.get());
  page->SetName("Page1");
  auto* band = TqpxComponent::Create<TqpxMasterData>(page);
  band->SetName("MasterData1");
  auto* memo = TqpxComponent::Create<TqpxMemoView>(band);
  memo->SetName("Memo1");
  memo->SetValue(Value(std::int32_t{9}));
  Prepare("PascalScript", {"var Found, Seen, Over: Variant;", "begin", "  Memo1.Text := 'Hello ' + <Items.\"Name\">;",
                           "  Memo1.TagStr := 'tag';", "  Memo1.SetBounds(1, 2, 30, 40);",
                           "  Found := Report.FindObject('memo1').Name;", "  Seen := Memo1.Value;",
                           "  Over := MasterData1.Overflow;", "end."});
  TqsScript& s = Script().Script();
  // Assigning Text stores it as a line, so the memo's text ends in CR LF.
  EXPECT_EQ(memo->GetText(), "Hello Pen\r\n");
  EXPECT_EQ(memo->GetTagStr(), "tag");
  // SetBounds takes left, top, width and height; only the width of 30 is checked.
  EXPECT_EQ(static_cast<double>(memo->GetWidth()), 30.0);
  // FindObject is given the name in lower case and still finds Memo1.
  EXPECT_EQ(s.GetVariable("Found").ToString(), "Memo1");
  EXPECT_EQ(s.GetVariable("Seen").ToInt32(), 9);
  EXPECT_FALSE(s.GetVariable("Over").ToBoolean());
  // Objects are plain names for expressions too.
  Value m = report_->Calc("Memo1");
  ASSERT_TRUE(m.IsObject());
  EXPECT_EQ(m.GetObjectRef().Get(), memo);
}

// Wipe runs only through CallFunction, since the main block is empty. It clears the report while
// the script is running, and the statement after the clear still runs, leaving After at 5.
TEST_F(ExprTest, AScriptClearingItsOwnReportKeepsRunning) {
  Prepare("PascalScript", {"var After: Variant;", "procedure Wipe;", "begin", "  Report.Clear;",
                           "  After := Report.Calc('2 + 3');", "end;", "begin", "end."});
  EXPECT_EQ(report_->Calc("1 + 1").ToInt32(), 2);
  ASSERT_NO_THROW(Script().Script().CallFunction("Wipe", {}));
  EXPECT_EQ(Script().Script().GetVariable("After").ToInt32(), 5);
  // Once nothing runs, the report can be cleared and prepared again.
  report_->Clear();
  Prepare();
  EXPECT_EQ(report_->Calc("1 + 1").ToInt32(), 2);
}

// PrepareScript is called directly rather than through Prepare, so the script runs once. A Calc
// error raised from script code becomes a script exception whose message starts with the prefix.
// Because the script catches it, the report's error list stays empty.
TEST_F(ExprTest, ScriptCallsOfCalcRaiseWithTheirOwnPrefix) {
  report_->ScriptLanguage = "PascalScript";
  report_->ScriptText().Clear();
  for (const char* l : {"var Caught: String;", "begin", "  try", "    Report.Calc('1 div 0');", "  except",
                        "    Caught := ExceptionMessage;", "  end;", "end."})
    report_->ScriptText().Add(l);
  ASSERT_TRUE(Script().PrepareScript()) << ErrorsText();
  // rfind with position 0 is a starts-with test.
  EXPECT_EQ(Script().Script().GetVariable("Caught").ToString().rfind("Error in Calc expression:", 0), 0u)
      << Script().Script().GetVariable("Caught").ToString();
  EXPECT_TRUE(report_->Errors().empty()) << ErrorsText();
}

// A compile error makes PrepareScript return false with one error line giving the position in the
// script text; row 2 holds the broken assignment. OnAfterScriptCompile runs only after a
// successful compile.
TEST_F(ExprTest, PreparationReportsCompileErrorsWithPositions) {
  int compiled = 0;
  report_->OnAfterScriptCompile = [&](TqpxReport&) { ++compiled; };
  report_->ScriptLanguage = "PascalScript";
  report_->ScriptText().Clear();
  for (const char* l : {"begin", "  x := ;", "end."}) report_->ScriptText().Add(l);
  EXPECT_FALSE(Script().PrepareScript());
  ASSERT_EQ(report_->Errors().size(), 1u);
  EXPECT_EQ(report_->Errors()[0].rfind("Script error at 2:", 0), 0u) << ErrorsText();
  EXPECT_EQ(compiled, 0);
  // Errors are cleared first so the second attempt is judged on its own.
  report_->ClearErrors();
  report_->ScriptText().Clear();
  for (const char* l : {"begin", "end."}) report_->ScriptText().Add(l);
  EXPECT_TRUE(Script().PrepareScript()) << ErrorsText();
  EXPECT_EQ(compiled, 1);
}

// Setting Terminated from the script stops it at once: Before was assigned, while After keeps its
// default of false. The return value of PrepareScript is not checked here.
TEST_F(ExprTest, TerminatedStopsTheRunningScript) {
  report_->ScriptText().Clear();
  for (const char* l : {"var Before, After: Boolean;", "begin", "  Before := True;", "  Report.Terminated := True;",
                        "  After := True;", "end."})
    report_->ScriptText().Add(l);
  Script().PrepareScript();
  EXPECT_TRUE(report_->Terminated);
  EXPECT_TRUE(Script().Script().GetVariable("Before").ToBoolean());
  EXPECT_FALSE(Script().Script().GetVariable("After").ToBoolean());
}

// A run-time error in the main block makes PrepareScript return false. Statements before it have
// run, and Started stays true because the failing assignment never completes.
TEST_F(ExprTest, MainBlockRunsAndItsErrorsAreReported) {
  report_->ScriptText().Clear();
  for (const char* l : {"var Started: Boolean;", "begin", "  Started := True;", "  Started := 1 div 0 = 1;", "end."})
    report_->ScriptText().Add(l);
  EXPECT_FALSE(Script().PrepareScript());
  EXPECT_TRUE(Script().Script().GetVariable("Started").ToBoolean());
  ASSERT_EQ(report_->Errors().size(), 1u);
  EXPECT_NE(report_->Errors()[0].find("Division by zero"), std::string::npos) << ErrorsText();
}

}  // namespace
}  // namespace qpx::testing_expr
