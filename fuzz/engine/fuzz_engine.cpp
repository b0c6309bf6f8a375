/*
 * Hands each fuzz input to the band engine body, which throws on a broken rule.
 */
#include "EngineFuzzBody.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qpx::fuzz::EngineOneInput(data, size);
  return 0;
}
