// Compiles and runs arbitrary script text under limits; see ScriptRunFuzz.h.
#include <cstdlib>

#include "ScriptRunFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!qpx::fuzz::ScriptRunOneInput(data, size)) std::abort();
  return 0;
}
