/*
 * Hands each fuzz input to the TrueType reading and subsetting body.
 */
#include "TrueTypeFuzzBody.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qpx::fuzz::TrueTypeOneInput(data, size);
  return 0;
}
