// qpx strings: prints the texts of string-table names, one per line.
#include <filesystem>
#include <ostream>

#include "Command.h"
#include "platform/Error.h"
#include "resources/Resources.h"

namespace qpx::cli {

int RunStrings(Args& args, std::ostream& out, std::ostream&) {
  std::vector<std::string> langs = args.Options("lang");
  std::vector<std::string> names = args.Positional();
  if (names.empty()) throw UsageError{"no names given"};
  TqpxResources& table = qpxResources();
  for (const std::string& file : langs) {
    // The table ignores a missing file; asked for by name here, it is an error.
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
      throw Exception("SCannotOpenFile", "Cannot open language file \"" + file + "\": no such file");
    table.LoadFromFile(file);
  }
  for (const std::string& name : names) out << table.Get(name) << "\n";
  return kOk;
}

}  // namespace qpx::cli
