#pragma once
// gzip members (RFC 1952) with the header fields zlib's own gzip framing does not let us set or
// see: the stored name, the modification time, the comment and the operating-system byte.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Compression.h"

namespace qpx {

class Stream;

struct GzipHeader {
  std::string name;           // written with the name flag when not empty (no NUL inside)
  std::string comment;        // likewise with the comment flag
  std::uint32_t mtime = 0;    // seconds since 1970, 0 for none; some formats store other data here
  std::uint8_t extraFlags = 0;
  std::uint8_t os = 255;      // 255: unknown, 3: Unix, 0: FAT
  std::string extra;          // the extra field, written with its flag when not empty
  bool headerCrc = false;     // read: the member had a header CRC (checked)
};

// True when the data starts with 1F 8B.
bool LooksLikeGzip(std::string_view firstBytes);

// Writes one member: header, deflate data, CRC-32 and size (modulo 2^32) of the input.
class GzipWriter {
public:
  GzipWriter(Stream& dest, const GzipHeader& header, int level = kDefaultCompression);
  void Write(const void* data, std::size_t size);
  void Write(std::string_view data) { Write(data.data(), data.size()); }
  void Finish();

private:
  Stream& dest_;
  Deflater deflater_;
  std::uint32_t crc_ = 0;
  std::uint64_t size_ = 0;
  bool finished_ = false;
};

std::string GzipCompress(std::string_view data, const GzipHeader& header = {}, int level = kDefaultCompression);

// Reads a member header at `source`'s position and leaves the position at the deflate data. Throws
// CompressionError (offsets counted from the member's start) for a bad or truncated header.
GzipHeader ReadGzipHeader(Stream& source);

// One whole member from `source`'s position: header, data, then the trailer's CRC-32 and size are
// checked. The position is left after the member. Throws CompressionError, CompressionLimitError
// or MemoryLimitError.
GzipHeader GzipDecompress(Stream& source, const ByteSink& sink, const InflateLimits& limits = {});
std::string GzipDecompress(std::string_view member, const InflateLimits& limits = {}, GzipHeader* header = nullptr);

}  // namespace qpx
