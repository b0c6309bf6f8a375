// Totals of a report grouped by company and order, built by `qpx build` from the demo database, read
// back with qv3dump.py and compared with what sqlite3 computes over the same joins, to the cent.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "support/QpxRun.h"

namespace qpx {
namespace {

namespace fs = std::filesystem;

std::string DemoDb() {
  const char* dir = std::getenv("QPX_DATA_DIR");
  return std::string(dir ? dir : "") + "/demo.db";
}

std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::string cur;
  std::istringstream in(text);
  while (std::getline(in, cur, sep)) out.push_back(cur);
  if (!text.empty() && text.back() == sep) out.emplace_back();
  return out;
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& l : Split(text, '\n'))
    if (!l.empty()) out.push_back(l);
  return out;
}

// One shown text: its page and its fields after the "XX:" prefix, split at '|'.
struct Shown {
  int page = 0;
  std::string object;
  std::vector<std::string> fields;
};

double Num(const std::string& s) {
  if (s.empty()) return 0;  // NULL read as 0
  return std::stod(s);
}

const char* kJoins =
    " from CUSTOMER a join ORDERS b on a.CustNo = b.CustNo join ITEMS c on b.OrderNo = c.OrderNo"
    " join PARTS d on c.PartNo = d.PartNo ";
// With ConvertNulls on, a null On Order reaches the totals as 0.
std::string Totals(bool convertNulls) {
  return std::string("sum(c.Qty), count(*), coalesce(avg(") + (convertNulls ? "coalesce(d.OnOrder, 0)" : "d.OnOrder") +
         "), 0), min(d.ListPrice), max(c.Discount)";
}

class AggregateTotals : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qpx-totals-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // The fixture with each (from, to) replaced once, built; the texts of every object, by object name.
  std::map<std::string, std::vector<Shown>> Build(const std::vector<std::pair<std::string, std::string>>& edits,
                                                  const std::string& fixture = "sales-groups.qt3") {
    std::ifstream in(test::TestData("engine/" + fixture));
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    for (const auto& [from, to] : edits) {
      const auto at = text.find(from);
      EXPECT_NE(at, std::string::npos) << from;
      if (at == std::string::npos) continue;
      if (to.empty()) {
        // An element removed whole: `from` opens it, the next closing tag of its class ends it.
        const std::string close = "</" + from.substr(1, from.find(' ') - 1) + ">";
        text.erase(at, text.find(close, at) + close.size() - at);
      } else {
        text.replace(at, from.size(), to);
      }
    }
    const std::string qt3 = (dir_ / "sales.qt3").string(), qv3 = (dir_ / "sales.qv3").string();
    std::ofstream(qt3) << text;
    auto res = test::RunQpx({"build", qt3, "-o", qv3, "--db", "sqlite:" + DemoDb()});
    EXPECT_EQ(res.exitCode, 0) << res.Output();
    auto dump = test::RunProgram("/usr/bin/python3", {test::TestData("../tools/qv3dump.py"), qv3});
    EXPECT_EQ(dump.exitCode, 0) << dump.err;
    std::map<std::string, std::vector<Shown>> out;
    for (const std::string& line : LinesOf(dump.out)) {
      std::istringstream w(line);
      std::string page, band, obj;
      int n = 0;
      w >> page >> n >> band >> obj;
      const auto at = line.find(" text=");
      if (at == std::string::npos) continue;
      const std::string t = line.substr(at + 6);
      const auto colon = t.find(':');
      out[obj].push_back({n, obj, Split(t.substr(colon + 1), obj == "R" ? ':' : '|')});
    }
    return out;
  }

  static std::vector<std::vector<std::string>> Sql(const std::string& sql) {
    auto res = test::RunProgram("/usr/bin/sqlite3", {DemoDb(), sql});
    EXPECT_EQ(res.exitCode, 0) << res.err;
    std::vector<std::vector<std::string>> rows;
    for (const std::string& l : LinesOf(res.out)) rows.push_back(Split(l, '|'));
    return rows;
  }

  // Rows compared field by field: the first `keys` as texts, the rest as numbers to the cent.
  static void ExpectRows(const std::vector<Shown>& got, const std::vector<std::vector<std::string>>& want,
                         std::size_t keys, const char* what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i].fields.size(), want[i].size()) << "row " << i;
      for (std::size_t k = 0; k < want[i].size(); ++k) {
        if (k < keys) EXPECT_EQ(got[i].fields[k], want[i][k]) << "row " << i;
        else EXPECT_NEAR(Num(got[i].fields[k]), Num(want[i][k]), 0.005) << "row " << i << " field " << k;
      }
    }
  }

  fs::path dir_;
};

