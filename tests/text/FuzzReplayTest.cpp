#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "../../fuzz/text/TextFuzzBody.h"

namespace qpx {
namespace {

// Every kept fuzz input (seeds and fixed crashers) runs through the layout without a fault.
TEST(TextFuzzReplay, KeptInputs) {
  std::filesystem::path dir = std::filesystem::path(QPX_TEST_DATA) / "fuzz" / "fuzz_text";
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().filename().string());
    fuzz::RunTextLayout(data.data(), data.size());
    ++count;
  }
  EXPECT_GT(count, 0) << "no inputs in " << dir;
}

}  // namespace
}  // namespace qpx
