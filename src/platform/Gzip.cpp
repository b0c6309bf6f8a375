/*
 * Reads and writes single gzip members (RFC 1952) around raw deflate data. GzipWriter writes the
 * whole header when built, runs each Write through a CRC-32 and byte count into a Deflater that
 * writes straight to the destination, and Finish adds the trailer. ReadGzipHeader parses the fixed
 * and optional header fields, keeping their bytes for the optional header CRC; GzipDecompress then
 * inflates, recomputes CRC and size and checks them against the trailer.
 */
#include "platform/Gzip.h"

#include "platform/Checksum.h"
#include "platform/Stream.h"

namespace qpx {

namespace {

// RFC 1952 header flag bits; the writer sets only extra, name and comment, and the reader ignores
// the text bit.
enum : std::uint8_t { kText = 1, kHcrc = 2, kExtra = 4, kName = 8, kComment = 16 };

void PutLE16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

void PutLE32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint32_t LE32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Reads exactly n bytes of a header; `kept` collects them for the header CRC.
void HeaderBytes(Stream& s, void* buf, std::size_t n, std::string& kept, std::int64_t start,
                 const char* what = "truncated gzip header") {
  // Loops because a stream read may return fewer bytes than asked; a zero read means the data
  // ended, reported at the offset reached so far.
  std::size_t got = 0;
  auto* p = static_cast<char*>(buf);
  while (got < n) {
    std::size_t r = s.Read(p + got, n - got);
    if (r == 0) throw CompressionError(what, static_cast<std::uint64_t>(s.Position() - start));
    got += r;
  }
  kept.append(p, n);
}

// Reads a byte at a time up to the NUL, which kept collects for the header CRC but the returned
// text leaves out.
std::string ZeroTerminated(Stream& s, std::string& kept, std::int64_t start) {
  std::string text;
  for (;;) {
    char c;
    HeaderBytes(s, &c, 1, kept, start);
    if (c == '\0') return text;
    // A name longer than any file system allows is not a name.
    if (text.size() >= 65536) throw CompressionError("gzip header field too long", kept.size());
    text += c;
  }
}

}  // namespace

bool LooksLikeGzip(std::string_view firstBytes) {
  return firstBytes.size() >= 2 && firstBytes[0] == '\x1F' && firstBytes[1] == '\x8B';
}

GzipWriter::GzipWriter(Stream& dest, const GzipHeader& header, int level)
    : dest_(dest), deflater_(ZFormat::Raw, level, [this](const char* p, std::size_t n) { dest_.Write(p, n); }) {
  std::uint8_t flags = 0;
  if (!header.extra.empty()) flags |= kExtra;
  if (!header.name.empty()) flags |= kName;
  if (!header.comment.empty()) flags |= kComment;
  std::string h = "\x1F\x8B\x08";
  h += static_cast<char>(flags);
  PutLE32(h, header.mtime);
  h += static_cast<char>(header.extraFlags);
  h += static_cast<char>(header.os);
  if (flags & kExtra) {
    PutLE16(h, static_cast<std::uint32_t>(header.extra.size() & 0xFFFF));
    h += header.extra.substr(0, 0xFFFF);
  }
  // A string_view built from c_str() stops at the first embedded NUL, so the written field always
  // ends at its first NUL.
  if (flags & kName) h += std::string_view(header.name.c_str()), h += '\0';
  if (flags & kComment) h += std::string_view(header.comment.c_str()), h += '\0';
  dest_.Write(h);
}

void GzipWriter::Write(const void* data, std::size_t size) {
  // The CRC and count cover the uncompressed input, which is what the trailer records.
  crc_ = Crc32({static_cast<const char*>(data), size}, crc_);
  size_ += size;
  deflater_.Write(data, size);
}

void GzipWriter::Finish() {
  // A second Finish does nothing, so the trailer is written once.
  if (finished_) return;
  deflater_.Finish();
  std::string t;
  PutLE32(t, crc_);
  // The size is stored modulo 2^32: 5 GiB of input (0x140000000 bytes) records 0x40000000.
  PutLE32(t, static_cast<std::uint32_t>(size_ & 0xFFFFFFFFu));
  dest_.Write(t);
  finished_ = true;
}

std::string GzipCompress(std::string_view data, const GzipHeader& header, int level) {
  MemoryStream out;
  GzipWriter w(out, header, level);
  w.Write(data);
  w.Finish();
  return out.TakeData();
}

GzipHeader ReadGzipHeader(Stream& s) {
  const std::int64_t start = s.Position();
  std::string kept;
  unsigned char h[10];
  HeaderBytes(s, h, sizeof h, kept, start);
  // Offsets 0, 2 and 3 are the magic, method and flag bytes; 8 is deflate, the only method RFC
  // 1952 defines.
  if (h[0] != 0x1F || h[1] != 0x8B) throw CompressionError("not a gzip member", 0);
  if (h[2] != 8) throw CompressionError("unknown compression method", 2);
  const unsigned flags = h[3];
  if (flags & 0xE0) throw CompressionError("reserved header flags set", 3);
  GzipHeader header;
  header.mtime = LE32(h + 4);
  header.extraFlags = h[8];
  header.os = h[9];
  if (flags & kExtra) {
    unsigned char len[2];
    HeaderBytes(s, len, 2, kept, start);
    header.extra.resize(std::size_t(len[0]) | std::size_t(len[1]) << 8);
    HeaderBytes(s, header.extra.data(), header.extra.size(), kept, start);
  }
  if (flags & kName) header.name = ZeroTerminated(s, kept, start);
  if (flags & kComment) header.comment = ZeroTerminated(s, kept, start);
  if (flags & kHcrc) {
    // The header CRC is the low 16 bits of the CRC-32 of every header byte before it, which is why
    // kept collected them all.
    std::uint32_t expected = Crc32(kept) & 0xFFFF;
    unsigned char c[2];
    std::string ignored;
    HeaderBytes(s, c, 2, ignored, start);
    if ((std::uint32_t(c[0]) | std::uint32_t(c[1]) << 8) != expected)
      throw CompressionError("gzip header checksum mismatch", kept.size());
    header.headerCrc = true;
  }
  return header;
}

GzipHeader GzipDecompress(Stream& source, const ByteSink& sink, const InflateLimits& limits) {
  const std::int64_t start = source.Position();
  GzipHeader header = ReadGzipHeader(source);
  // InflateStream's offsets count from the deflate data, so this header length is added when
  // rethrowing.
  const std::uint64_t dataStart = static_cast<std::uint64_t>(source.Position() - start);
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
  try {
    InflateStream(
        source,
        [&](const char* p, std::size_t n) {
          crc = Crc32({p, n}, crc);
          size += n;
          sink(p, n);
        },
        ZFormat::Raw, limits);
  } catch (const CompressionLimitError& e) {
    // Rethrown with its own type so callers can still tell a limit breach from corrupt data.
    throw CompressionLimitError(e.Reason(), dataStart + e.Offset());
  } catch (const CompressionError& e) {
    throw CompressionError(e.Reason(), dataStart + e.Offset());
  }
  unsigned char t[8];
  std::string ignored;
  // Where the trailer begins, so a CRC mismatch points at its first byte and a size mismatch four
  // bytes on.
  const std::uint64_t trailer = static_cast<std::uint64_t>(source.Position() - start);
  HeaderBytes(source, t, 8, ignored, start, "truncated gzip trailer");
  if (LE32(t) != crc) throw CompressionError("CRC-32 mismatch", trailer);
  if (LE32(t + 4) != static_cast<std::uint32_t>(size & 0xFFFFFFFFu)) throw CompressionError("size mismatch", trailer + 4);
  return header;
}

std::string GzipDecompress(std::string_view member, const InflateLimits& limits, GzipHeader* header) {
  MemoryStream in{std::string(member)};
  std::string out;
  GzipHeader h = GzipDecompress(in, [&](const char* p, std::size_t n) { out.append(p, n); }, limits);
  // A string holds exactly one member: anything after it, such as a second concatenated member, is
  // an error.
  if (in.Position() != in.Size())
    throw CompressionError("data follows the gzip member", static_cast<std::uint64_t>(in.Position()));
  if (header) *header = std::move(h);
  return out;
}

}  // namespace qpx
