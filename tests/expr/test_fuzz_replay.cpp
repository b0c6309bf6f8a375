// Every kept input of fuzz_expression (seeds and fixed crashers) runs through its body again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "../../fuzz/core/ExpressionFuzz.h"
#include "support/SeedReplay.h"

namespace qpx {
namespace {

TEST(FuzzReplay, Expressions) {
  // Expressions may write files through report methods: keep them out of the source tree.
  const std::filesystem::path scratch = std::filesystem::temp_directory_path() / ("qpx-expr-replay-" + std::to_string(::getpid()));
  std::filesystem::create_directories(scratch);
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(scratch);
  int files = test::ReplaySeeds("fuzz_expression", [](const std::string& data) {
    EXPECT_TRUE(fuzz::ExpressionOneInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
  });
  // The two texts that try to add a statement must not have written anything.
  EXPECT_FALSE(std::filesystem::exists(scratch / "x"));
  std::filesystem::current_path(home);
  std::filesystem::remove_all(scratch);
  EXPECT_GT(files, 5);
}

}  // namespace
}  // namespace qpx
