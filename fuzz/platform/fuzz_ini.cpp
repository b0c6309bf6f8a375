// The settings reader and writer.
#include "PlatformFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) return 0;
  if (!qpxfuzz::Ini(data, size)) __builtin_trap();
  return 0;
}
