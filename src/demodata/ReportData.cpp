/*
 * Sets up the demo's report datasets over two read-only SQLite connections. The constructor fixes
 * field kinds, indexes, master links, lookups and calculated fields, then registers each dataset
 * with its component name, its user name, its display aliases and the number of its connection.
 * DataModuleCreate opens both database files through OpenDatabase, which detaches a connection's
 * datasets, replaces the connection and attaches them again. DataSets and FindDataSet see only
 * datasets whose connection is open, so before DataModuleCreate they find nothing. RepQuerySQL
 * builds the four-table join behind the Sales dataset.
 */
#include "demodata/ReportData.h"

#include <filesystem>

#include "demodata/DataFolder.h"
#include "platform/Texts.h"

namespace qpx {

namespace {

// Alias, table and columns from which RepQuerySQL builds its select list; the aliases must match
// the ones written in the query's from clause.
struct QueryTable {
  const char* alias;
  const char* table;
  std::vector<const char*> columns;
};

const std::vector<QueryTable>& QueryTables() {
  static const std::vector<QueryTable> tables = {
      {"a", "CUSTOMER",
       {"CustNo", "Company", "Addr1", "Addr2", "City", "State", "Zip", "Country", "Phone", "FAX", "TaxRate", "Contact",
        "LastInvoiceDate"}},
      {"b", "ORDERS",
       {"OrderNo", "CustNo", "SaleDate", "ShipDate", "EmpNo", "ShipToContact", "ShipToAddr1", "ShipToAddr2",
        "ShipToCity", "ShipToState", "ShipToZip", "ShipToCountry", "ShipToPhone", "ShipVIA", "PO", "Terms",
        "PaymentMethod", "ItemsTotal", "TaxRate", "Freight", "AmountPaid"}},
      {"c", "ITEMS", {"OrderNo", "ItemNo", "PartNo", "Qty", "Discount"}},
      {"d", "PARTS", {"PartNo", "VendorNo", "Description", "OnHand", "OnOrder", "Cost", "ListPrice"}},
  };
  return tables;
}

// Splits the text at commas and strips leading spaces from each piece, keeping any trailing ones.
// For example, "a=A, b=B" gives {"a=A", "b=B"}, an empty text gives no pieces, and "a,,b" gives an
// empty middle piece.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = text.substr(start, end - start);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    out.emplace_back(part);
    start = end + 1;
  }
  return out;
}

}  // namespace

const std::string& RepQuerySQL() {
  static const std::string sql = [] {
    std::string select;
    for (const QueryTable& t : QueryTables())
      for (const char* col : t.columns) {
        // Counts every column in all four tables with the same name, the column itself included,
        // so a count above 1 means the name is shared. CustNo sits in CUSTOMER and ORDERS, which
        // gives 2, so it comes out as "a.CustNo" and "b.CustNo"; Company gives 1 and keeps its
        // bare name. The QueryDS alias list relies on exactly these names.
        int seen = 0;
        for (const QueryTable& o : QueryTables())
          for (const char* c : o.columns) seen += SameName(c, col);
        std::string name = seen > 1 ? std::string(t.alias) + "." + col : col;
        select += (select.empty() ? "select " : ", ") + std::string(t.alias) + "." + QuoteIdentifier(col) +
                  " as " + QuoteIdentifier(name);
      }
    // The item number last keeps the rows of one order in the same order on every database.
    return select +
           "\nfrom \"CUSTOMER\" a, \"ORDERS\" b, \"ITEMS\" c, \"PARTS\" d"
           "\nwhere a.\"CustNo\" = b.\"CustNo\""
           "\n  and b.\"OrderNo\" = c.\"OrderNo\""
           "\n  and c.\"PartNo\" = d.\"PartNo\""
           "\norder by a.\"Company\", b.\"OrderNo\", c.\"ItemNo\"";
  }();
  return sql;
}

