#pragma once
// The datasets a template may name: the demo module's (qpx's defaults), and the tables and views of
// the databases given with --db.
#include <memory>
#include <string>
#include <vector>

#include "core/data/DatabaseBinding.h"

namespace qpx {
class TReportData;
}

namespace qpx::cli {

struct BoundData {
  BoundData();
  ~BoundData();
  std::unique_ptr<TReportData> module;  // outlives the binding, whose datasets read its cursors
  TDataBinding binding;
};

// Applies the data settings: [Limits] QueryTimeout, the seconds any one wait for a database may take
// (0: no limit; 60 by default).
void ApplyDataSettings();

// Opens the demo databases when `dbs` is empty, else each URI: a database with the demo tables takes
// the demo module's place, and every database given offers its tables and views by their names.
// With `bind`, the datasets are entered in the process-wide list where templates find them.
void OpenBoundData(BoundData& data, const std::vector<std::string>& dbs, bool bind = true);

}  // namespace qpx::cli
