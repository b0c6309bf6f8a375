// The demo's datasets on both backends: fields and types, master-detail, lookups, the joined query.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "Fixtures.h"

namespace qpx::testing {
namespace {

using DemoDataSets = BackendTest;

std::int64_t CountWhere(Database& db, const std::string& sql, std::vector<DataValue> params) {
  auto rows = db.Query(sql, params);
  // Runs a one-cell query such as a count(*) and returns that first cell as an integer; reading it
  // through AsDouble lets one helper serve whichever numeric cell type the backend gives the
  // count.
  return static_cast<std::int64_t>(rows->Get(0, 0).AsDouble());
}

// Each case pairs a dataset of the module with a field and the kind and size it must report; size
// is 0 for kinds without a length, the declared length for strings (7, 15, 30, 40) and 19 for both
// decimals.
TEST_P(DemoDataSets, FieldsHaveTheDeclaredKindsAndSizes) {
  auto m = Module();
  struct Case {
    DbCursor* ds;
    const char* field;
    FieldKind kind;
    int size;
  } cases[] = {
      {&m->Customers, "CustNo", FieldKind::Float, 0},          {&m->Customers, "Company", FieldKind::String, 30},
      {&m->Customers, "City", FieldKind::String, 15},          {&m->Customers, "LastInvoiceDate", FieldKind::DateTime, 0},
      {&m->Orders, "OrderNo", FieldKind::Integer, 0},          {&m->Orders, "ItemsTotal", FieldKind::Currency, 0},
      {&m->Orders, "ShipVIA", FieldKind::String, 7},           {&m->Orders, "CustCompany", FieldKind::String, 30},
      {&m->LineItems, "Qty", FieldKind::Integer, 0},           {&m->LineItems, "Price", FieldKind::Currency, 0},
      {&m->LineItems, "Total", FieldKind::Currency, 0},        {&m->Parts, "Description", FieldKind::String, 30},
      {&m->Bio, "Notes", FieldKind::Memo, 0},                  {&m->Bio, "Graphic", FieldKind::Graphic, 0},
      {&m->NACities, "Capital", FieldKind::Boolean, 0},        {&m->MapOrders, "OrderID", FieldKind::AutoInc, 0},
      {&m->MapOrders, "Freight", FieldKind::Decimal, 19},      {&m->MapOrderDetails, "Quantity", FieldKind::SmallInt, 0},
      {&m->MapOrderDetailsExtended, "ExtendedPrice", FieldKind::Decimal, 19},
      {&m->MapOrderDetailsExtended, "ProductName", FieldKind::String, 40},
  };
  for (const Case& c : cases) {
    const DbField& f = c.ds->FieldByName(c.field);
    // The message prints the kind actually found through FieldKindName, so a mismatch shows what
    // the field became and not only that it differs.
    EXPECT_EQ(f.kind, c.kind) << c.ds->Name() << "." << c.field << " is " << FieldKindName(f.kind, f.size);
    EXPECT_EQ(f.size, c.size) << c.ds->Name() << "." << c.field;
  }
  // Field properties beyond kind and size: the OrderNo link field of LineItems is hidden, and the
  // AutoInc OrderID of MapOrders cannot be written.
  EXPECT_FALSE(m->LineItems.FieldByName("OrderNo").visible);
  EXPECT_TRUE(m->MapOrders.FieldByName("OrderID").readOnly);
}

TEST_P(DemoDataSets, ValuesComeBackTypedWithNullsAndNonAsciiText) {
  auto m = Module();
  DbCursor& c = m->Customers;
  c.First();
  std::set<std::string> companies;
  int nullAddr2 = 0, withAddr2 = 0;
  for (; !c.Eof(); c.Next()) {
    companies.insert(std::string(c.Value("Company").s));
    EXPECT_EQ(c.Value("CustNo").type, CellType::Float);
    (c.Value("Addr2").IsNull() ? nullAddr2 : withAddr2)++;
  }
  // 55 distinct company names; finding the two names with non-ASCII letters by exact comparison
  // shows the text comes back unchanged.
  EXPECT_EQ(companies.size(), 55u);
  EXPECT_TRUE(companies.count("Tauchbasis Müller"));
  EXPECT_TRUE(companies.count("Dykkercenter Ærø"));
  // Addr2 must be both null on some customers and filled on others, so a null is reported as null
  // and not as an empty string.
  EXPECT_GT(nullAddr2, 0);
  EXPECT_GT(withAddr2, 0);

  // The first order, known from the generator's fixed seed.
  DbTable orders("o", "ORDERS");
  // A separate table on the module's connection reads ORDERS without any master filter, so First
  // under the OrderNo index lands on the lowest order number.
  orders.SetDatabase(m->ADOConnection1.get());
  // Declaring ItemsTotal as Currency before opening makes its cell come back as a scaled currency
  // integer rather than whatever the column type would give.
  orders.DefineField("ItemsTotal").kind = FieldKind::Currency;
  orders.SetIndexFieldNames("OrderNo");
  orders.First();
  EXPECT_EQ(orders.Value("OrderNo").i, 1001);
  Cell total = orders.Value("ItemsTotal");
  ASSERT_EQ(total.type, CellType::Currency);
  // Currency is held scaled by 10000: 79332400 / 10000 = 7933.24, which the display text formats
  // with a dollar sign and a thousands separator as "$7,933.24".
  EXPECT_EQ(total.i, 79332400);
  EXPECT_EQ(orders.DisplayText(orders.FindField("ItemsTotal")), "$7,933.24");
  Cell sale = orders.Value("SaleDate");
  ASSERT_EQ(sale.type, CellType::DateTime);
  EXPECT_EQ(FormatIsoDateTime(sale.d), "2024-01-04 12:00:00");

  DbCursor& bio = m->Bio;
  bio.First();
  Cell pic = bio.Value("Graphic");
  ASSERT_EQ(pic.type, CellType::Bytes);
  // The graphic comes back as raw bytes whose first eight match the PNG file signature, while its
  // display text is only the placeholder "(GRAPHIC)".
  EXPECT_EQ(pic.s.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(bio.DisplayText(bio.FindField("Graphic")), "(GRAPHIC)");
  EXPECT_EQ(bio.RecordCount(), 28);

  m->NACities.First();
  EXPECT_EQ(m->NACities.Value("Capital").type, CellType::Bool);
}

// For every customer, the Orders detail holds exactly the rows a direct count by CustNo finds, and
// for every order the LineItems detail holds exactly the rows a count by OrderNo finds.
TEST_P(DemoDataSets, OrdersFollowCustomersAndItemsFollowOrders) {
  auto m = Module();
  Database& db = *m->ADOConnection1;
  int customers = 0, emptyOnes = 0, ordersSeen = 0, itemsSeen = 0;
  for (m->Customers.First(); !m->Customers.Eof(); m->Customers.Next(), ++customers) {
    Cell custNo = m->Customers.Value("CustNo");
    std::int64_t expected =
        CountWhere(db, "SELECT count(*) FROM \"ORDERS\" WHERE \"CustNo\" = ?", {DataValue(custNo.AsDouble())});
    // ASSERT rather than EXPECT: once one detail count is wrong, the nested loops below would
    // report a flood of follow-on failures.
    ASSERT_EQ(m->Orders.RecordCount(), expected) << "customer " << custNo.AsDouble();
    if (expected == 0) {
      ++emptyOnes;
      // A customer without orders leaves Orders at Eof, and the LineItems detail of that empty
      // detail is empty too.
      EXPECT_TRUE(m->Orders.Eof());
      EXPECT_TRUE(m->LineItems.Eof());
    }
    for (m->Orders.First(); !m->Orders.Eof(); m->Orders.Next(), ++ordersSeen) {
      ASSERT_EQ(m->Orders.Value("CustNo").AsDouble(), custNo.AsDouble());
      std::int64_t orderNo = m->Orders.Value("OrderNo").i;
      std::int64_t items = CountWhere(db, "SELECT count(*) FROM \"ITEMS\" WHERE \"OrderNo\" = ?", {DataValue(orderNo)});
      ASSERT_EQ(m->LineItems.RecordCount(), items);
      std::int64_t lastItem = 0;
      for (m->LineItems.First(); !m->LineItems.Eof(); m->LineItems.Next(), ++itemsSeen) {
        ASSERT_EQ(m->LineItems.Value("OrderNo").i, orderNo);
        // ItemNo must rise strictly within an order, so line items are delivered in ItemNo order.
        EXPECT_GT(m->LineItems.Value("ItemNo").i, lastItem);
        lastItem = m->LineItems.Value("ItemNo").i;
      }
    }
  }
  // Totals over the whole walk: 55 customers, exactly one of them without orders, 200 orders and
  // 1000 line items.
  EXPECT_EQ(customers, 55);
  EXPECT_EQ(emptyOnes, 1);
  EXPECT_EQ(ordersSeen, 200);
  EXPECT_EQ(itemsSeen, 1000);

  // Moving the master back moves the detail back; a detail of a detail follows too.
  m->Customers.First();
  std::string firstCompany(m->Customers.Value("Company").s);
  // Moving to the second customer and then one order on within that customer's orders sets up a
  // detail position that moving the master back must discard.
  m->Customers.Next();
  m->Orders.Next();
  m->Customers.Prior();
  EXPECT_EQ(m->Customers.Value("Company").s, firstCompany);
  // After the master returns, Orders restarts at its first record (RecNo 0) instead of keeping the
  // position it had.
  EXPECT_EQ(m->Orders.RecNo(), 0);
  EXPECT_EQ(m->Orders.Value("CustCompany").s, firstCompany);
  // LineItems, the detail of Orders, has followed the refreshed order as well.
  EXPECT_EQ(m->LineItems.Value("OrderNo").i, m->Orders.Value("OrderNo").i);
}

// Builds a PartNo to (Description, ListPrice) map from Parts, then checks that the lookups on
// LineItems for the first five customers' orders give the same name and price.
TEST_P(DemoDataSets, LookupsCalculatedFieldsAndDisplayFormats) {
  auto m = Module();
  std::map<std::int64_t, std::pair<std::string, std::int64_t>> parts;
  for (m->Parts.First(); !m->Parts.Eof(); m->Parts.Next())
    parts[m->Parts.Value("PartNo").i] = {std::string(m->Parts.Value("Description").s), m->Parts.Value("ListPrice").i};
  std::map<std::string, int> discountTexts;
  m->Customers.First();
  // Next sits in the loop increment, so exactly five customers are visited, starting from the
  // first.
  for (int n = 0; n < 5; ++n, m->Customers.Next()) {
    for (m->Orders.First(); !m->Orders.Eof(); m->Orders.Next()) {
      EXPECT_EQ(m->Orders.Value("CustCompany").s, m->Customers.Value("Company").s);
      for (m->LineItems.First(); !m->LineItems.Eof(); m->LineItems.Next()) {
        auto& p = parts.at(m->LineItems.Value("PartNo").i);
        EXPECT_EQ(m->LineItems.Value("PartName").s, p.first);
        EXPECT_EQ(m->LineItems.Value("Price").i, p.second);
        // With no OnCalcFields handler installed, both calculated fields read as null.
        EXPECT_TRUE(m->LineItems.Value("Total").IsNull());
        EXPECT_TRUE(m->LineItems.Value("ExtendedPrice").IsNull());
        // Counts each Discount display text so the checks below can see which percentages the
        // display format produced.
        discountTexts[m->LineItems.DisplayText("Discount")]++;
      }
    }
  }
  for (const auto& [text, count] : discountTexts) {
    (void)count;
    EXPECT_TRUE(text == "0%" || text == "5%" || text == "7.5%" || text == "10%" || text == "12.5%" || text == "15%" ||
                text == "20%")
        << text;
  }
  // At least one line item must show the zero discount, so the format prints whole numbers without
  // decimals.
  EXPECT_TRUE(discountTexts.count("0%"));

  // With a handler the calculated fields get values, recomputed per record.
  int calls = 0;
  // The handler fills Total as Qty times Price in the same ten-thousandths scale; for example, Qty
  // 3 and Price 12.5 give 37.5, stored as 375000.
  m->LineItems.SetOnCalcFields([&](DbCursor& ds, CalcValues& v) {
    ++calls;
    double amount = ds.Value("Qty").AsDouble() * ds.Value("Price").AsDouble();
    v.Set("Total", DataValue::CurrencyScaled(static_cast<std::int64_t>(amount * 10000)));
  });
  m->LineItems.First();
  double expect = m->LineItems.Value("Qty").AsDouble() * m->LineItems.Value("Price").AsDouble();
  EXPECT_DOUBLE_EQ(m->LineItems.Value("Total").AsDouble(), expect);
  EXPECT_TRUE(m->LineItems.Value("ExtendedPrice").IsNull());
  // Reading Total again on the same record leaves calls at 1, so the handler runs once per record
  // reached and not once per read.
  m->LineItems.Value("Total");
  EXPECT_EQ(calls, 1);
}

// Sales joins four tables under the aliases a to d; a field found in more than one of them is
// reached only under its qualified name.
TEST_P(DemoDataSets, SalesJoinsFourTablesUnderQualifiedNames) {
  auto m = Module();
  const TDbDataSetDef* sales = m->FindDataSet("Sales");
  ASSERT_NE(sales, nullptr);
  std::vector<std::string> names = m->RepQuery.FieldNames();
  ASSERT_EQ(names.size(), 46u);
  for (const char* qualified : {"a.CustNo", "a.TaxRate", "b.OrderNo", "b.CustNo", "b.TaxRate", "c.OrderNo", "c.PartNo", "d.PartNo"})
    EXPECT_GE(m->RepQuery.FindField(qualified), 0) << qualified;
  // A plain CustNo matches nothing, because the name exists in both a and b.
  EXPECT_LT(m->RepQuery.FindField("CustNo"), 0);
  std::vector<std::string> visible = sales->VisibleFields();
  ASSERT_EQ(visible.size(), 46u);
  // Each visible alias of the dataset definition, once passed through ConvertAlias, names a field
  // the query really has.
  for (const std::string& alias : visible) EXPECT_GE(m->RepQuery.FindField(sales->ConvertAlias(alias)), 0) << alias;
  // 1000 rows, the same number as the line items counted in the master-detail test.
  EXPECT_EQ(m->RepQuery.RecordCount(), 1000);
  std::string last;
  std::int64_t lastOrder = 0;
  for (m->RepQuery.First(); !m->RepQuery.Eof(); m->RepQuery.Next()) {
    std::string company(m->RepQuery.Value("Company").s);
    std::int64_t order = m->RepQuery.Value("b.OrderNo").i;
    // Rows must come ordered by Company and then by b.OrderNo; equal company and order is allowed
    // because one order spans several item rows.
    ASSERT_TRUE(company > last || (company == last && order >= lastOrder)) << company << " after " << last;
    // The join conditions hold on every row: the item belongs to its order, and the part matches
    // the item's part.
    EXPECT_EQ(order, m->RepQuery.Value("c.OrderNo").i);
    EXPECT_EQ(m->RepQuery.Value("c.PartNo").i, m->RepQuery.Value("d.PartNo").i);
    last = company;
    lastOrder = order;
  }
}

// Each of the 120 MapOrders2 orders has at least one row in the extended-details view, and each
// row's ExtendedPrice equals price times quantity less the discount.
TEST_P(DemoDataSets, NorthwindLinksAndView) {
  auto m = Module();
  EXPECT_EQ(m->MapOrders2.RecordCount(), 120);
  for (m->MapOrders2.First(); !m->MapOrders2.Eof(); m->MapOrders2.Next()) {
    std::int64_t id = m->MapOrders2.Value("OrderID").i;
    ASSERT_GT(m->MapOrderDetailsExtended.RecordCount(), 0);
    for (m->MapOrderDetailsExtended.First(); !m->MapOrderDetailsExtended.Eof(); m->MapOrderDetailsExtended.Next()) {
      ASSERT_EQ(m->MapOrderDetailsExtended.Value("OrderID").i, id);
      double price = m->MapOrderDetailsExtended.Value("UnitPrice").AsDouble();
      double qty = m->MapOrderDetailsExtended.Value("Quantity").AsDouble();
      double disc = m->MapOrderDetailsExtended.Value("Discount").AsDouble();
      // A tolerance of 0.0051 admits up to half a cent plus a small margin, so a value rounded to
      // cents still passes.
      EXPECT_NEAR(m->MapOrderDetailsExtended.Value("ExtendedPrice").AsDouble(), price * qty * (1 - disc), 0.0051);
    }
  }
  // MapOrders is the detail of MapOrderDetails: one order per detail line.
  m->MapOrderDetails.First();
  // Stepping to the second detail line changes the one order that MapOrders, as a detail of
  // MapOrderDetails, may hold.
  m->MapOrderDetails.Next();
  EXPECT_EQ(m->MapOrders.RecordCount(), 1);
  EXPECT_EQ(m->MapOrders.Value("OrderID").i, m->MapOrderDetails.Value("OrderID").i);
}

TEST_P(DemoDataSets, BookmarksReturnToARecordWhileItIsVisible) {
  auto m = Module();
  m->Customers.First();
  m->Orders.First();
  m->Orders.Next();
  // The bookmark is taken on the second order (RecNo 1) of the first customer.
  DbCursor::Bookmark b = m->Orders.GetBookmark();
  std::int64_t order = m->Orders.Value("OrderNo").i;
  m->Orders.First();
  ASSERT_TRUE(m->Orders.GotoBookmark(b));
  EXPECT_EQ(m->Orders.Value("OrderNo").i, order);
  EXPECT_EQ(m->Orders.RecNo(), 1);
  m->Customers.Next();  // the bookmarked order belongs to the first customer only
  // The bookmarked order is no longer among the visible rows, so GotoBookmark fails and leaves the
  // cursor on the new customer's first order.
  EXPECT_FALSE(m->Orders.GotoBookmark(b));
  EXPECT_EQ(m->Orders.RecNo(), 0);

  // Parts has 50 records: Last leaves the cursor on RecNo 49 with Eof already set, and Prior
  // clears Eof as it moves back to 48.
  m->Parts.Last();
  EXPECT_TRUE(m->Parts.Eof());
  EXPECT_EQ(m->Parts.RecNo(), 49);
  m->Parts.Prior();
  EXPECT_EQ(m->Parts.RecNo(), 48);
  EXPECT_FALSE(m->Parts.Eof());
}

// Table names, column names and values carrying quotes, semicolons, comment markers and
// placeholder characters must reach the database as plain data.
TEST_P(DemoDataSets, HostileValuesAndNamesStayData) {
  auto db = Scratch();
  // The table and column names hold double quotes, a semicolon and a comment marker, so the DDL
  // works only if QuoteIdentifier encloses and escapes each name completely.
  const std::string table = "we\"ird; table";
  const std::string column = "a \"b\"; --";
  db->Execute("CREATE TABLE " + QuoteIdentifier(table) + " (" + QuoteIdentifier("id") + " INTEGER, " +
              QuoteIdentifier(column) + " VARCHAR(80))");
  // The values cover a single quote, an embedded statement, semicolons, both placeholder styles,
  // double quotes, a backslash and non-ASCII letters.
  const std::vector<std::string> hostile = {"O'Brien", "x'); DROP TABLE \"CUSTOMER\"; --", "a;b;c", "?", "$1",
                                            "\"quoted\"", "back\\slash", "Ünïcødé"};
  // The values are bound as parameters; the index i becomes the id, which fixes the order the rows
  // are read back in.
  for (std::size_t i = 0; i < hostile.size(); ++i)
    db->Execute("INSERT INTO " + QuoteIdentifier(table) + " VALUES (?, ?)",
                {DataValue(static_cast<std::int64_t>(i)), DataValue(hostile[i])});
  DbTable t("t", table);
  t.SetDatabase(db.get());
  // Ordering by id makes row i of the cursor match hostile[i].
  t.SetIndexFieldNames("id");
  ASSERT_EQ(t.RecordCount(), static_cast<std::int64_t>(hostile.size()));
  std::size_t i = 0;
  for (t.First(); !t.Eof(); t.Next(), ++i) EXPECT_EQ(t.Value(column).s, hostile[i]);

  // A query with a placeholder finds exactly the row with that value, whatever it holds.
  for (const std::string& value : hostile) {
    // The SQL has one real placeholder plus question marks inside a string literal and after a
    // comment marker; only the real one may take the parameter.
    DbQuery q("q", "SELECT count(*) FROM " + QuoteIdentifier(table) + " WHERE " + QuoteIdentifier(column) +
                       " = ? AND '?' = '?' -- ?");
    q.SetDatabase(db.get());
    q.SetParams({DataValue(value)});
    q.First();
    // A count of exactly 1 means each value matched only its own row and the other question marks
    // were left alone.
    EXPECT_EQ(q.Value(0).AsDouble(), 1) << value;
  }

  // The read-only demo database: a hostile company name matches nothing and changes nothing.
  auto m = Module();
  // The hostile value goes against the module's read-only demo connection: it must find no row and
  // leave CUSTOMER with its 55 rows.
  DbQuery q("q", "SELECT * FROM \"CUSTOMER\" WHERE \"Company\" = ?");
  q.SetDatabase(m->ADOConnection1.get());
  q.SetParams({DataValue("x'; DROP TABLE \"CUSTOMER\"; --")});
  EXPECT_EQ(q.RecordCount(), 0);
  EXPECT_EQ(m->Customers.RecordCount(), 55);
  // A direct DELETE on the demo connection raises DataError.
  EXPECT_THROW(m->ADOConnection1->Execute("DELETE FROM \"CUSTOMER\""), DataError);
}

// Errors carry a readable text and a stable name, and the module keeps working after them.
TEST_P(DemoDataSets, ErrorsNameTheProblem) {
  auto m = Module();
  try {
    m->Customers.Value("NoSuchField");
    FAIL() << "no error";
  } catch (const DataError& e) {
    // Both the message text and the error name are fixed, so callers can match either one.
    EXPECT_STREQ(e.what(), "Field not found: NoSuchField");
    EXPECT_EQ(e.Name(), "dbFieldNotFound");
  }
  DbTable missing("Missing", "NO_SUCH_TABLE");
  missing.SetDatabase(m->ADOConnection1.get());
  try {
    missing.Open();
    FAIL() << "no error";
  } catch (const DataError& e) {
    std::string text = e.what();
    // The open error names both the dataset ("Missing") and the table it asked for.
    EXPECT_NE(text.find("Missing"), std::string::npos) << text;
    EXPECT_NE(text.find("NO_SUCH_TABLE"), std::string::npos) << text;
  }
  // A failed Open leaves the table inactive.
  EXPECT_FALSE(missing.Active());
  DbQuery bad("Bad", "SELEKT 1");
  bad.SetDatabase(m->ADOConnection1.get());
  // A statement that does not parse fails on Open with DataError.
  EXPECT_THROW(bad.Open(), DataError);
  DbQuery params("Params", "SELECT ?");
  params.SetDatabase(m->ADOConnection1.get());
  EXPECT_THROW(params.Open(), DataError);  // a placeholder without a value
  // The module stays usable after the errors.
  EXPECT_EQ(m->Customers.RecordCount(), 55);
}

// Every test in the suite runs once per backend; BackendName names each instance after its
// backend.
INSTANTIATE_TEST_SUITE_P(Backends, DemoDataSets, ::testing::Values("sqlite", "postgresql"), BackendName);

}  // namespace
}  // namespace qpx::testing
