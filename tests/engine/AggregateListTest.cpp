// Totals of small in-process lists: which calls the scan finds, how rows combine, and the errors of
// malformed calls.
#include <gtest/gtest.h>

#include "EngineFixture.h"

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