TEST_F(AggregateTotals, GroupPageAndReportTotalsEqualSqlite) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> edits;
    bool hideSingle;
    bool convertNulls = false;
    std::string where = {};  // rows the data band's Filter keeps, as SQL
    bool groupFooters = true;
  };
  const std::vector<Case> cases = {
      {"plain", {}, false},
      {"DoublePass", {{"<TqpxReport ", "<TqpxReport EngineOptions.DoublePass=\"True\" "}}, false},
      {"HideIfSingleDataRecord on the order footer",
       {{"Name=\"FooterOrder\"", "Name=\"FooterOrder\" HideIfSingleDataRecord=\"True\""}}, true},
      {"KeepTogether orders and companies",
       {{"Name=\"GroupOrder\"", "Name=\"GroupOrder\" KeepTogether=\"True\""},
        {"Name=\"GroupCompany\"", "Name=\"GroupCompany\" KeepTogether=\"True\""}},
       false},
      {"ConvertNulls", {{"EngineOptions.ConvertNulls=\"False\"", "EngineOptions.ConvertNulls=\"True\""}}, false, true},
      // Footers read the last row shown, never a row the filter skipped.
      {"Filter", {{"Name=\"MasterData1\"", "Name=\"MasterData1\" Filter=\"&#60;Sales.&#34;Qty&#34;&#62; &#62; 5\""}},
       false, false, "where c.Qty > 5 "},
      // The header's totals are then finished at the group's end all the same.
      {"no group footers",
       {{"<TqpxGroupFooter Name=\"FooterOrder\"", ""}, {"<TqpxGroupFooter Name=\"FooterCompany\"", ""}},
       false, false, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string totals = Totals(c.convertNulls);
    const auto orders = Sql("select cast(b.OrderNo as integer), " + totals + ", max(c.ItemNo), count(*) > 1" + kJoins +
                            c.where + "group by a.Company, b.OrderNo order by a.Company, b.OrderNo;");
    const auto companies = Sql("select a.Company, " + totals + ", sum(sum(c.Qty)) over (order by a.Company)" + kJoins +
                               c.where + "group by a.Company order by a.Company;");
    const auto grand = Sql("select " + totals + kJoins + c.where + ";");
    const auto rowCount = Sql("select count(*)" + std::string(kJoins) + c.where + ";");
    ASSERT_GT(orders.size(), 150u);
    ASSERT_EQ(companies.size(), 54u);
    auto shown = Build(c.edits);

    std::vector<std::vector<std::string>> wantOrders, wantHeaders;
    for (const auto& o : orders) {
      wantHeaders.push_back({o[0], o[1], o[2]});
      if (c.groupFooters && (!c.hideSingle || o.back() == "1")) wantOrders.push_back(std::vector<std::string>(o.begin(), o.end() - 1));
    }
    // Order footers end with the ItemNo they read: the last shown row's.
    ExpectRows(shown["FO"], wantOrders, 1, "order footers");
    // Header totals are known once the group has ended, and every group has its header.
    ExpectRows(shown["HO"], wantHeaders, 1, "order headers");
    ExpectRows(shown["FC"], c.groupFooters ? companies : decltype(companies){}, 1, "company footers with a running total");
    ExpectRows(shown["S"], grand, 0, "summary");

    // Rows: [Line] restarts in every order, [Line#] runs through.
    const auto& rows = shown["R"];
    ASSERT_EQ(std::to_string(rows.size()), rowCount[0][0]);
    std::string order;
    int line = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].fields[2] != order) line = 0, order = rows[i].fields[2];
      ASSERT_EQ(rows[i].fields[0], std::to_string(++line)) << "row " << i;
      ASSERT_EQ(rows[i].fields[1], std::to_string(i + 1));
    }

    // Each page's footer totals the rows on that page; the pages add up to the grand total.
    std::map<int, std::pair<double, int>> perPage;
    for (const auto& r : rows) {
      perPage[r.page].first += Num(r.fields[3]);
      ++perPage[r.page].second;
    }
    double pages = 0;
    const auto& footers = shown["PF"];
    ASSERT_GT(footers.size(), 5u);
    for (const auto& f : footers) {
      EXPECT_NEAR(Num(f.fields[0]), perPage[f.page].first, 0.005) << "page " << f.page;
      EXPECT_EQ(f.fields[1], std::to_string(perPage[f.page].second)) << "page " << f.page;
      pages += Num(f.fields[0]);
    }
    EXPECT_NEAR(pages, Num(grand[0][0]), 0.005);
  }
}

