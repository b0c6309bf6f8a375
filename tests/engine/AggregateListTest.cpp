// Totals of small in-process lists: which calls the scan finds, how rows combine, and the errors of
// malformed calls.
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "core/data/DataSet.h"
#include "core/views/Memo.h"
#include "engine/Engine.h"
#include "preview/PreviewPages.h"
#include "platform/Stream.h"

namespace qpx::test {
namespace {

// Five rows (Line 1..5) and a footer holding `footerText`; `dataExtra` goes on the data band.
std::string FiveRows(const std::string& footerText, const std::string& dataExtra = {}, const std::string& vars = {}) {
  return Template(Band("TqpxMasterData", "MasterData1", 40, 10, "RowCount=\"5\" " + dataExtra,
                       Memo("Row", 0, 10, "[Line]", "", 0, 50)) +
                      Band("TqpxFooter", "Footer1", 80, 20, "", Memo("Total", 0, 20, footerText)),
                  {}, {}, vars.empty() ? std::string() : "<Variables>" + vars + "</Variables>");
}

TEST(AggregateList, FooterTotalsOfFiveRows) {
  struct Case {
    const char* name;
    std::string text, dataExtra, vars, want;
  };
  const std::vector<Case> cases = {
      {"the five functions", "[SUM(&lt;Line&gt;)]|[COUNT()]|[AVG(&lt;Line&gt;)]|[MIN(&lt;Line&gt;)]|[MAX(&lt;Line&gt;)]", "",
       "", "15|5|3|1|5"},
      {"any case, blanks inside", "[sum( &lt;Line&gt; )]|[Count( )]", "", "", "15|5"},
      {"the band named", "[COUNT( MasterData1 )]|[SUM(&lt;Line&gt;, MasterData1, 0)]", "", "", "5|15"},
      {"a condition totals as 1 and 0", "[SUM(&lt;Line&gt; &gt; 3)]", "", "", "2"},
      {"a call inside a quoted text is no call", "[&#39;SUM(&#39; + IntToStr(SUM(&lt;Line&gt;))]", "", "", "SUM(15"},
      {"a call in a variable's value", "[Total]", "", "<item Name=\"Total\" Value=\"SUM(&lt;Line&gt;) * 2\"/>", "30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Built b = BuildTemplate(FiveRows(c.text, c.dataExtra, c.vars));
    ASSERT_TRUE(b.ok) << b.Errors();
    EXPECT_EQ(b.Texts("Footer1"), std::vector<std::string>{c.want});
  }
}

// Six rows of a host dataset: each field holds one kind of value, with nulls between.
Value HostRow(const std::string& field, int row) {
  if (row % 3 == 1 && field != "k") return Value::Null();
  if (field == "i") return Value(std::int32_t{row * 7 - 10});
  if (field == "r") return Value(row * 1.25 - 2.5);
  if (field == "c") return Value(Currency::FromScaled(row * 12345));
  if (field == "d") return Value(DateTime{45000.5 + row});
  if (field == "b") return Value(row % 2 == 0);
  if (field == "s") return Value("t" + std::to_string(5 - row));
  return Value(static_cast<std::int64_t>(row) * std::int64_t{1000000000000});  // "k": never null, 64-bit
}

struct FieldTotals {
  bool ok = false;
  std::string errors, direct, general;
};

// Totals of `form` (the field reference `ref` in angle brackets) beside the same reference
// in parentheses, which the report evaluates as an expression: both go into one footer of the host
// dataset's list.
FieldTotals BuildFieldTotals(const std::string& ref, const std::string& form, bool convertNulls, bool hostAnswers) {
  // Texts have no average.
  const bool avg = ref.find("\"s\"") == std::string::npos;
  auto calls = [avg](const std::string& f) {
    return "[SUM(" + f + ")]|" + (avg ? "[AVG(" + f + ")]|" : std::string()) + "[MIN(" + f + ")]|[MAX(" + f + ")]|[COUNT()]";
  };
  auto xml = [](std::string s) {
    std::string out;
    for (char ch : s) out += ch == '"' ? std::string("&quot;") : ch == '<' ? std::string("&lt;") : ch == '>' ? std::string("&gt;") : std::string(1, ch);
    return out;
  };
  const std::string tmpl = Template(
      Band("TqpxMasterData", "MasterData1", 40, 10, "DataSet=\"Rows\" DataSetName=\"Rows\"") +
          Band("TqpxFooter", "Footer1", 80, 20, "",
               Memo("Direct", 0, 10, xml(calls(form)), "", 0, 300) + Memo("General", 10, 10, xml(calls("(<" + ref + ">)")), "", 0, 300)),
      {}, convertNulls ? "EngineOptions.ConvertNulls=\"True\"" : "EngineOptions.ConvertNulls=\"False\"",
      "<Datasets><item DataSet=\"Rows\" DataSetName=\"Rows\"/></Datasets>"
      "<TqpxUserDataSet Name=\"Rows\" UserName=\"Rows\" RangeEnd=\"reCount\" RangeEndCount=\"6\"/>");
  RegisterReportClasses();
  RegisterViewClasses();
  RegisterPreviewPages();
  RegisterEngine();
  TqpxReport report;
  report.EngineOptions().NewSilentMode = simSilent;
  MemoryStream in;
  in.Write(tmpl.data(), tmpl.size());
  in.SetPosition(0);
  report.LoadFromStream(in);
  auto* ds = dynamic_cast<TqpxUserDataSet*>(report.FindObject("Rows"));
  FieldTotals out;
  if (!ds) {
    out.errors = "no dataset";
    return out;
  }
  ds->Fields().SetText("i\nr\nc\nd\nb\ns\nk");
  ds->OnNewGetValue = [](TqpxUserDataSet& d, const std::string& name, Value& v) { v = HostRow(name, d.RecNo()); };
  // A host that answers the bracketed text itself comes before the field.
  if (hostAnswers)
    report.OnGetValue = [form](const std::string& name, Value& v) {
      if (name == form) v = Value(std::int32_t{100});
    };
  out.ok = report.PrepareReport();
  for (const auto& e : report.Errors()) out.errors += e + "\n";
  const auto texts = [&] {
    Built b;
    b.pages = ReadPages(report);
    return b.Texts("Footer1");
  }();
  if (texts.size() == 2) {
    out.direct = texts[0];
    out.general = texts[1];
  }
  return out;
}

TEST(AggregateList, FieldTotalsReadDirectlyEqualEvaluatedOnes) {
  for (const char* field : {"i", "r", "c", "d", "b", "s", "k"})
    for (bool convertNulls : {false, true}) {
      const std::string ref = std::string("Rows.\"") + field + "\"";
      const std::string form = "<" + ref + ">";
      SCOPED_TRACE(form + (convertNulls ? " nulls converted" : " nulls kept"));
      const FieldTotals t = BuildFieldTotals(ref, form, convertNulls, false);
      EXPECT_EQ(t.ok, true) << t.errors;
      EXPECT_FALSE(t.direct.empty()) << t.errors;
      EXPECT_EQ(t.direct, t.general) << t.errors;
    }
  // Known figures: rows 0..5, rows 1 and 4 null, 7r - 10 elsewhere: -10, 4, 11, 25.
  EXPECT_EQ(BuildFieldTotals("Rows.\"i\"", "<Rows.\"i\">", false, false).direct, "30|7.5|-10|25|6");
  EXPECT_EQ(BuildFieldTotals("Rows.\"i\"", "<Rows.\"i\">", true, false).direct, "30|5|-10|25|6");
  // A host answering the bracketed text comes before the field, as when the text is evaluated.
  const FieldTotals host = BuildFieldTotals("Rows.\"i\"", "<Rows.\"i\">", false, true);
  EXPECT_EQ(host.direct, "600|100|100|100|6") << host.errors;
}

TEST(AggregateList, MalformedCallsEndTheRunNamingTheText) {
  struct Case {
    const char* name;
    std::string text, want;
  };
  const std::vector<Case> cases = {
      {"flags that are no integer", "[SUM(&lt;Line&gt;, MasterData1, x)]", "Total"},
      {"flags with a fraction", "[COUNT(MasterData1, 1.5)]", "Total"},
      {"no closing parenthesis", "[SUM((&lt;Line&gt;)]", "Total"},
      {"a band no object is called", "[COUNT(NoSuchBand)]", "Unknown band \"NoSuchBand\" in COUNT of \"Total\""},
      {"a band no object is called, with flags", "[SUM(&lt;Line&gt;, NoSuchBand, 2)]",
       "Unknown band \"NoSuchBand\" in SUM of \"Total\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Built b = BuildTemplate(FiveRows(c.text));
    EXPECT_FALSE(b.ok);
    EXPECT_NE(b.Errors().find(c.want), std::string::npos) << b.Errors();
  }
}

TEST(AggregateList, VariablesReferringToThemselvesAreScannedOnce) {
  // A and B name each other: the scan must end; the evaluator then answers as it does for any loop.
  Built b = BuildTemplate(FiveRows("[A]", "", "<item Name=\"A\" Value=\"B + SUM(&lt;Line&gt;)\"/>"
                                              "<item Name=\"B\" Value=\"A\"/>"));
  EXPECT_FALSE(b.pages.empty());
}

TEST(AggregateList, ThousandsOfCallsInOneText) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "[SUM(&lt;Line&gt;)]";
  Built b = BuildTemplate(FiveRows(text));
  ASSERT_TRUE(b.ok) << b.Errors();
  std::string want;
  for (int i = 0; i < 3000; ++i) want += "15";
  const auto texts = b.Texts("Footer1");
  ASSERT_EQ(texts.size(), 1u);
  // The footer may wrap: compare the digits only.
  std::string got;
  for (char ch : texts[0])
    if (ch >= '0' && ch <= '9') got += ch;
  EXPECT_EQ(got, want);
}

TEST(AggregateList, PageTotalsFollowTheRowAKeptFooterTakesAlong) {
  // Fifteen rows of 20 fill the page; the footer does not fit below them.
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    const std::string bands =
        Band("TqpxMasterData", "MasterData1", 10, 20, std::string("RowCount=\"15\"") + (keep ? " KeepFooter=\"True\"" : ""),
             Memo("M", 0, 20, "[Line]")) +
        Band("TqpxFooter", "Footer1", 40, 10, "", Memo("F", 0, 10, "[SUM(&lt;Line&gt;)]")) +
        Band("TqpxPageFooter", "PageFooter1", 100, 2, "", Memo("P", 0, 2, "[SUM(&lt;Line&gt;)]|[COUNT()]"));
    Built b = BuildTemplate(Template(bands));
    ASSERT_TRUE(b.ok) << b.Errors();
    ASSERT_EQ(b.pages.size(), 2u);
    const std::vector<std::string> want =
        keep ? std::vector<std::string>{"105|14", "15|1"} : std::vector<std::string>{"120|15", "0|0"};
    EXPECT_EQ(b.Texts("PageFooter1"), want);
    EXPECT_EQ(b.Texts("Footer1"), std::vector<std::string>{"120"});
  }
}

}  // namespace
}  // namespace qpx::test
