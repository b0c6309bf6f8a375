/*
 * Computes CRC-32 and Adler-32 through zlib, handing the data over in slices small enough for
 * zlib's uInt length, each slice continuing from the running value.
 */
#include "platform/Checksum.h"

#include <zlib.h>

#include <algorithm>

namespace qpx {

namespace {
// zlib counts in uInt: feed larger blocks in slices.
constexpr std::size_t kSlice = std::size_t{1} << 30;
}  // namespace

// Empty data skips the loop and returns `previous` unchanged, so chaining over an empty piece
// changes nothing.
std::uint32_t Crc32(std::string_view data, std::uint32_t previous) {
  uLong crc = previous;
  auto* p = reinterpret_cast<const Bytef*>(data.data());
  const std::size_t size = data.size();
  for (std::size_t off = 0; off < size; off += kSlice)
    crc = crc32(crc, p + off, static_cast<uInt>(std::min(kSlice, size - off)));
  return static_cast<std::uint32_t>(crc);
}

std::uint32_t Adler32(std::string_view data, std::uint32_t previous) {
  uLong adler = previous;
  auto* p = reinterpret_cast<const Bytef*>(data.data());
  const std::size_t size = data.size();
  for (std::size_t off = 0; off < size; off += kSlice)
    adler = adler32(adler, p + off, static_cast<uInt>(std::min(kSlice, size - off)));
  return static_cast<std::uint32_t>(adler);
}

}  // namespace qpx