TEST_F(AggregateTotals, DetailFooterTotalsEachCustomersOrders) {
  auto shown = Build({}, "customer-orders-totals.qt3");
  const auto want = Sql(
      "select o.CustNo, total(o.ItemsTotal), count(*) from ORDERS o join CUSTOMER c on c.CustNo = o.CustNo"
      " group by o.CustNo order by c.Company, o.CustNo;");
  ASSERT_GT(want.size(), 40u);
  ExpectRows(shown["CO"], want, 0, "customer footers");
}

// Each company on pages of its own, numbered from 1: every page reads "n of t" where t is the count
// of its company's pages, known in the second pass.
TEST_F(AggregateTotals, EachCompanyNumbersItsOwnPages) {
  for (const bool doublePass : {true, false}) {
    SCOPED_TRACE(doublePass ? "DoublePass" : "single pass");
    std::vector<std::pair<std::string, std::string>> edits = {
        {"Name=\"GroupCompany\"", "Name=\"GroupCompany\" StartNewPage=\"True\" ResetPageNumbers=\"True\""},
        {"<TqpxPageFooter Name=\"PageFooter1\" Top=\"200\" Width=\"718\" Height=\"20\">",
         "<TqpxPageFooter Name=\"PageFooter1\" Top=\"200\" Width=\"718\" Height=\"40\"><TqpxMemoView Name=\"PN\" "
         "Left=\"0\" Top=\"20\" Width=\"700\" Height=\"18\" Text=\"PN:Page [Page] of [TotalPages]\"/>"}};
    if (doublePass) edits.push_back({"<TqpxReport ", "<TqpxReport EngineOptions.DoublePass=\"True\" "});
    auto shown = Build(edits);
    const auto companies = Sql("select a.Company" + std::string(kJoins) + "group by a.Company order by a.Company;");
    const auto& heads = shown["HC"];
    ASSERT_EQ(heads.size(), companies.size());
    // Pages of each company: from its header's page to the page before the next one's.
    std::map<int, std::pair<int, int>> want;  // page -> (number, of)
    int pages = 0;
    for (const auto& f : shown["PN"]) pages = std::max(pages, f.page);
    for (std::size_t i = 0; i < heads.size(); ++i) {
      EXPECT_EQ(heads[i].fields[0], companies[i][0]);
      if (i > 0) {
        EXPECT_GT(heads[i].page, heads[i - 1].page) << "each company starts a page";
      }
      const int first = heads[i].page, last = i + 1 < heads.size() ? heads[i + 1].page - 1 : pages;
      for (int p = first; p <= last; ++p) want[p] = {p - first + 1, last - first + 1};
    }
    ASSERT_EQ(shown["PN"].size(), static_cast<std::size_t>(pages));
    int multi = 0;
    for (const auto& f : shown["PN"]) {
      const auto& [n, of] = want[f.page];
      if (of > 1) ++multi;
      // Without a second pass the count is not known while the page is built.
      const std::string expected = "Page " + std::to_string(n) + " of " + (doublePass ? std::to_string(of) : "0");
      if (doublePass) {
        EXPECT_EQ(f.fields[0], expected) << "page " << f.page;
      } else {
        EXPECT_EQ(f.fields[0].substr(0, f.fields[0].find(" of ")), "Page " + std::to_string(n)) << "page " << f.page;
      }
    }
    EXPECT_GT(multi, 0) << "some company needs more than one page";
  }
}

// The orders of each customer come from a subreport, after the customer's band or printed on it.
TEST_F(AggregateTotals, SubreportTotalsEachCustomersOrders) {
  const auto want = Sql(
      "select o.CustNo, total(o.ItemsTotal), count(*) from ORDERS o join CUSTOMER c on c.CustNo = o.CustNo"
      " group by o.CustNo order by c.Company, o.CustNo;");
  const auto orders = Sql("select count(*) from ORDERS o join CUSTOMER c on c.CustNo = o.CustNo;");
  ASSERT_GT(want.size(), 40u);
  for (const bool onParent : {false, true}) {
    SCOPED_TRACE(onParent ? "printed on the parent" : "after the band");
    std::vector<std::pair<std::string, std::string>> edits;
    if (onParent) edits.push_back({"PrintOnParent=\"False\"", "PrintOnParent=\"True\""});
    auto shown = Build(edits, "customer-orders-subreport.qt3");
    ExpectRows(shown["CO"], want, 0, "customer footers");
    EXPECT_EQ(std::to_string(shown["MO"].size()), orders[0][0]);
    // Every customer's footer follows its own band: customers and footers alternate, pages never go back.
    int page = 0;
    for (const auto& c : shown["CO"]) {
      EXPECT_GE(c.page, page);
      page = c.page;
    }
  }
}

}  // namespace
}  // namespace qpx
