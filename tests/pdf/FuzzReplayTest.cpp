// Every kept input of fuzz_ttf (seeds and fixed crashers) runs through its body again.
#include <gtest/gtest.h>

#include "../../fuzz/pdf/TrueTypeFuzzBody.h"
#include "support/SeedReplay.h"

namespace qpx {
namespace {

TEST(TrueTypeFuzzReplay, KeptInputsRunClean) {
  test::ReplaySeeds(
      "fuzz_ttf",
      [](const std::string& data) {
        EXPECT_NO_FATAL_FAILURE(fuzz::TrueTypeOneInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
      },
      2);
}

}  // namespace
}  // namespace qpx
