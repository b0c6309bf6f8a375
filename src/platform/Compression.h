#pragma once
// Streaming deflate and inflate (RFC 1950/1951/1952 framings). Output goes to a sink as it is
// produced, so nothing needs the whole data in memory; inflating is bounded by an absolute cap, a
// ratio cap and, when given, a charge against the memory budget, because a few kilobytes of
// compressed data can expand to gigabytes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Error.h"

namespace qpx {

class MemoryCharge;
class Stream;

// Raw deflate data, zlib framing (2-byte header, Adler-32 trailer) or zlib's plain gzip framing
// (for members with a name or time use Gzip.h).
enum class ZFormat { Raw, Zlib, Gzip };

// Damaged compressed data. The text is the reason followed by the offset in the compressed input
// (counted from where inflating started); both are kept apart for callers that say more.
class CompressionError : public FormatError {
public:
  CompressionError(const std::string& reason, std::uint64_t offset)
      : FormatError("CompressionError", reason + " (compressed offset " + std::to_string(offset) + ")"),
        reason_(reason),
        offset_(offset) {}
  const std::string& Reason() const noexcept { return reason_; }
  std::uint64_t Offset() const noexcept { return offset_; }

private:
  std::string reason_;
  std::uint64_t offset_;
};

// The data expands beyond a cap; the reason names the cap.
class CompressionLimitError : public CompressionError {
public:
  using CompressionError::CompressionError;
};

using ByteSink = std::function<void(const char* data, std::size_t size)>;

// Levels as zlib's: 0 (stored) to 9, -1 its default (6).
constexpr int kDefaultCompression = -1;

class Deflater {
public:
  Deflater(ZFormat format, int level, ByteSink sink);
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  void Write(const void* data, std::size_t size);
  void Write(std::string_view data) { Write(data.data(), data.size()); }
  // Hands everything written so far to the sink, ending on a byte boundary (a reader on the other
  // end of a pipe can decode it all). With `full`, later data does not refer back to earlier data,
  // so decoding may also start here (after a full flush equal input gives equal output).
  void Flush(bool full = false);
  // Ends the stream; the sink receives the rest. No writes afterwards.
  void Finish();

  std::uint64_t BytesIn() const;
  std::uint64_t BytesOut() const;

private:
  struct State;
  std::unique_ptr<State> s_;
};

struct InflateLimits {
  // Output beyond this many bytes is refused.
  std::uint64_t maxOutput = std::uint64_t{1} << 30;
  // Once the output passes `ratioFloor` bytes it may be at most `maxRatio` times the compressed
  // input consumed so far (0: no ratio cap). Real text compresses ten to fifty times; a bomb
  // made of one repeated byte a thousand times.
  std::uint32_t maxRatio = 0;
  std::uint64_t ratioFloor = 0;
  // When set, resized to the output's size as it grows (a MemoryLimitError names its owner).
  MemoryCharge* charge = nullptr;
  // Names the data in limit messages ("the template", "zip entry x").
  std::string what = "the data";
};

class Inflater {
public:
  Inflater(ZFormat format, InflateLimits limits, ByteSink sink);
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Feeds compressed bytes; returns how many were used, fewer than `size` only once the end of
  // the compressed stream was reached. Throws CompressionError, CompressionLimitError or
  // MemoryLimitError.
  std::size_t Write(const void* data, std::size_t size);
  std::size_t Write(std::string_view data) { return Write(data.data(), data.size()); }
  // The compressed stream ended (its trailer checked, for zlib and gzip framing).
  bool Finished() const;

  std::uint64_t BytesIn() const;
  std::uint64_t BytesOut() const;

private:
  struct State;
  std::unique_ptr<State> s_;
};

// Whole buffers.
std::string Deflate(std::string_view data, ZFormat format, int level = kDefaultCompression);
// Throws CompressionError also when the data ends before the compressed stream does, or when
// bytes follow it.
std::string Inflate(std::string_view data, ZFormat format, const InflateLimits& limits = {});

// Streams: everything from `source`'s position to its end, deflated into `dest`.
void DeflateStream(Stream& source, Stream& dest, ZFormat format, int level = kDefaultCompression);
// Inflates one compressed stream starting at `source`'s position and leaves the position just after
// it. Returns the number of bytes produced. A source ending too early is a CompressionError.
std::uint64_t InflateStream(Stream& source, const ByteSink& sink, ZFormat format, const InflateLimits& limits = {});

}  // namespace qpx
