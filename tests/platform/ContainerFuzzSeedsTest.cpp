/*
 * Replays each stored seed of the fuzz_containers target through qpxfuzz::Containers and expects
 * every run to report that its checks held.
 */
#include <gtest/gtest.h>

#include "ContainerFuzz.h"
#include "support/SeedReplay.h"

namespace {

TEST(FuzzSeeds, Containers) {
  qpx::test::ReplaySeeds(
      "fuzz_containers",
      [](const std::string& bytes) {
        EXPECT_TRUE(qpxfuzz::Containers(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
      },
      10);
}

}  // namespace
