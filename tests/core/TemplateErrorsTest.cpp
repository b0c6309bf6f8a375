// What loading a template says about its faults: where they are, in the system's own words, and
// that a document which is no template at all is an error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "core/report/Report.h"
#include "core/report/Styles.h"
#include "platform/Files.h"
#include "support/QpxRun.h"
#include "xml/XML.h"

namespace qpx {
namespace {

test::RunOptions Limit(double seconds, std::string stdinText = {}) {
  test::RunOptions o;
  o.timeoutSeconds = seconds;
  o.stdinText = std::move(stdinText);
  return o;
}

constexpr const char* kHeader = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>";

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

class TemplateErrorsTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterReportClasses();
    report.EngineOptions().NewSilentMode = simSilent;
  }
  // A template whose line 12 holds `line` (inside a band on a page).
  static std::string WithLine12(const std::string& line) {
    std::string t = std::string(kHeader) + "\r\n";                      // 1
    t += "<TqpxReport>\r\n";                                             // 2
    t += "  <TqpxReportPage Name=\"Page1\">\r\n";                        // 3
    t += "    <TqpxMasterData Name=\"MasterData1\" Height=\"20\">\r\n";  // 4
    t += "      <!-- a comment\r\n over two lines -->\r\n";              // 5, 6
    for (int n = 7; n <= 11; ++n) t += "\r\n";                           // 7..11: character data
    t += line + "\r\n";                                                  // 12
    t += "    </TqpxMasterData>\r\n  </TqpxReportPage>\r\n</TqpxReport>\r\n";
    return t;
  }
  qpx::TempFolder dir;
  TqpxReport report;
};

