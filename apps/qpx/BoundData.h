#pragma once
// The datasets a template may name: the demo module's, and the tables of any other database given.
#include <memory>
#include <string>
#include <vector>

#include "demodata/ReportData.h"
#include "demodata/ReportDataSets.h"
#include "platform/data/Database.h"

namespace qpx::cli {

struct BoundData {
  TReportData module;
  std::vector<std::unique_ptr<Database>> others;
  std::vector<std::unique_ptr<TDatabaseTables>> plain;
  std::unique_ptr<TDemoReportDataSets> datasets;
};

// Opens the demo databases when `dbs` is empty, else each URI: a database with the demo tables takes
// the demo module's place, any other contributes its tables as datasets.
void OpenBoundData(BoundData& data, const std::vector<std::string>& dbs);

}  // namespace qpx::cli
