#include "BoundData.h"

namespace qpx::cli {

void OpenBoundData(BoundData& data, const std::vector<std::string>& dbs) {
  if (dbs.empty()) {
    data.module.DataModuleCreate();
  } else {
    for (const std::string& uri : dbs) {
      auto db = OpenDatabase(uri, OpenMode::ReadOnly);
      if (db->HasTable("CUSTOMER") && !data.module.Connected(1)) {
        data.module.OpenDatabase("ADOConnection1", uri);
      } else if (db->HasTable("Order Details") && !data.module.Connected(2)) {
        data.module.OpenDatabase("ADOConnection2", uri);
      } else {
        data.plain.push_back(std::make_unique<TDatabaseTables>(*db));
        data.others.push_back(std::move(db));
      }
    }
  }
  std::vector<const TDemoDataSet*> all = data.module.DataSets();
  for (const auto& p : data.plain)
    for (const TDemoDataSet* d : p->DataSets()) all.push_back(d);
  data.datasets = std::make_unique<TDemoReportDataSets>(all);
}

}  // namespace qpx::cli
