// Every seed and kept crasher of the platform's fuzz targets runs through their bodies again; each
// body says whether its own checks held.
#include <gtest/gtest.h>

#include <cstdint>

#include "PlatformFuzz.h"
#include "support/SeedReplay.h"

namespace {

template <class Body>
void Replay(const char* target, Body body) {
  qpx::test::ReplaySeeds(target, [body](const std::string& bytes) {
    EXPECT_TRUE(body(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  });
}

TEST(FuzzSeeds, Picture) { Replay("fuzz_picture", qpxfuzz::Picture); }
TEST(FuzzSeeds, Ini) { Replay("fuzz_ini", qpxfuzz::Ini); }
TEST(FuzzSeeds, Formats) { Replay("fuzz_formats", qpxfuzz::Formats); }

}  // namespace
