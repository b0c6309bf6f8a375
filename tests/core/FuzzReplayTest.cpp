// Every kept input of fuzz_template_reader (seeds and fixed crashers) runs through its body again.
#include <gtest/gtest.h>

#include "../../fuzz/core/TemplateReaderFuzz.h"
#include "support/SeedReplay.h"

namespace qpx {
namespace {

TEST(FuzzReplay, TemplateReader) {
  test::ReplaySeeds(
      "fuzz_template_reader",
      [](const std::string& data) {
        EXPECT_NO_THROW(
            fuzz::TemplateReaderOneInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
      },
      6);
}

}  // namespace
}  // namespace qpx
