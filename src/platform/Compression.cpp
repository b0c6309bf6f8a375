/*
 * Wraps zlib's z_stream in two streaming classes whose State holds the stream, a 64 KiB output
 * buffer and the sink. Every call drains zlib's output through that buffer to the sink before
 * returning. Input is cut into pieces of at most 2^30 bytes for zlib's uInt counters. Inflater
 * checks its caps on each buffer of output before the sink sees it. The whole-buffer and stream
 * functions drive the two classes and add checks for early ends and trailing data.
 */
#include "platform/Compression.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "platform/MemoryBudget.h"
#include "platform/Stream.h"

namespace qpx {

namespace {

// Output buffer each State drains through, and the read buffer of the stream functions.
constexpr std::size_t kChunk = 64 * 1024;
// zlib counts in uInt.
constexpr std::size_t kMaxFeed = std::size_t{1} << 30;

// Negative window bits ask zlib for raw deflate without header or trailer, and 16 more ask for
// gzip framing. An out-of-range enum value falls back to zlib framing.
int WindowBits(ZFormat format) {
  switch (format) {
    case ZFormat::Raw: return -MAX_WBITS;
    case ZFormat::Zlib: return MAX_WBITS;
    case ZFormat::Gzip: return MAX_WBITS + 16;
  }
  return MAX_WBITS;
}

std::string Bytes(std::uint64_t n) { return std::to_string(n) + " bytes"; }

}  // namespace

// ---- deflate ----------------------------------------------------------------------------------------

struct Deflater::State {
  z_stream z{};
  ByteSink sink;
  std::vector<char> out = std::vector<char>(kChunk);
  bool finished = false;
  // Runs even when init failed: the constructor then clears z.state, so deflateEnd finds nothing
  // to free.
  ~State() { deflateEnd(&z); }

