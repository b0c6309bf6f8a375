#include <gtest/gtest.h>

#include "../../fuzz/text/TextFuzzBody.h"
#include "support/SeedReplay.h"

namespace qpx {
namespace {

// Every kept fuzz input (seeds and fixed crashers) runs through the layout without a fault.
TEST(TextFuzzReplay, KeptInputs) {
  test::ReplaySeeds("fuzz_text", [](const std::string& data) {
    fuzz::RunTextLayout(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  });
}

}  // namespace
}  // namespace qpx
