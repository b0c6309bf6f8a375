/*
 * Hands each fuzz input to the .qv3 loading body shared with tests.
 */
#include "Qv3FuzzBody.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qpx::fuzz::Qv3OneInput(data, size);
  return 0;
}
