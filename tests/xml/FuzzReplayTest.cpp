// Every kept fuzz input (seeds and fixed crashers) runs through the fuzz targets' code again.
#include <filesystem>

#include "../../fuzz/xml/XmlFuzzBody.h"
#include "TestUtil.h"

namespace qpx {
namespace {

void ReplayFolder(const std::string& target, void (*body)(const std::uint8_t*, std::size_t)) {
  const std::filesystem::path dir = std::filesystem::path(QPX_TEST_DATA) / "fuzz" / target;
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    SCOPED_TRACE(e.path().string());
    std::string data = ReadFileToString(e.path().string());
    body(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    ++files;
  }
  EXPECT_GT(files, 0) << "no inputs in " << dir;
}

TEST(FuzzReplay, XmlReader) { ReplayFolder("fuzz_xml_reader", &fuzz::XmlReaderOneInput); }
TEST(FuzzReplay, XmlEscape) { ReplayFolder("fuzz_xml_escape", &fuzz::XmlEscapeOneInput); }

}  // namespace
}  // namespace qpx
