/*
 * Wraps and unwraps the two outer layers of template files: a gzip member whose header stores an
 * Adler-32 of the data, and a blank-padded AES-CBC block behind the magic "rij". Both layers
 * stream through 64 KiB buffers, except DecryptInPlace, which works on a buffer the caller already
 * holds. Failures of either layer leave through the helpers below. These add the stream name, the
 * byte offset and the fixed texts that callers match on.
 */
#include "core/TemplateContainers.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/Checksum.h"
#include "platform/Compression.h"
#include "platform/Crypto.h"
#include "platform/Gzip.h"
#include "platform/Stream.h"
#include "platform/Texts.h"

namespace qpx {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

// Reads up to n bytes and rewinds, so the format tests consume nothing; near the end of the stream
// the result is shorter than n.
std::string Peek(Stream& s, std::size_t n) {
  std::int64_t pos = s.Position();
  std::string buf(n, '\0');
  std::size_t got = 0;
  while (got < n) {
    std::size_t r = s.Read(buf.data() + got, n - got);
    if (r == 0) break;
    got += r;
  }
  s.SetPosition(pos);
  buf.resize(got);
  return buf;
}

[[noreturn]] void DecompressFailed(const Stream& source, const std::string& why, std::int64_t offset,
                                   bool limit = false) {
  // The stream's name, when it has one, and the offset go into the text; limit failures get the
  // ETemplateDecompressLimitError subclass.
  std::string where = const_cast<Stream&>(source).Name();
  std::string text = Tr("clDecompressError", "Stream decompress error") + " (";
  if (!where.empty()) text += where + ", ";
  text += "offset " + std::to_string(offset) + "): " + why;
  if (limit) throw ETemplateDecompressLimitError("clDecompressError", text);
  throw ETemplateDecompressError("clDecompressError", text);
}

[[noreturn]] void CryptFailed(const char* text) { throw ETemplateCryptError(text, text); }

// A 5-byte password gives its 5 bytes followed by 11 zero bytes; a longer one loses everything
// after byte 16.
std::string MakeKey(const std::string& password) {
  std::string key = password.substr(0, 16);
  key.resize(16, '\0');
  return key;
}

const std::string kZeroIv(16, '\0');

// The template cipher: AES-CBC with a zero IV and no padding (the plain text is padded with blanks).
std::unique_ptr<AesCbc> MakeTemplateCipher(AesCbc::Direction direction, const std::string& password) {
  try {
    return std::make_unique<AesCbc>(direction, MakeKey(password), kZeroIv, AesPadding::None);
  } catch (const CryptoError&) {
    CryptFailed("Key error.");
  }
}

// Whole blocks in, the same number of bytes out; anything else is the cipher failing.
void CipherUpdate(AesCbc& cipher, const void* in, std::size_t n, void* out, const char* failText) {
  std::size_t len = 0;
  try {
    len = cipher.Update(in, n, out);
  } catch (const CryptoError&) {
    CryptFailed(failText);
  }
  // A cipher without padding must return exactly the bytes it was given, so any other count is
  // treated as failure.
  if (len != n) CryptFailed(failText);
}

}  // namespace

// ---- gzip -------------------------------------------------------------------------------------------

bool TqpxGZipCompressor::IsCompressed(Stream& source) { return LooksLikeGzip(Peek(source, 2)); }

void TqpxGZipCompressor::Compress(Stream& source, Stream& dest) {
  // The header carries the Adler-32 of the whole data, most significant byte first, where gzip
  // keeps the time: read the data once for it, then again to deflate.
  const std::int64_t start = source.Position();
  // Adler-32 starts at 1; the first pass needs a source that can seek back to `start`.
  std::uint32_t adler = 1;
  std::vector<char> buf(kChunk);
  for (std::size_t n; (n = source.Read(buf.data(), buf.size())) > 0;) adler = Adler32({buf.data(), n}, adler);
  source.SetPosition(start);
  GzipHeader header;
  header.name = IsQT3File ? "1.qt3" : "1.qv3";
  // The byte swap puts the checksum most significant byte first once the little-endian time field
  // is written: 0x11223344 becomes 0x44332211, stored as 11 22 33 44.
  header.mtime = (adler >> 24) | ((adler >> 8) & 0xFF00u) | ((adler << 8) & 0xFF0000u) | (adler << 24);
  header.os = 0;
  GzipWriter w(dest, header, IsQT3File ? 9 : kDefaultCompression);
  for (std::size_t n; (n = source.Read(buf.data(), buf.size())) > 0;) w.Write(buf.data(), n);
  w.Finish();
}

