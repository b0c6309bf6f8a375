// Number, printf-like and date-time patterns, which templates and scripts supply.
#include "PlatformFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 12) return 0;
  if (!qpxfuzz::Formats(data, size)) __builtin_trap();
  return 0;
}
