// Every kept input of fuzz_barcode (seeds and fixed crashers) runs through its body again.
#include <gtest/gtest.h>

#include "../../fuzz/barcode/BarcodeFuzz.h"
#include "support/SeedReplay.h"

namespace qpx {
namespace {

TEST(FuzzReplay, Barcodes) {
  test::ReplaySeeds(
      "fuzz_barcode",
      [](const std::string& data) {
        EXPECT_TRUE(fuzz::BarcodeOneInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
      },
      10);
}

// Random texts for every type: the same invariants, without the fuzzer.
TEST(FuzzReplay, RandomTextsForEveryType) {
  std::uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return static_cast<std::uint8_t>(state >> 16);
  };
  for (int i = 0; i < 3000; ++i) {
    std::string input;
    input += static_cast<char>(i % (kBarcodeTypeCount + 1));
    input += static_cast<char>(next());
    const int len = next() % 40;
    // Mostly digits and letters, with escapes and high bytes now and then.
    static const char alphabet[] = "0123456789012345678901234567890123456789ABCDabcd()&;1S.-$ \t*[]{}\xC3\xA9";
    for (int k = 0; k < len; ++k) input += alphabet[next() % (sizeof alphabet - 1)];
    SCOPED_TRACE(i);
    ASSERT_TRUE(fuzz::BarcodeOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()));
  }
}

}  // namespace
}  // namespace qpx
