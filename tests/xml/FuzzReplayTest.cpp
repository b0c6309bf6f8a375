// Every kept fuzz input (seeds and fixed crashers) runs through the fuzz targets' code again.
#include <gtest/gtest.h>

#include "../../fuzz/xml/XmlFuzzBody.h"
#include "support/SeedReplay.h"

namespace qpx {
namespace {

void Replay(const std::string& target, void (*body)(const std::uint8_t*, std::size_t)) {
  test::ReplaySeeds(target, [body](const std::string& data) {
    body(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  });
}

TEST(FuzzReplay, XmlReader) { Replay("fuzz_xml_reader", &fuzz::XmlReaderOneInput); }
TEST(FuzzReplay, XmlEscape) { Replay("fuzz_xml_escape", &fuzz::XmlEscapeOneInput); }

}  // namespace
}  // namespace qpx
