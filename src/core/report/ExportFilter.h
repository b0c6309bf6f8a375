#pragma once
// Exports as the report sees them. The filters and the run that walks the prepared pages live in
// a higher layer, which registers the run at start-up; the report only hands a filter over.
#include <functional>

#include "meta/Object.h"
#include "platform/Error.h"

namespace qpx {

class TqpxReport;

// What the report knows of an export filter: an object it passes on to the registered run.
class TqpxExportFilterBase : public Object {
public:
  ~TqpxExportFilterBase() override = default;
  std::string_view ClassName() const override { return "TqpxExportFilterBase"; }
};

// Stops an export quietly after the current object (the user or the host ended the run).
class EExportTerminated : public Exception {
public:
  EExportTerminated() : Exception("EExportTerminated", "Export terminated") {}
};

// The export run: true when it ran. Registered once by the export layer (an empty function
// removes it); without one TqpxReport::Export throws "export is not available".
using TqpxExportRun = std::function<bool(TqpxReport&, TqpxExportFilterBase&)>;
void RegisterExportRun(TqpxExportRun run);
bool HasExportRun();

}  // namespace qpx
