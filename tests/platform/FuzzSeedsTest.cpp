#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "PlatformFuzz.h"

namespace {

namespace fs = std::filesystem;

// Replays every seed and kept crasher of a fuzz target; returns how many files ran.
template <class Body>
int Replay(const char* target, Body body) {
  fs::path dir = fs::path(QPX_TEST_DATA) / "fuzz" / target;
  int count = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(body(bytes.data(), bytes.size())) << entry.path();
    ++count;
  }
  return count;
}

TEST(FuzzSeeds, Picture) { EXPECT_GT(Replay("fuzz_picture", qpxfuzz::Picture), 0); }
TEST(FuzzSeeds, Ini) { EXPECT_GT(Replay("fuzz_ini", qpxfuzz::Ini), 0); }
TEST(FuzzSeeds, Formats) { EXPECT_GT(Replay("fuzz_formats", qpxfuzz::Formats), 0); }

}  // namespace
