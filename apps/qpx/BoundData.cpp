/*
 * Reads the query timeout setting and fills a BoundData. The demo module either creates its own
 * data or opens the given databases. Each database and the module's datasets are then added to the
 * binding, which is bound last. The destructor unbinds, so the datasets leave the process-wide
 * list when the BoundData goes away.
 */
#include "BoundData.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <iostream>

#include "demodata/ReportData.h"
#include "platform/Settings.h"

namespace qpx::cli {

BoundData::BoundData() : module(std::make_unique<TReportData>()) {}
BoundData::~BoundData() { binding.Unbind(); }

void ApplyDataSettings() {
  std::string text;
  try {
    text = SettingsStore().ReadString("Limits", "QueryTimeout");
  } catch (const std::exception& e) {
    std::cerr << "qpx: QueryTimeout setting ignored: " << e.what() << "\n";
    return;
  }
  if (text.empty()) return;
  double seconds = -1;
  auto r = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // Trailing text, NaN, infinity, negatives and values over 1e6 seconds are all refused. For
  // example, "2.5" passes and becomes 2500 ms, while "2.5s" is refused because r.ptr stops before
  // the 's'.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(seconds) || seconds < 0 || seconds > 1e6) {
    std::cerr << "qpx: QueryTimeout setting ignored: '" << text << "' is not a number of seconds\n";
    return;
  }
  SetQueryTimeout(std::chrono::milliseconds(static_cast<long long>(std::llround(seconds * 1000))));
}

void OpenBoundData(BoundData& data, const std::vector<std::string>& dbs, bool bind) {
  ApplyDataSettings();
  TReportData& module = *data.module;
  if (dbs.empty()) {
    module.DataModuleCreate();
  } else {
    for (const std::string& uri : dbs) {
      auto db = OpenDatabase(uri, OpenMode::ReadOnly);
      // Only the first database holding CUSTOMER is opened as connection 1, and only the first
      // holding "Order Details" as connection 2. A database with neither table is still added to
      // the binding below.
      if (db->HasTable("CUSTOMER") && !module.Connected(1)) module.OpenDatabase("ADOConnection1", uri);
      else if (db->HasTable("Order Details") && !module.Connected(2)) module.OpenDatabase("ADOConnection2", uri);
      data.binding.AddDatabase(std::move(db));
    }
  }
  // The module's names come first: a table of the same name does not hide them.
  data.binding.AddDataSets(module.DataSets());
  if (bind) data.binding.Bind();
}

}  // namespace qpx::cli
