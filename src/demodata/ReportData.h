#pragma once
// The demo's data module: two database connections, the tables and the joined query over them, and
// the report datasets that templates refer to by user name ("Customers", "Sales", ...).
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/data/DbDataSet.h"

namespace qpx {

// One report dataset of the module: a source with a user name and field aliases.
struct TDemoDataSet {
  std::string componentName;  // "CustomersDS"
  std::string userName;       // "Customers"
  DbDataSet* source = nullptr;
  // "FieldName=Alias" lines; a line whose field name begins with "-" hides the field.
  std::vector<std::string> fieldAliases;

  // The names the report sees: the aliases when there are any, else the source's field names.
  std::vector<std::string> VisibleFields() const;
  // The source field behind an alias (the alias itself when no line matches).
  std::string ConvertAlias(std::string_view alias) const;
  std::string GetAlias(std::string_view field) const;
};

class TReportData {
public:
  TReportData();
  ~TReportData();
  TReportData(const TReportData&) = delete;
  TReportData& operator=(const TReportData&) = delete;

  // Opens both connections on demo.db and northwind.db of the data folder.
  void DataModuleCreate();
  // Opens one connection ("ADOConnection1": the demo tables, "ADOConnection2": the northwind tables)
  // on a connection string; the datasets of that connection reopen on their next use.
  void OpenDatabase(std::string_view connectionName, const std::string& connectionString);
  bool Connected(int connection) const;

  // The report datasets whose connection is open, in the module's order.
  std::vector<const TDemoDataSet*> DataSets() const;
  // By user name or component name, ignoring case; nullptr when absent or its connection is closed.
  const TDemoDataSet* FindDataSet(std::string_view name) const;

  std::unique_ptr<Database> ADOConnection1;
  std::unique_ptr<Database> ADOConnection2;

  DbTable Customers{"Customers", "CUSTOMER"};
  DbTable Orders{"Orders", "ORDERS"};
  DbTable LineItems{"LineItems", "ITEMS"};
  DbTable Parts{"Parts", "PARTS"};
  DbQuery RepQuery{"RepQuery"};
  DbTable Bio{"Bio", "biolife"};
  DbTable Country{"Country", "country"};
  DbTable Cross{"Cross", "crosstest"};
  DbTable NACities{"NACities", "nacities"};
  DbTable NARivers{"NARivers", "narivers"};
  DbTable NAStates{"NAStates", "nastates"};
  DbTable MapOrders{"MapOrders", "Orders"};
  DbTable MapOrderDetails{"MapOrderDetails", "Order Details"};
  DbTable MapOrders2{"MapOrders2", "Orders"};
  DbTable MapOrderDetailsExtended{"MapOrderDetailsExtended", "Order Details Extended"};

private:
  struct Entry {
    TDemoDataSet ds;
    int connection;
  };
  std::vector<Entry> datasets_;
};

// The SQL text of the joined query ("Sales"): every column of the four tables, those that occur in
// more than one table named with their table alias ("a.CustNo").
const std::string& RepQuerySQL();

// Every table and view of a database that is not one of the demo databases, as datasets named after
// the tables.
class TDatabaseTables {
public:
  explicit TDatabaseTables(Database& db);
  std::vector<const TDemoDataSet*> DataSets() const;

private:
  std::vector<std::unique_ptr<DbTable>> tables_;
  std::vector<TDemoDataSet> datasets_;
};

}  // namespace qpx
