// libFuzzer target: template reading (gzip and AES layers, XML, class descriptions, fix-ups).
#include "TemplateReaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qpx::fuzz::TemplateReaderOneInput(data, size);
  return 0;
}
