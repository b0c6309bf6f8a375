// Placeholder until this command is built; its owner replaces the whole file.
#include <ostream>

#include "Command.h"

namespace qpx::cli {

int RunRender(Args&, std::ostream&, std::ostream& err) {
  err << "qpx render: not available in this build yet\n";
  return kFailed;
}

}  // namespace qpx::cli
