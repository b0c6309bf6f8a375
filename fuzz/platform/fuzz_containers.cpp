// Inflating (raw, zlib, gzip members) and AES-CBC decryption with padding checks: the layers that
// templates, prepared reports and zip entries arrive in.
#include "ContainerFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) return 0;
  if (!qpxfuzz::Containers(data, size)) __builtin_trap();
  return 0;
}
