// Every kept input of fuzz_template_reader (seeds and fixed crashers) runs through its body again.
#include <gtest/gtest.h>

#include <filesystem>

#include "../../fuzz/core/TemplateReaderFuzz.h"
#include "platform/Stream.h"

namespace qpx {
namespace {

TEST(FuzzReplay, TemplateReader) {
  const std::filesystem::path dir = std::filesystem::path(QPX_TEST_DATA) / "fuzz" / "fuzz_template_reader";
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    SCOPED_TRACE(e.path().string());
    std::string data = ReadFileToString(e.path().string());
    EXPECT_NO_THROW(fuzz::TemplateReaderOneInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
    ++files;
  }
  EXPECT_GT(files, 5);
}

}  // namespace
}  // namespace qpx
