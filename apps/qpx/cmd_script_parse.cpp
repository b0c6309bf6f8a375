// Placeholder until this command is built; its owner replaces the whole file.
#include <ostream>

#include "Command.h"

namespace qpx::cli {

int RunScriptParse(Args&, std::ostream&, std::ostream& err) {
  err << "qpx script parse: not available in this build yet\n";
  return kFailed;
}

}  // namespace qpx::cli
