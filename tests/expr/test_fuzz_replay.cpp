// Every kept input of fuzz_expression (seeds and fixed crashers) runs through its body again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "../../fuzz/core/ExpressionFuzz.h"

namespace qpx {
namespace {

TEST(FuzzReplay, Expressions) {
  const std::filesystem::path dir = std::filesystem::path(QPX_TEST_DATA) / "fuzz" / "fuzz_expression";
  // Expressions may write files through report methods: keep them out of the source tree.
  const std::filesystem::path scratch = std::filesystem::temp_directory_path() / ("qpx-expr-replay-" + std::to_string(::getpid()));
  std::filesystem::create_directories(scratch);
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(scratch);
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    SCOPED_TRACE(e.path().string());
    std::ifstream in(e.path(), std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(fuzz::ExpressionOneInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
    ++files;
  }
  // The two texts that try to add a statement must not have written anything.
  EXPECT_FALSE(std::filesystem::exists(scratch / "x"));
  std::filesystem::current_path(home);
  std::filesystem::remove_all(scratch);
  EXPECT_GT(files, 5);
}

}  // namespace
}  // namespace qpx
