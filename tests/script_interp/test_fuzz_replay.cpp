// Every kept input of fuzz_script_run (seeds and fixed crashers) runs through its body again.
#include <gtest/gtest.h>

#include <string>

#include "../../fuzz/script/ScriptRunFuzz.h"
#include "support/SeedReplay.h"

namespace qpx::test {
namespace {

TEST(ScriptRunFuzz, KeptInputsEndWithAResultOrAnError) {
  ReplaySeeds(
      "fuzz_script_run",
      [](const std::string& bytes) {
        EXPECT_TRUE(fuzz::ScriptRunOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
      },
      8);
}

}  // namespace
}  // namespace qpx::test
