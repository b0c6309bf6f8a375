#pragma once
// `qpx build`: what was asked for, and the two halves shared by prepared reports and templates
// (getting a store of prepared pages, then writing it out).
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "BuildExport.h"

namespace qpx {
class TqpxPreviewPages;
class TqpxReport;
}  // namespace qpx

namespace qpx::cli {

enum class BuildOutput { Qv3, Png, Export };
BuildOutput BuildOutputOf(const std::string& path);

struct BuildRequest {
  std::string input, output;
  BuildOutput format = BuildOutput::Export;
  ExportArgs exportArgs;
  std::optional<std::string> pages;
  double dpi = 96;
  bool compress = false;
  bool quiet = false;
  std::vector<std::string> dbs, vars;
  std::optional<std::string> password;
};

// Writes the store as the request's output; `wasCompressed` keeps a loaded file's gzip layer.
int WriteBuildOutput(TqpxPreviewPages& store, TqpxReport& report, const BuildRequest& request, bool wasCompressed,
                     std::ostream& out, std::ostream& err);

// Loads the template, binds its data, runs the band engine and writes the output; nothing is
// written when the build fails or is interrupted.
int BuildTemplateFile(const BuildRequest& request, std::ostream& out, std::ostream& err);

}  // namespace qpx::cli
