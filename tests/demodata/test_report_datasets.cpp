// The demo's datasets seen through report datasets, and templates bound to them by user name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/data/DataSetList.h"
#include "core/data/DatabaseBinding.h"
#include "demodata/ReportData.h"
#include "support/QpxRun.h"

namespace qpx {
namespace {

// Each test gets a fresh TReportData, created with DataModuleCreate before its dataset definitions
// are read, and a TBoundDataSets built from those definitions, which the tests look up by user
// name.
class ReportDataSetsTest : public ::testing::Test {
protected:
  void SetUp() override {
    module_ = std::make_unique<TReportData>();
    module_->DataModuleCreate();
    bound_ = std::make_unique<TBoundDataSets>(module_->DataSets());
  }
  // The bound datasets are released before the module whose definitions they were built from.
  void TearDown() override {
    bound_.reset();
    module_.reset();
  }

  // Throws instead of returning null, so a test never holds a null reference; Google Test reports
  // the exception as a failure of that test.
  TqpxDBDataset& Bound(const char* name) {
    TqpxDBDataset* ds = bound_->Find(name);
    if (!ds) throw std::runtime_error(std::string("no report dataset ") + name);
    return *ds;
  }

  std::unique_ptr<TReportData> module_;
  std::unique_ptr<TBoundDataSets> bound_;
};

// Every definition's user name must find in the global dataset list the very object TBoundDataSets
// returns, whose name is the definition's component name.
TEST_F(ReportDataSetsTest, EveryModuleDataSetIsInTheProcessList) {
  std::vector<const TDbDataSetDef*> all = module_->DataSets();
  ASSERT_EQ(all.size(), 15u);
  for (const TDbDataSetDef* d : all) {
    TqpxDataSet* found = qpxDataSets().Find(d->userName);
    ASSERT_NE(found, nullptr) << d->userName;
    EXPECT_EQ(found, bound_->Find(d->userName));
    EXPECT_EQ(found->GetName(), d->componentName);
  }
  // Gone from the list with their owner.
  bound_.reset();
  EXPECT_EQ(qpxDataSets().Find("Customers"), nullptr);
}

// Rows are read first from the platform cursor, then through the report dataset, which names the
// key field by its alias "Cust No"; both sequences of number and company texts must agree row for
// row.
TEST_F(ReportDataSetsTest, CustomersRowsMatchThePlatformCursor) {
  std::vector<std::pair<std::string, std::string>> expected;
  DbCursor& cursor = module_->Customers;
  for (cursor.First(); !cursor.Eof(); cursor.Next())
    expected.emplace_back(cursor.DisplayText("CustNo"), cursor.DisplayText("Company"));
  ASSERT_GT(expected.size(), 10u);

  TqpxDBDataset& ds = Bound("Customers");
  std::vector<std::pair<std::string, std::string>> got;
  for (ds.First(); !ds.Eof(); ds.Next()) {
    got.emplace_back(ds.GetDisplayText("Cust No"), ds.GetDisplayText("Company"));
    // Stops a report dataset that never reaches Eof: with 12 expected rows, the 13th pushed row
    // fails this and ends the test.
    ASSERT_LE(got.size(), expected.size()) << "the report dataset runs past the last row";
  }
  EXPECT_EQ(got, expected);
  EXPECT_EQ(ds.RecordCount(), static_cast<int>(expected.size()));
}

TEST_F(ReportDataSetsTest, AliasesResolveToTheirFieldsWithTypedValues) {
  TqpxDBDataset& ds = Bound("Customers");
  ds.First();
  ASSERT_FALSE(ds.Eof());
  DbCursor& cursor = module_->Customers;
  // "Cust No" is the alias of CustNo; "Tax Rate" of TaxRate.
  const DbField& custNoField = cursor.FieldByName("CustNo");
  // The cell is converted with its field's kind, so the comparison is between typed values, not
  // texts.
  EXPECT_EQ(ds.GetValue("Cust No"), CellToValue(cursor.Value("CustNo"), custNoField.kind));
  EXPECT_FALSE(ds.GetValue("Cust No").IsEmptyOrNull());
  EXPECT_EQ(ds.GetValue("Company"), Value(std::string(cursor.Value("Company").s)));
  EXPECT_EQ(ds.GetDisplayText("Cust No"), cursor.DisplayText("CustNo"));
  EXPECT_EQ(ds.GetDisplayText("Tax Rate"), cursor.DisplayText("TaxRate"));
  EXPECT_EQ(ds.GetFieldType("Cust No"), fftNumeric);
  EXPECT_EQ(ds.GetFieldType("Company"), fftString);
  std::vector<std::string> fields;
  ds.GetFieldList(fields);
  // The field list exposes the alias only; the underlying field name must not appear in it.
  EXPECT_NE(std::find(fields.begin(), fields.end(), "Last Invoice Date"), fields.end());
  EXPECT_EQ(std::find(fields.begin(), fields.end(), "LastInvoiceDate"), fields.end());
}

TEST_F(ReportDataSetsTest, CursorClosedUnderTheReportDataSetReadsNullAndStaysClosed) {
  TqpxDBDataset& ds = Bound("Customers");
  ds.First();
  ASSERT_FALSE(ds.GetValue("Company").IsEmptyOrNull());
  module_->Customers.Close();
  EXPECT_TRUE(ds.GetValue("Company").IsEmptyOrNull());
  EXPECT_FALSE(module_->Customers.Active());
  // Opening again through the report dataset reads the rows again.
  ds.Close();
  ds.First();
  EXPECT_EQ(ds.GetDisplayText("Company"), module_->Customers.DisplayText("Company"));
  EXPECT_FALSE(ds.GetDisplayText("Company").empty());
}

// For each of the first eight customers, the detail orders dataset must hold only that customer's
// orders, and its RecordCount must equal the rows walked.
TEST_F(ReportDataSetsTest, OrdersFollowCustomersThroughTheReportDataSet) {
  TqpxDBDataset& customers = Bound("Customers");
  TqpxDBDataset& orders = Bound("Orders");
  EXPECT_TRUE(orders.IsHasMaster());
  EXPECT_FALSE(customers.IsHasMaster());
  int customersSeen = 0, withOrders = 0;
  // The loop needs at least eight customers, which the check after it confirms.
  for (customers.First(); !customers.Eof() && customersSeen < 8; customers.Next(), ++customersSeen) {
    std::string custNo = customers.GetDisplayText("Cust No");
    int n = 0;
    for (orders.First(); !orders.Eof(); orders.Next(), ++n)
      ASSERT_EQ(orders.GetDisplayText("Cust No"), custNo) << "order of another customer";
    EXPECT_EQ(orders.RecordCount(), n);
    if (n > 0) ++withOrders;
  }
  EXPECT_EQ(customersSeen, 8);
  EXPECT_GT(withOrders, 0) << "no customer among the first had orders: the check above proved nothing";
}

// ---- qpx check ----------------------------------------------------------------------------------

// Exit code, and standard output and error together.
std::pair<int, std::string> RunQpx(const std::vector<std::string>& args) {
  // Calls the helper in namespace test by its qualified name; unqualified, RunQpx would resolve to
  // this wrapper and recurse.
  test::RunResult r = test::RunQpx(args);
  return {r.exitCode, r.Output()};
}

TEST(QpxCheckBinding, DataSetReferencesBindByUserName) {
  struct Case {
    const char* file;
    int status;
    const char* mustHave;
    const char* mustNotHave;
  };
  // A null text means no check: a file that binds must not report a missing dataset, and one that
  // does not must name it.
  const Case cases[] = {
      {"customers.qt3", 0, nullptr, "does not exist"},
      {"missing.qt3", 1, "Dataset \"Suppliers\" does not exist", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto [status, out] = RunQpx({"check", std::string(QPX_TEST_DATA) + "/demodata/" + c.file});
    EXPECT_EQ(status, c.status) << out;
    if (c.mustHave) {
      EXPECT_NE(out.find(c.mustHave), std::string::npos) << out;
    }
    if (c.mustNotHave) {
      EXPECT_EQ(out.find(c.mustNotHave), std::string::npos) << out;
    }
  }
}

TEST(QpxCheckBinding, NamedDatabasesReplaceTheDefault) {
  // Only the northwind database: the demo tables' datasets are gone, so "Customers" is unbound.
  auto [status, out] = RunQpx({"check", "--db", std::string("sqlite:") + QPX_BINARY_DIR + "/share/northwind.db",
                               std::string(QPX_TEST_DATA) + "/demodata/customers.qt3"});
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("Dataset \"Customers\" does not exist"), std::string::npos) << out;

  // A database path that cannot be opened also fails with exit code 1, and the output names the
  // file.
  auto [bad, badOut] = RunQpx({"check", "--db", "sqlite:/nonexistent/none.db",
                               std::string(QPX_TEST_DATA) + "/demodata/customers.qt3"});
  EXPECT_EQ(bad, 1) << badOut;
  EXPECT_NE(badOut.find("none.db"), std::string::npos) << badOut;
}

}  // namespace
}  // namespace qpx
