// Every picture decoder, reached through the format sniffer.
#include "PlatformFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!qpxfuzz::Picture(data, size)) __builtin_trap();
  return 0;
}
