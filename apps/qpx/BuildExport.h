#pragma once
// `qpx build ... -o OUT.csv`: a prepared report written through an export filter.
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "Command.h"

namespace qpx {
class TqpxCustomPreviewPages;
class TqpxReport;
}  // namespace qpx

namespace qpx::cli {

// The export options of `qpx build`, taken out of the arguments before the file names are read.
struct ExportArgs {
  std::optional<std::string> format;     // --format NAME (else the output's extension)
  std::vector<std::string> opts;         // --opt NAME=VALUE, in order
  bool quiet = false;                    // --quiet: no progress lines
};
ExportArgs TakeExportArgs(Args& args);

// Exports `pages` (the report's prepared pages) to `output`. Exit status: 0, 1 (the export failed
// or was interrupted: no file), 2 (usage: unknown format or property, a bad value or page range).
int ExportPreparedReport(const ExportArgs& exportArgs, TqpxReport& report, TqpxCustomPreviewPages& pages,
                         const std::optional<std::string>& range, const std::string& output, std::ostream& out,
                         std::ostream& err);

}  // namespace qpx::cli
