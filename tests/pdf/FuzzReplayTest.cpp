// Every kept input of fuzz_ttf (seeds and fixed crashers) runs through its body again.
#include <gtest/gtest.h>

#include "../../fuzz/pdf/TrueTypeFuzzBody.h"
#include "platform/Stream.h"
#include "support/QpxRun.h"
#include "support/SeedReplay.h"

namespace qpx {
namespace {

TEST(TrueTypeFuzzReplay, KeptInputsRunClean) {
  test::ReplaySeeds(
      "fuzz_ttf",
      [](const std::string& data) {
        EXPECT_NO_FATAL_FAILURE(fuzz::TrueTypeOneInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
      },
      2);
}

}  // namespace
}  // namespace qpx

namespace qpx {
namespace {

// Every byte of a small font damaged in turn, and every truncation: the reader and subsetter
// either refuse the font with an error or produce a subset that subsets to itself (the body's
// own check), and the sanitizers see no bad access.
TEST(TrueTypeFuzzReplay, EveryByteDamagedAndEveryTruncationFailCleanly) {
  const std::string font = ReadFileToString(test::TestData("pdf/nested.ttf"));
  auto run = [](const std::string& bytes) {
    fuzz::TrueTypeOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  };
  for (std::size_t i = 0; i < font.size(); ++i) {
    for (unsigned char v : {0x00, 0xFF, 0x80}) {
      std::string bad = font;
      bad[i] = static_cast<char>(v == 0x80 ? bad[i] ^ 0x80 : v);
      run(bad);
    }
    run(font.substr(0, i));
  }
  SUCCEED();
}

}  // namespace
}  // namespace qpx