TReportData::TReportData() {
  // Kinds the two databases store differently (currency is a plain decimal on PostgreSQL) are
  // declared here, so every dataset reads the same on either.
  for (DbCursor* ds : {static_cast<DbCursor*>(&Orders), static_cast<DbCursor*>(&RepQuery)})
    for (const char* f : {"ItemsTotal", "Freight", "AmountPaid"}) ds->DefineField(f).kind = FieldKind::Currency;
  for (DbCursor* ds : {static_cast<DbCursor*>(&Parts), static_cast<DbCursor*>(&RepQuery)})
    for (const char* f : {"Cost", "ListPrice"}) ds->DefineField(f).kind = FieldKind::Currency;
  Cross.DefineField("Sales").kind = FieldKind::Currency;
  Bio.DefineField("Graphic").kind = FieldKind::Graphic;
  // Both order tables get a read-only, auto-increment OrderID.
  for (DbTable* t : {&MapOrders, &MapOrders2}) {
    FieldSetup& id = t->DefineField("OrderID");
    id.kind = FieldKind::AutoInc;
    id.readOnly = true;
  }
  FieldSetup& ext = MapOrderDetailsExtended.DefineField("ExtendedPrice");
  ext.kind = FieldKind::Decimal;
  ext.size = 19;
  ext.readOnly = true;

  Customers.SetIndexFieldNames("Company");
  Orders.SetIndexFieldNames("OrderNo");
  Orders.DefineField("CustNo").required = true;
  Orders.DefineField("EmpNo").required = true;
  // Orders follows the current Customers row through CustNo, and LineItems below follows Orders
  // through OrderNo, which makes a customer, order and item chain.
  Orders.SetMaster(&Customers, "CustNo", "CustNo");
  Orders.AddLookupField("CustCompany", "CustNo", &Customers, "CustNo", "Company");
  Orders.SetFieldOrder({"OrderNo", "CustNo", "CustCompany"});

  LineItems.SetIndexFieldNames("OrderNo;ItemNo");
  LineItems.SetMaster(&Orders, "OrderNo", "OrderNo");
  LineItems.DefineField("OrderNo").visible = false;
  LineItems.AddLookupField("PartName", "PartNo", &Parts, "PartNo", "Description");
  LineItems.AddLookupField("Price", "PartNo", &Parts, "PartNo", "ListPrice");
  FieldSetup& discount = LineItems.DefineField("Discount");
  discount.displayFormat = "#0.#%";
  discount.editFormat = "##.#";
  LineItems.AddCalculatedField("Total", FieldKind::Currency);
  LineItems.AddCalculatedField("ExtendedPrice", FieldKind::Currency);
  LineItems.SetFieldOrder({"OrderNo", "ItemNo", "PartNo", "PartName", "Qty", "Price", "Discount", "Total", "ExtendedPrice"});

  Parts.SetIndexFieldNames("PartNo");
  RepQuery.SetSQL(RepQuerySQL());
  Bio.SetIndexFieldNames("Species No");
  Country.SetIndexFieldNames("Name");
  Cross.SetIndexFieldNames("ID");
  NACities.SetIndexFieldNames("ID");
  NARivers.SetIndexFieldNames("ID");
  NAStates.SetIndexFieldNames("Code");
  MapOrders.SetIndexFieldNames("OrderID");
  MapOrderDetails.SetIndexFieldNames("OrderID;ProductID");
  MapOrders.SetMaster(&MapOrderDetails, "OrderID", "OrderID");
  MapOrders2.SetIndexFieldNames("OrderID");
  MapOrderDetailsExtended.SetIndexFieldNames("OrderID;ProductID");
  MapOrderDetailsExtended.SetMaster(&MapOrders2, "OrderID", "OrderID");

  // Registers a dataset together with the number of its connection. DataSets reports them in the
  // order of these calls. A null alias text gives an empty alias list. The pointer refers to a
  // member of this same object.
  auto add = [this](const char* component, const char* user, DbCursor& src, int connection, const char* aliases) {
    datasets_.push_back(Entry{TDbDataSetDef{component, user, &src, aliases ? Lines(aliases) : std::vector<std::string>{}}, connection});
  };
  add("CustomersDS", "Customers", Customers, 1,
      "CustNo=Cust No, Company=Company, Addr1=Addr1, Addr2=Addr2, City=City, State=State, Zip=Zip, "
      "Country=Country, Phone=Phone, FAX=FAX, TaxRate=Tax Rate, Contact=Contact, LastInvoiceDate=Last Invoice Date");
  add("OrdersDS", "Orders", Orders, 1,
      "OrderNo=Order No, CustNo=Cust No, CustCompany=Cust Company, SaleDate=Sale Date, ShipDate=Ship Date, "
      "EmpNo=Emp No, ShipToContact=Ship To Contact, ShipToAddr1=Ship To Addr1, ShipToAddr2=Ship To Addr2, "
      "ShipToCity=Ship To City, ShipToState=Ship To State, ShipToZip=Ship To Zip, ShipToCountry=Ship To Country, "
      "ShipToPhone=Ship To Phone, ShipVIA=Ship VIA, PO=PO, Terms=Terms, PaymentMethod=Payment Method, "
      "ItemsTotal=Items Total, TaxRate=Tax Rate, Freight=Freight, AmountPaid=Amount Paid");
  add("ItemsDS", "Items", LineItems, 1,
      "OrderNo=Order No, ItemNo=Item No, PartNo=Part No, PartName=Part Name, Qty=Qty, Price=Price, "
      "Discount=Discount, Total=Total, ExtendedPrice=Extended Price");
  add("PartDS", "Parts", Parts, 1,
      "PartNo=Part No, VendorNo=Vendor No, Description=Description, OnHand=On Hand, OnOrder=On Order, Cost=Cost, "
      "ListPrice=List Price");
  // Names prefixed with a., b., c. or d. match the qualified output names RepQuerySQL gives to
  // shared columns; renaming a table column changes which of these names exist.
  add("QueryDS", "Sales", RepQuery, 1,
      "a.CustNo=Cust No, Company=Company, Addr1=Addr1, Addr2=Addr2, City=City, State=State, Zip=Zip, "
      "Country=Country, Phone=Phone, FAX=FAX, a.TaxRate=a.TaxRate, Contact=Contact, "
      "LastInvoiceDate=LastInvoiceDate, b.OrderNo=Order No, b.CustNo=b.CustNo, SaleDate=Sale Date, "
      "ShipDate=ShipDate, EmpNo=EmpNo, ShipToContact=ShipToContact, ShipToAddr1=ShipToAddr1, "
      "ShipToAddr2=ShipToAddr2, ShipToCity=ShipToCity, ShipToState=ShipToState, ShipToZip=ShipToZip, "
      "ShipToCountry=ShipToCountry, ShipToPhone=ShipToPhone, ShipVIA=ShipVIA, PO=PO, Terms=Terms, "
      "PaymentMethod=PaymentMethod, ItemsTotal=ItemsTotal, b.TaxRate=b.TaxRate, Freight=Freight, "
      "AmountPaid=AmountPaid, c.OrderNo=c.OrderNo, ItemNo=ItemNo, c.PartNo=Part No, Qty=Qty, "
      "Discount=Discount, d.PartNo=d.PartNo, VendorNo=VendorNo, Description=Description, OnHand=OnHand, "
      "OnOrder=OnOrder, Cost=Cost, ListPrice=List Price");
  add("BioDS", "Bio", Bio, 1,
      "Species No=Species No, Category=Category, Common_Name=Common Name, Species Name=Species Name, "
      "Length (cm)=Length (cm), Length_In=Length In, Notes=Notes, Graphic=Graphic");
  add("CountryDS", "Country", Country, 1,
      "Name=Name, Capital=Capital, Continent=Continent, Area=Area, Population=Population");
  add("CrossDS", "Cross", Cross, 1, nullptr);
  // Connection 2 is the one DataModuleCreate opens on northwind.db; every other dataset reads
  // demo.db through connection 1.
  add("MapOrdersDS", "MapOrders", MapOrders, 2, nullptr);
  add("MapOrderDetailsDS", "MapOrderDetails", MapOrderDetails, 2, nullptr);
  add("MapOrdersDS2", "MapOrders2", MapOrders2, 2, nullptr);
  add("MapOrderDetailsExtendedDS", "MapOrderDetailsExtended", MapOrderDetailsExtended, 2, nullptr);
  add("NACitiesDS", "NACities", NACities, 1, nullptr);
  add("LineStringDS", "NARivers", NARivers, 1, nullptr);
  add("NAStatesDS", "NAStates", NAStates, 1, nullptr);
}

