// The engine fuzz target's kept inputs replayed: every template ends, under the target's caps.
#include <gtest/gtest.h>

#include "../../fuzz/engine/EngineFuzzBody.h"
#include "support/SeedReplay.h"

namespace qpx {
namespace {

TEST(EngineFuzzReplay, EveryKeptInputEnds) {
  const int pages = TqpxEngine::MaxPreparedPages, bands = TqpxEngine::MaxBandsPerPage;
  const int n = test::ReplaySeeds(
      "fuzz_engine",
      [](const std::string& bytes) {
        fuzz::EngineOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      },
      6);
  TqpxEngine::MaxPreparedPages = pages;
  TqpxEngine::MaxBandsPerPage = bands;
  EXPECT_GE(n, 6);
}

}  // namespace
}  // namespace qpx
