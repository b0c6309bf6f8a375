/*
 * Hands each fuzz input to the XML attribute escaping round-trip check.
 */
#include "XmlFuzzBody.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qpx::fuzz::XmlEscapeOneInput(data, size);
  return 0;
}
