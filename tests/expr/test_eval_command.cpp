// qpx eval against the demo databases.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Command.h"
#include "demodata/ReportData.h"

namespace qpx::cli {
// The eval command runner under test; it returns the exit status and writes values and errors to
// the two streams.
int RunEval(Args& args, std::ostream& out, std::ostream& err);
}

namespace qpx {
namespace {

struct EvalResult {
  int status;
  std::vector<std::string> lines;
  std::string err;
};

// Runs eval on the given words and returns the status, standard output split into lines, and
// standard error as one string.
EvalResult Eval(std::vector<std::string> words) {
  cli::Args args(std::move(words));
  std::ostringstream out, err;
  EvalResult r{cli::RunEval(args, out, err), {}, err.str()};
  std::istringstream in(out.str());
  for (std::string line; std::getline(in, line);) r.lines.push_back(line);
  return r;
}

std::string Fixture(const char* name) { return std::string(QPX_TEST_DATA) + "/expr/" + name; }

// The company and number of a customer row as the database layer reads them.
struct Row {
  std::string company, custNo;
};
// Reads the first n customer rows through the demo data module, so the expected values follow
// whatever that data holds.
std::vector<Row> FirstRows(int n) {
  TReportData module;
  module.DataModuleCreate();
  DbCursor& cursor = module.Customers;
  std::vector<Row> rows;
  for (cursor.First(); !cursor.Eof() && static_cast<int>(rows.size()) < n; cursor.Next())
    rows.push_back({cursor.DisplayText("Company"), cursor.DisplayText("CustNo")});
  return rows;
}

// --row counts from 1. The six expressions print six lines in order: company, customer number plus
// 1, Greeting as "Dear " plus company, Page# as 1, the upper-cased company, and Tag of Copy('abc',
// 2, 1) = "b", printed as "[b]".
TEST(EvalCommandTest, FieldsVariablesSystemVariablesAndFunctions) {
  std::vector<Row> rows = FirstRows(2);
  ASSERT_EQ(rows.size(), 2u);
  for (int row : {1, 2}) {
    SCOPED_TRACE(row);
    const Row& r = rows[static_cast<size_t>(row - 1)];
    EvalResult res = Eval({Fixture("customers.qt3"), "Customers.\"Company\"", "<Customers.\"Cust No\"> + 1",
                           "Greeting", "Page#", "UpperCase(<Customers.\"Company\">)", "Tag(Copy('abc', 2, 1))",
                           "--row", std::to_string(row)});
    EXPECT_EQ(res.status, 0) << res.err;
    ASSERT_EQ(res.lines.size(), 6u) << res.err;
    EXPECT_EQ(res.lines[0], r.company);
    EXPECT_EQ(res.lines[1], std::to_string(std::stoi(r.custNo) + 1));
    EXPECT_EQ(res.lines[2], "Dear " + r.company);
    EXPECT_EQ(res.lines[3], "1");
    std::string upper = r.company;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(res.lines[4], upper);
    EXPECT_EQ(res.lines[5], "[b]");
  }
}

// Each failing expression prints an "error: " line in place of its value, and evaluation goes on
// to the next expression. "2 * 21" still prints 42, but any failure makes the exit status 1.
TEST(EvalCommandTest, FailuresPrintAnErrorLineAndExitOne) {
  EvalResult res = Eval({Fixture("customers.qt3"), "1 +", "<Nobody>", "Loop", "2 * 21"});
  EXPECT_EQ(res.status, 1);
  ASSERT_EQ(res.lines.size(), 4u);
  EXPECT_EQ(res.lines[0].rfind("error: Error in expression '1 +'", 0), 0u) << res.lines[0];
  EXPECT_EQ(res.lines[1], "error: Unknown variable or datafield: Nobody");
  EXPECT_EQ(res.lines[2].rfind("error: ", 0), 0u) << res.lines[2];
  EXPECT_NE(res.lines[2].find("refers to itself"), std::string::npos) << res.lines[2];
  EXPECT_EQ(res.lines[3], "42");
}

// Failures to load the template, or a row past the data, return status 1 with a message on
// standard error. A missing expression or --row 0 throws UsageError instead of returning a status.
TEST(EvalCommandTest, BadTemplatesRowsAndUsage) {
  EvalResult broken = Eval({Fixture("broken-script.qt3"), "1"});
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.err.find("broken-script.qt3: Script error at 2:"), std::string::npos) << broken.err;

  EvalResult missing = Eval({Fixture("nothing-here.qt3"), "1"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("no such file"), std::string::npos);

  EvalResult past = Eval({Fixture("customers.qt3"), "1", "--row", "100000"});
  EXPECT_EQ(past.status, 1);
  EXPECT_NE(past.err.find("there is no row 100000"), std::string::npos) << past.err;

  cli::Args noExpr({Fixture("customers.qt3")});
  std::ostringstream out, err;
  EXPECT_THROW(cli::RunEval(noExpr, out, err), cli::UsageError);
  cli::Args badRow({Fixture("customers.qt3"), "1", "--row", "0"});
  EXPECT_THROW(cli::RunEval(badRow, out, err), cli::UsageError);
}

}  // namespace
}  // namespace qpx
