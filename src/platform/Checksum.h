#pragma once
// CRC-32 (the zip and gzip checksum: reflected polynomial EDB88320, initial value and final XOR all
// ones) and Adler-32 (the zlib trailer). Both continue from a previous value, so data may come in
// pieces: Crc32(b, Crc32(a)) == Crc32(a + b).
#include <cstdint>
#include <string_view>

namespace qpx {

std::uint32_t Crc32(std::string_view data, std::uint32_t previous = 0);
std::uint32_t Adler32(std::string_view data, std::uint32_t previous = 1);

}  // namespace qpx