TEST_F(TemplateErrorsTest, FaultsNameTheFileLineAndColumnInTheSystemsWords) {
  struct Case {
    std::string line;
    std::string message;  // the text before the place
  };
  const Case cases[] = {
      {"      <TqpxMemoView Name=\"Memo1\" Left=\"abc\"/>", "Memo1.Left: 'abc' is not a valid floating point value"},
      {"      <TqpxMemoView Name=\"Memo1\" Rotation=\"1.5\"/>", "Memo1.Rotation: '1.5' is not a valid integer value"},
      // A nested property names the object, not the class of the nested part.
      {"      <TqpxMemoView Name=\"Memo1\" Font.Size=\"big\"/>", "Memo1.Font.Size: 'big' is not a valid integer value"},
      {"      <TqpxMemoView Name=\"Memo1\" Frame.Width=\"wide\"/>",
       "Memo1.Frame.Width: 'wide' is not a valid floating point value"},
      {"      <TqpxMemoView Name=\"Memo1\" Visible=\"maybe\"/>", "Memo1.Visible: Invalid property value \"maybe\""},
      {"      <TqpxNoSuchView Name=\"X1\" Left=\"1\"/>", "Cannot find class TqpxNoSuchView"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string file = (dir.Path() / "t.qt3").string();
    WriteText(file, WithLine12(c.line));
    ASSERT_TRUE(report.LoadFromFile(file));
    ASSERT_EQ(report.Errors().size(), 1u) << ::testing::PrintToString(report.Errors());
    EXPECT_EQ(report.Errors()[0], c.message + " (\"" + file + "\", line 12, column 7)");
    // Loaded from memory the place is still told, without a file name.
    MemoryStream m(WithLine12(c.line));
    report.LoadFromStream(m);
    ASSERT_EQ(report.Errors().size(), 1u);
    EXPECT_EQ(report.Errors()[0], c.message + " (line 12, column 7)");
  }
}

TEST_F(TemplateErrorsTest, TheSameFaultInManyPlacesIsOneLineAtTheFirst) {
  std::string t = std::string(kHeader) + "\n<TqpxReport>\n";
  for (int i = 0; i < 5000; ++i) t += "<TqpxChartView Name=\"C" + std::to_string(i) + "\"/>\n";
  t += "<TqpxOtherView/></TqpxReport>\n";
  MemoryStream m(t);
  report.LoadFromStream(m);
  std::vector<std::string> expected = {"Cannot find class TqpxChartView (line 3, column 1)",
                                       "Cannot find class TqpxOtherView (line 5003, column 1)"};
  EXPECT_EQ(report.Errors(), expected);
}

TEST_F(TemplateErrorsTest, ADocumentThatIsNoReportIsAnError) {
  struct Case {
    const char* what;
    std::string text;
    std::string detail;
  };
  const Case cases[] = {
      {"svg", std::string(kHeader) + "\n<svg xmlns=\"http://www.w3.org/2000/svg\"><rect/></svg>\n",
       "line 2, column 1: the root element <svg> is not a report"},
      {"header only", std::string(kHeader) + "\n", "the document holds no element"},
      {"closing tag only", std::string(kHeader) + "</TqpxReport>", "the document holds no element"},
      {"a memo", std::string(kHeader) + "<TqpxMemoView Name=\"Memo1\"/>", "the root element <TqpxMemoView> is not a report"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = (dir.Path() / "t.qt3").string();
    WriteText(file, c.text);
    EXPECT_FALSE(report.LoadFromFile(file));
    ASSERT_EQ(report.Errors().size(), 1u) << ::testing::PrintToString(report.Errors());
    EXPECT_EQ(report.Errors()[0].rfind("Invalid file format: \"" + file + "\"", 0), 0u) << report.Errors()[0];
    EXPECT_NE(report.Errors()[0].find(c.detail), std::string::npos) << report.Errors()[0];
    EXPECT_EQ(report.Errors()[0].find("Cannot find class"), std::string::npos);
    // check and eval fail, as convert and render do.
    for (const auto& args : {std::vector<std::string>{"check", file}, std::vector<std::string>{"eval", file, "1+1"}}) {
      auto r = test::RunQpx(args, Limit(60));
      EXPECT_EQ(r.exitCode, 1) << args[0] << ": " << r.Output();
      EXPECT_NE(r.Output().find("Invalid file format"), std::string::npos) << r.Output();
    }
  }
  // A report and a template that inherits still load.
  MemoryStream ok(std::string(kHeader) + "<TqpxReport><TqpxReportPage Name=\"Page1\"/></TqpxReport>");
  report.LoadFromStream(ok);
  EXPECT_TRUE(report.Errors().empty()) << ::testing::PrintToString(report.Errors());
  EXPECT_NE(report.FindObject("Page1"), nullptr);
}

// Many styles and variables: they load with their names and uins (indexes, not searches), and a
// template of 80,000 styles and 160,000 variables loads within the time limit (quadratic loading took
// minutes).
TEST_F(TemplateErrorsTest, LargeStyleAndVariableCollectionsLoadWhole) {
  auto build = [](int styles, int variables) {
    std::string t = std::string(kHeader) + "\n<TqpxReport>\n<Styles Name=\"Set\">\n";
    for (int i = 0; i < styles; ++i)
      t += "<item Name=\"Style" + std::to_string(i) + "\" Font.Size=\"" + std::to_string(8 + i % 5) + "\"/>\n";
    // A duplicate name gets a new unique one; a taken uin gives way.
    t += "<item Name=\"Style1\" uin=\"1\"/>\n</Styles>\n<Variables>\n";
    for (int i = 0; i < variables; ++i)
      t += "<item Name=\"v" + std::to_string(i) + "\" Value=\"" + std::to_string(i) + "\" uin=\"" +
           std::to_string(i + 1) + "\"/>\n";
    t += "<item Name=\"w\" Value=\"x\" uin=\"2\"/>\n</Variables>\n</TqpxReport>\n";
    return t;
  };
  MemoryStream small(build(300, 300));
  report.LoadFromStream(small);
  ASSERT_TRUE(report.Errors().empty()) << ::testing::PrintToString(report.Errors());
  TqpxStyles& styles = report.Styles();
  ASSERT_EQ(styles.Count(), 301);
  EXPECT_EQ(styles.Items(299).GetName(), "Style299");
  // Style0..Style299 are taken: the duplicate becomes the first free "StyleN".
  EXPECT_EQ(styles.Items(300).GetName(), "Style300");
  EXPECT_EQ(styles.Find("style17"), &styles.Items(17));
  std::set<int> uins;
  for (int i = 0; i < styles.Count(); ++i) uins.insert(styles.Items(i).Uin);
  EXPECT_EQ(uins.size(), 301u);
  TqpxVariables& vars = report.Variables();
  ASSERT_EQ(vars.Count(), 301);
  EXPECT_EQ(vars.Items(150).Uin, 151);
  EXPECT_EQ(vars.Items(300).Name, "w");
  EXPECT_EQ(vars.Items(300).Uin, 301);  // 2 was taken: the next after the highest
  EXPECT_EQ(vars.Get("V299").ToString(), "299");

  const std::string file = (dir.Path() / "big.qt3").string();
  WriteText(file, build(80000, 160000));
  auto r = test::RunQpx({"check", file}, Limit(60));
  EXPECT_FALSE(r.timedOut) << "loading 80,000 styles and 160,000 variables took over a minute";
  EXPECT_EQ(r.exitCode, 0) << r.Output().substr(0, 2000);
}

}  // namespace
}  // namespace qpx
