/*
 * Holds the registered export run under a mutex; Export copies it under the lock and calls it
 * outside, throwing when none is registered.
 */
#include "core/report/ExportFilter.h"

#include <mutex>

#include "core/report/Report.h"

namespace qpx {

namespace {
std::mutex runMutex;
TqpxExportRun& Run() {
  static TqpxExportRun run;
  return run;
}
}  // namespace

void RegisterExportRun(TqpxExportRun run) {
  std::lock_guard lock(runMutex);
  Run() = std::move(run);
}

bool HasExportRun() {
  std::lock_guard lock(runMutex);
  return static_cast<bool>(Run());
}

bool TqpxReport::Export(TqpxExportFilterBase& filter) {
  TqpxExportRun run;
  {
    std::lock_guard lock(runMutex);
    // The copy lets a running export register or clear the hook without deadlocking on runMutex.
    run = Run();
  }
  if (!run) throw Exception("SExportNotAvailable", "export is not available");
  return run(*this, filter);
}

}  // namespace qpx