  // Deflates the pending input; zlib keeps what it cannot emit yet.
  void Run() {
    // A completely filled buffer may mean zlib holds more output, so the loop repeats until a pass
    // leaves room. With Z_NO_FLUSH that also means zlib has taken all the input.
    do {
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      if (deflate(&z, Z_NO_FLUSH) == Z_STREAM_ERROR) throw Exception("Compression failed");
      std::size_t n = out.size() - z.avail_out;
      if (n) sink(out.data(), n);
    } while (z.avail_out == 0);
  }
};

Deflater::Deflater(ZFormat format, int level, ByteSink sink) : s_(std::make_unique<State>()) {
  s_->sink = std::move(sink);
  // Levels outside -1..9 fall back to zlib's default instead of failing init, so 12 compresses as
  // 6.
  if (level < -1 || level > 9) level = Z_DEFAULT_COMPRESSION;
  if (deflateInit2(&s_->z, level, Z_DEFLATED, WindowBits(format), 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    s_->z.state = nullptr;
    throw Exception("Cannot start compression");
  }
}

Deflater::~Deflater() = default;

void Deflater::Write(const void* data, std::size_t size) {
  if (s_->finished) throw Exception("Compression already finished");
  auto* p = static_cast<const Bytef*>(data);
  while (size > 0) {
    std::size_t n = std::min(size, kMaxFeed);
    s_->z.next_in = const_cast<Bytef*>(p);
    s_->z.avail_in = static_cast<uInt>(n);
    s_->Run();
    p += n;
    size -= n;
  }
}

// With no input, the flush mode makes zlib emit what it holds. The loop repeats while the buffer
// comes back full, as in Run.
void Deflater::Flush(bool full) {
  if (s_->finished) throw Exception("Compression already finished");
  s_->z.next_in = nullptr;
  s_->z.avail_in = 0;
  do {
    s_->z.next_out = reinterpret_cast<Bytef*>(s_->out.data());
    s_->z.avail_out = static_cast<uInt>(s_->out.size());
    if (deflate(&s_->z, full ? Z_FULL_FLUSH : Z_SYNC_FLUSH) == Z_STREAM_ERROR) throw Exception("Compression failed");
    std::size_t n = s_->out.size() - s_->z.avail_out;
    if (n) s_->sink(s_->out.data(), n);
  } while (s_->z.avail_out == 0);
}

// Z_FINISH is repeated until Z_STREAM_END, which means the trailer is written. A second Finish
// returns at once, but Write and Flush afterwards throw.
void Deflater::Finish() {
  if (s_->finished) return;
  s_->z.next_in = nullptr;
  s_->z.avail_in = 0;
  for (;;) {
    s_->z.next_out = reinterpret_cast<Bytef*>(s_->out.data());
    s_->z.avail_out = static_cast<uInt>(s_->out.size());
    int rc = deflate(&s_->z, Z_FINISH);
    if (rc == Z_STREAM_ERROR) throw Exception("Compression failed");
    std::size_t n = s_->out.size() - s_->z.avail_out;
    if (n) s_->sink(s_->out.data(), n);
    if (rc == Z_STREAM_END) break;
  }
  s_->finished = true;
}

std::uint64_t Deflater::BytesIn() const { return s_->z.total_in; }
std::uint64_t Deflater::BytesOut() const { return s_->z.total_out; }

// ---- inflate ----------------------------------------------------------------------------------------

struct Inflater::State {
  z_stream z{};
  // Set only after inflateInit2 succeeds, so a failed constructor never calls inflateEnd on an
  // unstarted stream.
  bool started = false;
  InflateLimits limits;
  ByteSink sink;
  std::vector<char> out = std::vector<char>(kChunk);
  bool finished = false;
  // Compressed bytes taken by earlier slices and calls, and bytes handed to the sink. The limit
  // checks and the accessors use these.
  std::uint64_t in = 0, produced = 0;
  ~State() {
    if (started) inflateEnd(&z);
  }
};

Inflater::Inflater(ZFormat format, InflateLimits limits, ByteSink sink) : s_(std::make_unique<State>()) {
  s_->limits = std::move(limits);
  s_->sink = std::move(sink);
  if (inflateInit2(&s_->z, WindowBits(format)) != Z_OK) throw CompressionError("cannot start inflating", 0);
  s_->started = true;
}

Inflater::~Inflater() = default;

std::size_t Inflater::Write(const void* data, std::size_t size) {
  State& s = *s_;
  auto* p = static_cast<const Bytef*>(data);
  std::size_t used = 0;
  while (used < size && !s.finished) {
    std::size_t n = std::min(size - used, kMaxFeed);
    s.z.next_in = const_cast<Bytef*>(p + used);
    s.z.avail_in = static_cast<uInt>(n);
    do {
      s.z.next_out = reinterpret_cast<Bytef*>(s.out.data());
      s.z.avail_out = static_cast<uInt>(s.out.size());
      int rc = inflate(&s.z, Z_NO_FLUSH);
      // Offset reported in errors: input taken before this slice plus what this slice has used so
      // far.
      std::uint64_t consumed = s.in + (n - s.z.avail_in);
      if (rc == Z_NEED_DICT) throw CompressionError("a preset dictionary is required", consumed);
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
        throw CompressionError(s.z.msg ? s.z.msg : "corrupt data", consumed);
      std::size_t got = s.out.size() - s.z.avail_out;
      std::uint64_t total = s.produced + got;
      const InflateLimits& lim = s.limits;
      // The caps are checked before the charge and the sink, so output past a cap reaches neither.
      if (total > lim.maxOutput)
        throw CompressionLimitError(lim.what + " inflates beyond " + Bytes(lim.maxOutput), consumed);
      // Integer ratio of output to input so far. For example, with maxRatio 1000 and ratioFloor 1
      // MiB, 2,000,000 bytes from 1,000 gives 2000 and throws. 500,000 bytes is under the floor
      // and passes.
      if (lim.maxRatio && total > lim.ratioFloor && total / std::max<std::uint64_t>(consumed, 1) >= lim.maxRatio)
        throw CompressionLimitError(lim.what + " inflates more than " + std::to_string(lim.maxRatio) +
                                        " times its compressed size (" + Bytes(consumed) + " to over " +
                                        Bytes(total) + ")",
                                    consumed);
      if (lim.charge) lim.charge->Resize(total);
      s.produced = total;
      if (got) s.sink(s.out.data(), got);
      if (rc == Z_STREAM_END) {
        s.finished = true;
        break;
      }
      if (rc == Z_BUF_ERROR) break;  // no progress possible: more input needed
    } while (s.z.avail_in > 0 || s.z.avail_out == 0);
    // Bytes after the stream's end stay in avail_in and are not counted as used.
    std::size_t took = n - s.z.avail_in;
    s.in += took;
    used += took;
    if (took == 0 && !s.finished) break;  // cannot happen with input left, but never spin
  }
  return used;
}

bool Inflater::Finished() const { return s_->finished; }
std::uint64_t Inflater::BytesIn() const { return s_->in; }
std::uint64_t Inflater::BytesOut() const { return s_->produced; }

// ---- whole buffers and streams ----------------------------------------------------------------------

std::string Deflate(std::string_view data, ZFormat format, int level) {
  std::string out;
  Deflater d(format, level, [&](const char* p, std::size_t n) { out.append(p, n); });
  d.Write(data);
  d.Finish();
  return out;
}

std::string Inflate(std::string_view data, ZFormat format, const InflateLimits& limits) {
  std::string out;
  Inflater inf(format, limits, [&](const char* p, std::size_t n) { out.append(p, n); });
  std::size_t used = inf.Write(data);
  // Write returns less than it was given only at the stream's end, so a shortfall means trailing
  // bytes.
  if (!inf.Finished()) throw CompressionError("the compressed data ends too early", used);
  if (used != data.size()) throw CompressionError("data follows the compressed stream", used);
  return out;
}

void DeflateStream(Stream& source, Stream& dest, ZFormat format, int level) {
  Deflater d(format, level, [&](const char* p, std::size_t n) { dest.Write(p, n); });
  std::vector<char> buf(kChunk);
  for (;;) {
    std::size_t n = source.Read(buf.data(), buf.size());
    if (n == 0) break;
    d.Write(buf.data(), n);
  }
  d.Finish();
}

std::uint64_t InflateStream(Stream& source, const ByteSink& sink, ZFormat format, const InflateLimits& limits) {
  Inflater inf(format, limits, sink);
  std::vector<char> buf(kChunk);
  while (!inf.Finished()) {
    std::size_t n = source.Read(buf.data(), buf.size());
    if (n == 0) throw CompressionError("the compressed data ends too early", inf.BytesIn());
    std::size_t used = inf.Write(buf.data(), n);
    // Whole buffers are read ahead. Seeking back by the unused bytes leaves the source just after
    // the stream: 65,536 read and 100 used moves back 65,436.
    if (used < n) source.Seek(-static_cast<std::int64_t>(n - used), SeekOrigin::Current);
  }
  return inf.BytesOut();
}

}  // namespace qpx
