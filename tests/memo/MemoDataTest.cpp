/*
 * Runs a memo view against an in-memory dataset through the same calls a report makes for each
 * record: BeforePrint, GetData, read the text, AfterPrint. The fixture registers a three-row
 * customers source as dataset "Customers" and places Memo1 in MasterData1 on Page1. Tests cover
 * expression expansion with formats and delimiters, field binding, hiding zeros, repeated-value
 * suppression, highlights, styles, page macros, flowing text into another memo, and the
 * post-processor dictionary. After every row, AfterPrint must restore the template text and the
 * look.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/data/DBDataSet.h"
#include "core/data/MemoryRecordSource.h"
#include "core/data/Variables.h"
#include "core/pages/Page.h"
#include "core/report/Report.h"
#include "core/views/Memo.h"

namespace qpx {
namespace {

using K = FieldKind;

class MemoData : public ::testing::Test {
protected:
  void SetUp() override {
    // Both class registries are filled first, since the Create calls below build components by
    // class.
    RegisterReportClasses();
    RegisterViewClasses();
    report.EngineOptions().NewSilentMode = simSilent;
    // Row 1 has a multi-line memo, row 2 a zero balance and an empty memo, and row 3 a null
    // balance with the same company as row 2. The tests on suppression and hidden zeros rely on
    // this layout.
    source = std::make_unique<TqpxMemoryRecordSource>(
        "customers", std::vector<TqpxSourceFieldDef>{{"CustNo", K::Integer, 0},
                                                      {"Company", K::String, 30},
                                                      {"Balance", K::Float, 0},
                                                      {"Notes", K::Memo, 0}});
    source->AddRow({Value(1), Value("Kauai Dive Shoppe"), Value(1250.5), Value("first\r\nsecond")});
    source->AddRow({Value(2), Value("Unisco"), Value(0.0), Value("")});
    source->AddRow({Value(3), Value("Unisco"), Value::Null(), Value("x")});
    source->Open();
    dataset.SetUserName("Customers");
    dataset.SetDataSet(source.get());
    // Initialize comes before First so the cursor starts on row 1. Adding the dataset to the
    // report is what lets expressions such as Customers."Company" resolve.
    dataset.Initialize();
    dataset.First();
    report.DataSets().Add(&dataset);
    page = TqpxComponent::Create<TqpxReportPage>(&report);
    page->SetName("Page1");
    band = TqpxComponent::Create<TqpxMasterData>(page);
    band->SetName("MasterData1");
    memo = TqpxComponent::Create<TqpxMemoView>(band);
    memo->SetName("Memo1");
    memo->SetBounds(0, 0, 200, 20);
  }
  void TearDown() override { dataset.Finalize(); }

  // The text the memo shows for each row of the dataset, with the template text restored between.
  std::vector<std::string> Rows() {
    std::vector<std::string> out;
    for (dataset.First(); !dataset.Eof(); dataset.Next()) {
      // BeforePrint saves the template, GetData expands it for the current row, and AfterPrint
      // puts the template back. The text read between them is the printed one, which ends in
      // "\r\n".
      memo->BeforePrint();
      memo->GetData();
      out.push_back(memo->GetText());
      memo->AfterPrint();
    }
    return out;
  }

  TqpxReport report;
  std::unique_ptr<TqpxMemoryRecordSource> source;
  TqpxDBDataset dataset;
  TqpxReportPage* page = nullptr;
  TqpxBand* band = nullptr;
  TqpxMemoView* memo = nullptr;
};

TEST_F(MemoData, ExpressionsTakeFieldsAndVariablesAndTheTemplateTextComesBack) {
  report.Variables().Set("Greeting", Value("'Dear'"));  // a text variable is an expression...
  report.Variables().Set("Plain", Value(7));
  report.OnGetValue = [](const std::string& name, Value& v) {
    if (name == "'Dear'") v = Value("Dear");  // ...which the host answers here
  };
  // The text variable is evaluated as an expression, while the numeric one gives its value
  // directly.
  memo->SetText("[Greeting] [Customers.\"Company\"] #[Customers.\"CustNo\"] ([Plain])");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Dear Kauai Dive Shoppe #1 (7)\r\n", "Dear Unisco #2 (7)\r\n",
                                              "Dear Unisco #3 (7)\r\n"}));
  EXPECT_EQ(memo->GetText(), "[Greeting] [Customers.\"Company\"] #[Customers.\"CustNo\"] ([Plain])\r\n");
  EXPECT_EQ(memo->GetValue(), Value(7));  // the value of the last expression
  // The current object name is cleared again once GetData finishes.
  EXPECT_TRUE(report.CurObject.empty());
}

TEST_F(MemoData, FormatsApplyInExpressionOrderAndTheLastOneRepeats) {
  report.OnGetValue = [](const std::string& name, Value& v) {
    if (name == "A") v = Value(1.5);
    if (name == "B") v = Value(2.25);
    if (name == "C") v = Value(3.125);
  };
  // Three expressions share two formats. A gets "%.1f" (1.5), B gets "%.3f" (2.250), and C reuses
  // the last format (3.125).
  memo->SetText("[A] [B] [C]");
  memo->SetAllowExpressions(true);
  auto fmt = [](TqpxFormat& f, const char* pattern) {
    f.SetKind(fkNumeric);
    f.SetFormatStr(pattern);
  };
  fmt(memo->Formats().Add(), "%.1f");
  fmt(memo->Formats().Add(), "%.3f");
  memo->BeforePrint();
  memo->GetData();
  EXPECT_EQ(memo->GetText(), "1.5 2.250 3.125\r\n");
  memo->AfterPrint();

  // With one format for all three expressions, 3.125 (exact in binary) rounds to 3.12.
  memo->Formats().Clear();
  fmt(memo->Formats().Add(), "%.2f");
  memo->BeforePrint();
  memo->GetData();
  EXPECT_EQ(memo->GetText(), "1.50 2.25 3.12\r\n");  // ties to even
  memo->AfterPrint();
}

TEST_F(MemoData, ExpressionScanning) {
  report.OnGetValue = [](const std::string& name, Value& v) {
    if (name == "X") v = Value(12.5);
    if (name == "F('a]b')") v = Value("quoted");
    if (name == "F(\"c]d\")") v = Value("dquoted");
    if (name == "G(\" #\")") v = Value("whole");
    if (name == "[X]") v = Value("nested");
    if (name.rfind("open", 0) == 0) v = Value("rest");  // the rest of the text, line end included
  };
  struct Case {
    const char* name;
    const char* delimiters;
    const char* text;
    const char* expected;
  };
  // A delimiter string holds the opening and closing marks separated by a comma. Empty, comma-less
  // or one-sided strings fall back to "[" and "]". Text after "#" inside an expression is an
  // inline format, except within quotes. Page macros are kept, with their names normalised, for
  // output time.
  const Case cases[] = {
      {"plain", "[,]", "a [X] b", "a 12.5 b"},
      {"closing delimiter in single quotes", "[,]", "<[F('a]b')]>", "<quoted>"},
      {"closing delimiter in double quotes", "[,]", "<[F(\"c]d\")]>", "<dquoted>"},
      {"inline format", "[,]", "[X #n%2,2f]", "12,50"},
      {"call with a quoted ' #' is evaluated whole", "[,]", "[G(\" #\")]", "whole"},
      {"nested pairs stay inside", "[,]", "[[X]]", "nested"},
      {"own delimiters", "<%,%>", "v=<%X%> [X]", "v=12.5 [X]"},
      {"equal delimiters", "|,|", "|X| and |X|", "12.5 and 12.5"},
      {"empty delimiters fall back", "", "[X]", "12.5"},
      {"no comma falls back", "{}", "[X]", "12.5"},
      {"one-sided delimiters fall back", "[,", "[X]", "12.5"},
      {"an unclosed one takes the rest", "[,]", "a [open", "a rest"},  // line end taken too
      {"closing without opening stays", "[,]", "a ] b", "a ] b"},
      {"page macros are kept for output", "[,]", "[X] of [TotalPages#] [copyname#]", "12.5 of [TotalPages#] [CopyName#]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    memo->SetExpressionDelimiters(c.delimiters);
    memo->SetText(c.text);
    memo->BeforePrint();
    memo->GetData();
    EXPECT_EQ(memo->GetText(), std::string(c.expected) + "\r\n");
    memo->AfterPrint();
    // After each row the template text must return unchanged.
    EXPECT_EQ(memo->GetText(), std::string(c.text) + "\r\n");
  }
  // Expressions off: the text stays as written.
  memo->SetExpressionDelimiters("[,]");
  // GetData is called without BeforePrint here, since nothing is expanded when expressions are
  // off.
  memo->SetAllowExpressions(false);
  memo->SetText("[X]");
  memo->GetData();
  EXPECT_EQ(memo->GetText(), "[X]\r\n");
}

TEST_F(MemoData, UnbalancedBracketsEndWell) {
  report.EngineOptions().IgnoreExprError = true;  // an expression that fails shows its own text
  // Many openings never closed: one expression, the rest of the text.
  memo->SetText("total " + std::string(100000, '['));
  // Only the prefix is checked; the unclosed rest is one failing expression, shown as its own text
  // because IgnoreExprError is set.
  memo->GetData();
  EXPECT_EQ(memo->GetText().rfind("total ", 0), 0u);
  // Many closings: nothing to evaluate.
  memo->SetText(std::string(100000, ']'));
  memo->GetData();
  // Closing marks without an opening mark are plain text, so all 100000 stay.
  EXPECT_EQ(memo->GetText(), std::string(100000, ']') + "\r\n");
}

TEST_F(MemoData, AnExpressionErrorNamesTheObject) {
  memo->SetText("[1 +]");
  // Without IgnoreExprError the broken expression throws. The error is recorded with the object's
  // name first, so it can be traced to Memo1.
  EXPECT_THROW(memo->GetData(), Exception);
  ASSERT_FALSE(report.Errors().empty());
  EXPECT_EQ(report.Errors().back().rfind("Memo1: ", 0), 0u) << report.Errors().back();
}

TEST_F(MemoData, BoundToAFieldWithDisplayFormatAndHideZeros) {
  memo->SetDataSet(&dataset);
  memo->SetDataField("Balance");
  // Row 2's 0.0 shows as "0", and row 3's null balance gives no text at all, not even a line end.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1250.5\r\n", "0\r\n", ""}));
  memo->DisplayFormat().SetKind(fkNumeric);
  memo->DisplayFormat().SetFormatStr("#,##0.00");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1,250.50\r\n", "0.00\r\n", ""}));
  memo->SetHideZeros(true);
  // HideZeros blanks the zero of row 2. The format does not keep it visible.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1,250.50\r\n", "", ""}));

  // A memo field is copied as it stands.
  memo->SetDataField("Notes");
  // Rows left the cursor past the end, so it is moved back to row 1 before the memo field is read.
  dataset.First();
  memo->GetData();
  EXPECT_EQ(memo->GetText(), "first\r\nsecond\r\n");
}

TEST_F(MemoData, HideZerosWithinPrecisionButNotForText) {
  // Values within 0.000001 of zero count as zero when hiding.
  report.EngineOptions().ZeroPrecisionValue = 0.000001L;
  Value current;
  report.OnGetValue = [&current](const std::string& name, Value& v) {
    if (name == "V") v = current;
  };
  memo->SetHideZeros(true);
  memo->SetText("<[V]>");
  struct Case {
    Value value;
    const char* expected;
  };
  // 1e-7 is hidden as within precision, while 0.01 is shown. The text "0" is shown because text is
  // never a zero, and false is hidden like a zero.
  const Case cases[] = {{Value(0.0000001), "<>"}, {Value(0), "<>"}, {Value(0.01), "<0.01>"},
                        {Value("0"), "<0>"},     {Value(false), "<>"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    current = c.value;
    memo->BeforePrint();
    memo->GetData();
    EXPECT_EQ(memo->GetText(), std::string(c.expected) + "\r\n");
    memo->AfterPrint();
  }
}

TEST_F(MemoData, SuppressRepeatedAcrossRows) {
  memo->SetText("[Customers.\"Company\"]");
  memo->SetSuppressRepeated(true);
  // Row 3 repeats row 2's company and prints nothing.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Kauai Dive Shoppe\r\n", "Unisco\r\n", ""}));
  // The previous value survives the rows until it is reset.
  dataset.First();
  // The last value seen is still row 3's "Unisco", so row 2 is suppressed as well, until
  // ResetSuppress clears it.
  dataset.Next();
  memo->BeforePrint();
  memo->GetData();
  EXPECT_EQ(memo->GetText(), "");
  memo->AfterPrint();
  memo->ResetSuppress();
  memo->BeforePrint();
  memo->GetData();
  EXPECT_EQ(memo->GetText(), "Unisco\r\n");
  memo->AfterPrint();
}

TEST_F(MemoData, FirstTrueHighlightWinsAndAfterPrintRestoresTheLook) {
  bool first = false, second = false;
  report.OnGetValue = [&](const std::string& name, Value& v) {
    if (name == "First") v = Value(first);
    if (name == "Second") v = Value(second);
  };
  memo->SetText("x");
  FontData own;
  own.name = "Courier New";
  own.size = 9;
  memo->SetFont(own);
  memo->SetColor(clYellow);
  // h1 changes the fill and adds a frame. h2 changes the fill and font and hides the object.
  // Highlights are checked in order, and the first true condition is the only one applied.
  TqpxHighlight& h1 = memo->Highlights().Add();
  h1.SetCondition("First");
  h1.SetColor(clRed);
  h1.SetApplyFrame(true);
  h1.Frame().SetTyp(TqpxFrameTypes{ftLeft, ftTop});
  TqpxHighlight& h2 = memo->Highlights().Add();
  h2.SetCondition("Second");
  h2.SetColor(clBlue);
  h2.SetVisible(false);
  FontData blue = h2.Font().Data();
  blue.color = clBlue;
  blue.size = 20;
  h2.Font().Assign(blue);
  memo->Highlights().Add().SetCondition("  ");  // blank: never looked at

  struct Case {
    bool first, second;
    Color fill;
    Color font;
    bool visible;
    bool frame;
  };
  const Case cases[] = {
      {false, false, clYellow, clBlack, true, false},
      {true, true, clRed, RGBColor(255, 0, 0), true, true},  // both true: only the first applies
      {false, true, clBlue, clBlue, false, false},
  };
  // Each case is checked during the row and again after AfterPrint, which must restore the yellow
  // fill, the own font, ParentFont false, visibility, the empty frame and HighlightActivated.
  for (const auto& c : cases) {
    first = c.first;
    second = c.second;
    memo->BeforePrint();
    memo->GetData();
    EXPECT_EQ(memo->GetColor(), c.fill);
    EXPECT_EQ(memo->Font().GetColor(), c.font);
    EXPECT_EQ(memo->GetVisible(), c.visible);
    EXPECT_EQ(!memo->Frame().GetTyp().Empty(), c.frame);
    EXPECT_EQ(memo->HighlightActivated(), c.first || c.second);
    memo->AfterPrint();
    EXPECT_EQ(memo->GetColor(), clYellow);
    EXPECT_EQ(memo->Font().Data(), own);
    EXPECT_FALSE(memo->GetParentFont());
    EXPECT_TRUE(memo->GetVisible());
    EXPECT_TRUE(memo->Frame().GetTyp().Empty());
    EXPECT_FALSE(memo->HighlightActivated());
  }
  // An object that inherits its font inherits it again after the row.
  memo->SetParentFont(true);
  // Applying h1 gives the memo its own font for the row; afterwards ParentFont must be on again
  // and the font must be the band's.
  first = true;
  memo->BeforePrint();
  memo->GetData();
  memo->AfterPrint();
  EXPECT_TRUE(memo->GetParentFont());
  EXPECT_EQ(memo->Font().Data(), band->Font().Data());
}

TEST_F(MemoData, StylesApplyWhatTheirSwitchesSay) {
  TqpxStyleItem& st = report.Styles().Add();
  st.SetName("Header");
  FontData big;
  big.name = "Times New Roman";
  big.size = 16;
  st.Font().Assign(big);
  st.SetColor(clAqua);
  st.Frame().SetTyp(TqpxFrameTypes{ftBottom});
  // ApplyFrame off means SetStyle copies the font and colour but not the frame.
  st.SetApplyFrame(false);
  memo->SetStyle("Header");
  EXPECT_EQ(memo->GetStyle(), "Header");
  EXPECT_EQ(memo->Font().Data(), big);
  EXPECT_EQ(memo->GetColor(), clAqua);
  EXPECT_TRUE(memo->Frame().GetTyp().Empty());
  st.SetApplyFrame(true);
  memo->SetStyle("header");  // names compare without case
  // Setting the style again with the switch on now copies the bottom frame.
  EXPECT_TRUE(memo->Frame().GetTyp().Contains(ftBottom));
  // An unknown name changes nothing but the name.
  memo->SetColor(clYellow);
  memo->SetStyle("Nope");
  EXPECT_EQ(memo->GetStyle(), "Nope");
  EXPECT_EQ(memo->GetColor(), clYellow);
}

TEST_F(MemoData, ExpressionsSeeTheObjectsValue) {
  // The script must be prepared so that LocalValue exists. After GetData it holds the bound
  // field's value for row 2.
  ASSERT_TRUE(report.ReportScript().PrepareScript(false)) << (report.Errors().empty() ? "" : report.Errors().front());
  memo->SetDataSet(&dataset);
  memo->SetDataField("CustNo");
  dataset.First();
  dataset.Next();
  memo->GetData();
  EXPECT_EQ(report.ReportScript().LocalValue(), Value(2));
}

TEST_F(MemoData, PageMacrosAtOutputTime) {
  memo->SetText("Page of [TOTALPAGES#], copy [COPYNAME#]");
  // TotalPages and CopyNo are set directly, as output does. ExtractMacros fills in "[...#]"
  // macros, upper or lower case.
  memo->TotalPages = 12;
  memo->CopyNo = 2;
  memo->ExtractMacros();
  // Without a CopyName global, the copy macro gives an empty string.
  EXPECT_EQ(memo->GetText(), "Page of 12, copy \r\n");  // no CopyName variable
  {
    std::lock_guard lock(GlobalVariablesMutex());
    // Global variables are shared, so they are changed only under their mutex, and the variable is
    // removed again afterwards.
    qpxGlobalVariables().Set("CopyName", Value("Copy "));
  }
  memo->SetText("[copyname#] / [totalpages#]");
  memo->ExtractMacros();
  // The CopyName value is followed by the copy number: "Copy " and 2 give "Copy 2".
  EXPECT_EQ(memo->GetText(), "Copy 2 / 12\r\n");
  {
    std::lock_guard lock(GlobalVariablesMutex());
    qpxGlobalVariables().DeleteVariable("CopyName");
  }
  memo->SetText("[TotalPages] pages");
  // GetComponentText expands the expression form without "#" from the same TotalPages.
  EXPECT_EQ(memo->GetComponentText(), "12 pages\r\n");
  memo->SetAllowExpressions(false);
  memo->SetText("[TOTALPAGES#]");
  memo->ExtractMacros();
  // With expressions off, macros stay as written.
  EXPECT_EQ(memo->GetText(), "[TOTALPAGES#]\r\n");
}

TEST_F(MemoData, FlowToTakesTheRestAsPlainText) {
  auto* next = TqpxComponent::Create<TqpxMemoView>(band);
  next->SetName("Memo2");
  memo->SetFlowTo(next);
  memo->SetFlowTo(memo);  // refused: an object cannot flow into itself
  EXPECT_EQ(memo->GetFlowTo(), nullptr);
  memo->SetFlowTo(next);
  // At 40 units high the memo holds fewer than the 8 lines, so the rest flows on to Memo2.
  memo->SetBounds(0, 0, 200, 40);
  std::string text;
  for (int i = 1; i <= 8; ++i) text += "line [Customers.\"CustNo\"]" + std::to_string(i) + "\r\n";
  memo->SetText(text);
  memo->GetData();
  ASSERT_GE(memo->Memo().Count(), 1);
  const int kept = memo->Memo().Count();
  EXPECT_LT(kept, 8);
  EXPECT_EQ(memo->Memo()[0], "line 11");
  EXPECT_EQ(next->Memo().Count(), 8 - kept);
  // Memo2 starts with the first line Memo1 could not hold. Expressions are switched off there, so
  // already expanded text is not evaluated again.
  EXPECT_EQ(next->Memo()[0], "line 1" + std::to_string(kept + 1));
  EXPECT_FALSE(next->GetAllowExpressions());
  // Deleting the target clears the link.
  band->DeleteChild(next);
  // Deleting the target through its parent clears the link, so no stale pointer remains.
  EXPECT_EQ(memo->GetFlowTo(), nullptr);
}

// A post-processor that keeps values in memory, as the prepared-pages store will.
class MemoryPostProcessor : public TqpxPostProcessor {
public:
  int Add(const std::string& band, const std::string& name, bool, bool deferred, TqpxView&,
          TqpxProcessAtMode, const std::string& content) override {
    // Records band, name, deferred flag and content in one string per call, and stores the content
    // under the index that is returned.
    calls.push_back(band + "/" + name + (deferred ? " deferred " : " ") + content);
    item.Items.push_back(content);
    return static_cast<int>(item.Items.size()) - 1;
  }
  // Only counts the calls, so a test can check how often the memo asked for its value.
  void LoadValue(TqpxCustomMemoView&) override { ++loads; }
  TqpxMacrosItem item;
  std::vector<std::string> calls;
  int loads = 0;
};

TEST_F(MemoData, DictionaryRoundTripWithDuplicates) {
  MemoryPostProcessor pp;
  // dmMerge merges a copy into the one above it when both show the same value.
  memo->SetDuplicates(dmMerge);
  // The prepared-pages store sees views only.
  TqpxView& asView = *memo;
  EXPECT_TRUE(asView.IsPostProcessAllowed());
  memo->SetText("Unisco\r\n");
  // Saving puts the content in the post-processor and replaces the text with the returned index,
  // here 0.
  asView.SaveContentToDictionary(report, pp);
  EXPECT_EQ(memo->GetText(), "0\r\n");
  ASSERT_EQ(pp.calls.size(), 1u);
  EXPECT_EQ(pp.calls[0], "MasterData1/Memo1 deferred Unisco");

  // Copies read back: the second of a run is merged into the first.
  pp.item.Items = {"Unisco", "Unisco"};
  // Builds stacked 20-unit copies whose text is a dictionary index, the way prepared pages store
  // them.
  auto copy = [&](long double top, const char* index) {
    auto m = std::make_unique<TqpxMemoView>();
    m->SetDuplicates(dmMerge);
    m->SetBounds(0, top, 100, 20);
    m->SetText(index);
    return m;
  };
  auto a = copy(0, "0"), b = copy(20, "0"), c = copy(40, "1"), bad = copy(60, "x");
  // a loads "Unisco" and keeps it, returning false; a second load changes nothing.
  EXPECT_FALSE(a->LoadContentFromDictionary(report, &pp.item));
  EXPECT_EQ(a->GetText(), "Unisco\r\n");
  EXPECT_FALSE(a->LoadContentFromDictionary(report, &pp.item));  // loaded once only
  // b holds the same value directly below a, so it is merged into a and returns true. a grows from
  // 20 to 40 units.
  EXPECT_TRUE(static_cast<TqpxView&>(*b).LoadContentFromDictionary(report, &pp.item));
  EXPECT_EQ(a->GetHeight(), 40);
  EXPECT_FALSE(c->LoadContentFromDictionary(report, &pp.item));
  // c's index is remembered as the last one read.
  EXPECT_EQ(pp.item.LastIndex, 1);
  EXPECT_FALSE(bad->LoadContentFromDictionary(report, &pp.item));
  // Text that is not an index is left as it is.
  EXPECT_EQ(bad->GetText(), "x\r\n");  // not an index: kept

  // ExtractMacros with a post-processor asks it once for the memo's value.
  memo->ExtractMacros(&pp);
  EXPECT_EQ(pp.loads, 1);

  // Deferred processing evaluates the template text again and keeps the result in the item.
  report.OnGetValue = [](const std::string& name, Value& v) {
    if (name == "Total") v = Value(42);
  };
  report.CurObject = "Band";
  memo->SetText("sum [Total]");
  TqpxMacrosItem item;
  item.Items = {"pending"};
  // Deferred processing evaluates the template again, stores "sum 42" in place of "pending", and
  // restores the memo's text and the report's current object.
  memo->ProcessDictionary(item, report, pp);
  EXPECT_EQ(item.Items, std::vector<std::string>{"sum 42"});
  EXPECT_EQ(memo->GetText(), "sum [Total]\r\n");
  EXPECT_EQ(report.CurObject, "Band");

  // A bound object with a display format hands over the formatted value.
  memo->SetDataSet(&dataset);
  memo->SetDataField("Balance");
  memo->DisplayFormat().SetKind(fkNumeric);
  memo->DisplayFormat().SetFormatStr("%.2f");
  dataset.First();
  memo->GetData();
  // The bound value 1250.5 is handed over formatted with "%.2f", as "1250.50".
  memo->SaveContentToDictionary(report, pp);
  EXPECT_EQ(pp.calls.back(), "MasterData1/Memo1 deferred 1250.50");
}

}  // namespace
}  // namespace qpx
