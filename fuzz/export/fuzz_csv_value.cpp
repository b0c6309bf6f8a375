// libFuzzer target: one CSV value, read back as a field.
#include "ExportFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 12) return 0;
  if (!qpx::fuzz::CsvValueOneInput(data, size)) __builtin_trap();
  return 0;
}
