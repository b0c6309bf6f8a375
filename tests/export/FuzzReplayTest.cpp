// The export fuzz targets' kept inputs, replayed through their oracles.
#include <gtest/gtest.h>

#include "../../fuzz/export/ExportFuzz.h"
#include "support/SeedReplay.h"

namespace qpx {
namespace {

TEST(ExportFuzzReplay, PageSelection) {
  test::ReplaySeeds("fuzz_page_selection", [](const std::string& bytes) {
    EXPECT_TRUE(fuzz::PageSelectionOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  }, 5);
}

TEST(ExportFuzzReplay, CsvValue) {
  test::ReplaySeeds("fuzz_csv_value", [](const std::string& bytes) {
    EXPECT_TRUE(fuzz::CsvValueOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  }, 5);
}

}  // namespace
}  // namespace qpx
