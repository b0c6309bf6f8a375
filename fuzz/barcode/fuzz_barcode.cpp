// libFuzzer target: random texts for every barcode type, encoded and drawn.
#include "BarcodeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 12) return 0;
  if (!qpx::fuzz::BarcodeOneInput(data, size)) __builtin_trap();
  return 0;
}