bool TqpxGZipCompressor::Decompress(Stream& source, Stream& dest) {
  // Tested before anything is read, so a plain stream stays where it was for the next layer.
  if (!IsCompressed(source)) return false;
  const std::int64_t start = source.Position();
  GzipHeader header;
  try {
    header = ReadGzipHeader(source);
  } catch (const CompressionError& e) {
    // Header errors are counted from the member's first byte; inflate errors below are counted
    // from the first deflate byte.
    DecompressFailed(source, e.Reason(), start + static_cast<std::int64_t>(e.Offset()));
  }
  const std::uint32_t m = header.mtime;
  const std::uint32_t expectedAdler = (m >> 24) | ((m >> 8) & 0xFF00u) | ((m << 8) & 0xFF0000u) | (m << 24);
  const std::int64_t dataStart = source.Position();
  InflateLimits limits;
  limits.maxOutput = MaxDecompressedSize;
  limits.maxRatio = MaxRatio;
  limits.ratioFloor = RatioFloor;
  limits.charge = Charge;
  limits.what = IsQT3File ? "the template" : "the prepared report";
  std::uint32_t adler = 1;
  try {
    InflateStream(
        source,
        [&](const char* p, std::size_t n) {
          // The checksum follows the output as it is written, so the data needs no second pass.
          adler = Adler32({p, n}, adler);
          dest.Write(p, n);
        },
        ZFormat::Raw, limits);
  } catch (const CompressionLimitError& e) {
    DecompressFailed(source, e.Reason(), dataStart + static_cast<std::int64_t>(e.Offset()), true);
  } catch (const CompressionError& e) {
    DecompressFailed(source, e.Reason(), dataStart + static_cast<std::int64_t>(e.Offset()));
  }
  // Offset 4 is where the gzip header's time field, and with it the stored checksum, begins.
  if (adler != expectedAdler) DecompressFailed(source, "checksum mismatch", start + 4);
  // Leave the source after the trailer (which older writers did not always fill correctly, so the
  // header's checksum is the one that counts).
  source.SetPosition(std::min(source.Position() + 8, source.Size()));
  return true;
}

// ---- AES --------------------------------------------------------------------------------------------

bool TqpxCrypt::IsEncrypted(Stream& source) { return Peek(source, 3) == "rij"; }

void TqpxCrypt::Crypt(Stream& source, Stream& dest, const std::string& password) {
  std::unique_ptr<AesCbc> cipher = MakeTemplateCipher(AesCbc::Direction::Encrypt, password);
  dest.Write("rij");
  std::vector<char> in(kChunk), out(kChunk + 16);
  std::size_t pending = 0;  // bytes in `in` not yet encrypted (less than a block after each round)
  for (;;) {
    // Reads land after the carried-over bytes, and a read of 0 marks the end of the source.
    std::size_t n = source.Read(in.data() + pending, in.size() - pending);
    bool end = n == 0;
    pending += n;
    // For a 37-byte source read in one go, the first round encrypts 32 bytes and carries 5. The
    // last round pads those with 11 blanks, giving 48 bytes in three blocks. An empty source
    // writes "rij" alone.
    if (end && pending % 16) {
      std::size_t pad = 16 - pending % 16;
      std::memset(in.data() + pending, ' ', pad);
      pending += pad;
    }
    std::size_t whole = pending - pending % 16;
    if (whole) {
      CipherUpdate(*cipher, in.data(), whole, out.data(), "EnCrypt error.");
      dest.Write(out.data(), whole);
      // A tail shorter than a block moves to the front of `in` and waits for the next read.
      std::memmove(in.data(), in.data() + whole, pending - whole);
      pending -= whole;
    }
    if (end) break;
  }
}

bool TqpxCrypt::Decrypt(Stream& source, Stream& dest, const std::string& password) {
  if (!IsEncrypted(source)) return false;
  // The length is checked before the magic is consumed, so a refused block leaves the position
  // untouched.
  std::int64_t remaining = source.Size() - source.Position() - 3;
  if (remaining < 0 || remaining % 16 != 0) CryptFailed("Wrong message length.");
  if (static_cast<std::uint64_t>(remaining) > MaxSize) CryptFailed("Wrong message length.");
  char magic[3];
  source.ReadExact(magic, 3);
  std::unique_ptr<AesCbc> cipher = MakeTemplateCipher(AesCbc::Direction::Decrypt, password);
  std::vector<char> buf(kChunk);
  while (remaining > 0) {
    // kChunk and the remaining length are both multiples of 16, so each chunk is made of whole
    // blocks.
    std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(kChunk), remaining));
    source.ReadExact(buf.data(), n);
    remaining -= static_cast<std::int64_t>(n);
    CipherUpdate(*cipher, buf.data(), n, buf.data(), "DeCrypt error.");
    // The blank padding is not stripped; dest receives it as part of the plain text.
    dest.Write(buf.data(), n);
  }
  return true;
}

bool TqpxCrypt::DecryptInPlace(std::string& data, const std::string& password) {
  if (data.compare(0, 3, "rij") != 0) return false;
  const std::size_t size = data.size() - 3;
  if (size % 16 != 0 || size > MaxSize) CryptFailed("Wrong message length.");
  std::unique_ptr<AesCbc> cipher = MakeTemplateCipher(AesCbc::Direction::Decrypt, password);
  // Each chunk is copied out before its plain text lands three bytes further forward.
  std::vector<char> buf(kChunk);
  for (std::size_t off = 0; off < size; off += kChunk) {
    std::size_t n = std::min(kChunk, size - off);
    std::memcpy(buf.data(), data.data() + 3 + off, n);
    CipherUpdate(*cipher, buf.data(), n, buf.data(), "DeCrypt error.");
    std::memcpy(data.data() + off, buf.data(), n);
  }
  // Dropping the last three bytes leaves just the plain text: a 35-byte buffer ends as 32 bytes.
  data.resize(size);
  return true;
}

}  // namespace qpx
