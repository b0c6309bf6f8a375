#pragma once
// The demo's data module: two database connections, the tables and the joined query over them, and
// the report datasets that templates refer to by user name ("Customers", "Sales", ...).
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/data/DatabaseBinding.h"
#include "platform/data/DbCursor.h"

namespace qpx {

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
  std::vector<const TDbDataSetDef*> DataSets() const;
  // By user name or component name, ignoring case; nullptr when absent or its connection is closed.
  const TDbDataSetDef* FindDataSet(std::string_view name) const;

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
    TDbDataSetDef ds;
    int connection;
  };
  std::vector<Entry> datasets_;
};

// The SQL text of the joined query ("Sales"): every column of the four tables, those that occur in
// more than one table named with their table alias ("a.CustNo").
const std::string& RepQuerySQL();

}  // namespace qpx
