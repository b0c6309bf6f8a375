// libFuzzer target: report expressions (lookup, compilation into the expression cache, evaluation).
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "ExpressionFuzz.h"

namespace {
std::string scratch;
void RemoveScratch() {
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
}
}  // namespace

// Expressions may call report methods that write files: let them land in a scratch folder.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  scratch = (std::filesystem::temp_directory_path() / "qpx-fuzz-expr-XXXXXX").string();
  if (!mkdtemp(scratch.data()) || chdir(scratch.c_str()) != 0) std::abort();
  std::atexit(RemoveScratch);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 12) return 0;
  if (!qpx::fuzz::ExpressionOneInput(data, size)) __builtin_trap();
  return 0;
}