TReportData::~TReportData() {
  // Datasets close before the connections they read from go away.
  for (Entry& e : datasets_) e.ds.source->Close();
}

void TReportData::DataModuleCreate() {
  std::filesystem::path folder = FindDataFolder();
  // The string is "sqlite:" followed by the full path, for example "sqlite:/opt/q/share/demo.db"
  // when the folder is "/opt/q/share".
  OpenDatabase("ADOConnection1", "sqlite:" + (folder / "demo.db").string());
  OpenDatabase("ADOConnection2", "sqlite:" + (folder / "northwind.db").string());
}

void TReportData::OpenDatabase(std::string_view connectionName, const std::string& connectionString) {
  // Only the two known names map to a connection slot; any other name throws DataError.
  int which = SameName(connectionName, "ADOConnection1") ? 1 : SameName(connectionName, "ADOConnection2") ? 2 : 0;
  if (!which) throw DataError("dbBadConnection", Tr("dbBadConnection", "Unknown connection") + ": " + std::string(connectionName));
  std::unique_ptr<Database>& slot = which == 1 ? ADOConnection1 : ADOConnection2;
  // Datasets let go of the old database before it is destroyed, so none of them holds a pointer to
  // a closed connection. If opening the new database throws, the slot stays empty and its datasets
  // stay detached, so Connected reports false and DataSets hides them.
  for (Entry& e : datasets_)
    if (e.connection == which) e.ds.source->SetDatabase(nullptr);
  slot.reset();
  // Opens the database read-only.
  slot = qpx::OpenDatabase(connectionString, OpenMode::ReadOnly);
  for (Entry& e : datasets_)
    if (e.connection == which) e.ds.source->SetDatabase(slot.get());
}

// Any connection number other than 1 or 2 counts as not connected.
bool TReportData::Connected(int connection) const {
  return connection == 1 ? ADOConnection1 != nullptr : connection == 2 ? ADOConnection2 != nullptr : false;
}

// The pointers point into datasets_, which only the constructor fills, so they stay valid as long
// as this object does.
std::vector<const TDbDataSetDef*> TReportData::DataSets() const {
  std::vector<const TDbDataSetDef*> out;
  for (const Entry& e : datasets_)
    if (Connected(e.connection)) out.push_back(&e.ds);
  return out;
}

// Returns the first dataset in registration order whose user name or component name matches, so
// "Orders" and "OrdersDS" both find the same entry. A dataset on a closed connection is never
// found.
const TDbDataSetDef* TReportData::FindDataSet(std::string_view name) const {
  for (const TDbDataSetDef* ds : DataSets())
    if (SameName(ds->userName, name) || SameName(ds->componentName, name)) return ds;
  return nullptr;
}

}  // namespace qpx
