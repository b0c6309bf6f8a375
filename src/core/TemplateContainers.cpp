#include "core/TemplateContainers.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/Stream.h"
#include "platform/Texts.h"

namespace qpx {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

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

[[noreturn]] void DecompressFailed(const Stream& source, const std::string& why, std::int64_t offset) {
  std::string where = const_cast<Stream&>(source).Name();
  std::string text = Tr("clDecompressError", "Stream decompress error") + " (";
  if (!where.empty()) text += where + ", ";
  text += "offset " + std::to_string(offset) + "): " + why;
  throw ETemplateDecompressError("clDecompressError", text);
}

[[noreturn]] void CryptFailed(const char* text) { throw ETemplateCryptError(text, text); }

void PutLE32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

struct Cipher {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~Cipher() { EVP_CIPHER_CTX_free(ctx); }
};

void MakeKey(const std::string& password, unsigned char key[16]) {
  std::memset(key, 0, 16);
  std::memcpy(key, password.data(), std::min<std::size_t>(16, password.size()));
}

}  // namespace

// ---- gzip -------------------------------------------------------------------------------------------

bool TqpxGZipCompressor::IsCompressed(Stream& source) { return Peek(source, 2) == "\x1F\x8B"; }

void TqpxGZipCompressor::Compress(Stream& source, Stream& dest) {
  // The header needs the Adler-32 of the whole data before the deflate stream, so read it first.
  std::string data = source.ReadToEnd();
  uLong adler = adler32(0L, Z_NULL, 0);
  uLong crc = crc32(0L, Z_NULL, 0);
  for (std::size_t off = 0; off < data.size(); off += kChunk) {
    uInt n = static_cast<uInt>(std::min(kChunk, data.size() - off));
    adler = adler32(adler, reinterpret_cast<const Bytef*>(data.data() + off), n);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data() + off), n);
  }
  std::string header = "\x1F\x8B\x08\x08";
  for (int i = 3; i >= 0; --i) header += static_cast<char>((adler >> (8 * i)) & 0xFF);
  header += std::string("\0\0", 2);  // extra flags, operating system
  header += IsQT3File ? std::string("1.qt3\0", 6) : std::string("1.qv3\0", 6);
  dest.Write(header);

  z_stream z{};
  int level = IsQT3File ? 9 : Z_DEFAULT_COMPRESSION;
  if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw Exception("Cannot start compression");
  struct End {
    z_stream& z;
    ~End() { deflateEnd(&z); }
  } end{z};
  std::vector<char> out(kChunk);
  std::size_t off = 0;
  int flush;
  do {
    std::size_t n = std::min(kChunk, data.size() - off);
    z.next_in = reinterpret_cast<Bytef*>(data.data() + off);
    z.avail_in = static_cast<uInt>(n);
    off += n;
    flush = off >= data.size() ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      int rc = deflate(&z, flush);
      if (rc == Z_STREAM_ERROR) throw Exception("Compression failed");
      dest.Write(out.data(), out.size() - z.avail_out);
    } while (z.avail_out == 0);
  } while (flush != Z_FINISH);
  std::string trailer;
  PutLE32(trailer, static_cast<std::uint32_t>(crc));
  PutLE32(trailer, static_cast<std::uint32_t>(data.size() & 0xFFFFFFFFu));
  dest.Write(trailer);
}

bool TqpxGZipCompressor::Decompress(Stream& source, Stream& dest) {
  if (!IsCompressed(source)) return false;
  const std::int64_t start = source.Position();
  // The header: magic, method, flags, the checksum field, extra flags, system.
  unsigned char h[10];
  std::size_t got = 0;
  while (got < sizeof h) {
    std::size_t r = source.Read(h + got, sizeof h - got);
    if (r == 0) DecompressFailed(source, "truncated header", start + static_cast<std::int64_t>(got));
    got += r;
  }
  if (h[2] != 8) DecompressFailed(source, "unknown compression method", start + 2);
  unsigned flags = h[3];
  if (flags & 0xE0) DecompressFailed(source, "reserved header flags set", start + 3);
  std::uint32_t expectedAdler = std::uint32_t(h[4]) << 24 | std::uint32_t(h[5]) << 16 | std::uint32_t(h[6]) << 8 | h[7];
  auto readByte = [&]() -> int {
    unsigned char c;
    return source.Read(&c, 1) == 1 ? c : -1;
  };
  if (flags & 0x04) {  // extra field
    int lo = readByte(), hi = readByte();
    if (lo < 0 || hi < 0) DecompressFailed(source, "truncated header", source.Position());
    for (int n = lo | (hi << 8); n > 0; --n)
      if (readByte() < 0) DecompressFailed(source, "truncated header", source.Position());
  }
  for (unsigned bit : {0x08u, 0x10u}) {  // file name, comment: NUL-terminated
    if (!(flags & bit)) continue;
    int c;
    while ((c = readByte()) > 0) {
    }
    if (c < 0) DecompressFailed(source, "truncated header", source.Position());
  }
  if (flags & 0x02)  // header CRC
    if (readByte() < 0 || readByte() < 0) DecompressFailed(source, "truncated header", source.Position());

  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) DecompressFailed(source, "cannot start inflating", source.Position());
  struct End {
    z_stream& z;
    ~End() { inflateEnd(&z); }
  } end{z};
  std::vector<char> in(kChunk), out(kChunk);
  uLong adler = adler32(0L, Z_NULL, 0);
  std::uint64_t total = 0;
  int rc = Z_OK;
  std::int64_t consumedStart = source.Position();
  std::uint64_t fed = 0;
  while (rc != Z_STREAM_END) {
    if (z.avail_in == 0) {
      std::size_t n = source.Read(in.data(), in.size());
      if (n == 0) DecompressFailed(source, "truncated data", consumedStart + static_cast<std::int64_t>(fed));
      z.next_in = reinterpret_cast<Bytef*>(in.data());
      z.avail_in = static_cast<uInt>(n);
      fed += n;
    }
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
      DecompressFailed(source, z.msg ? z.msg : "corrupt data",
                       consumedStart + static_cast<std::int64_t>(fed - z.avail_in));
    std::size_t produced = out.size() - z.avail_out;
    total += produced;
    if (total > MaxDecompressedSize)
      DecompressFailed(source, "the data inflates beyond " + std::to_string(MaxDecompressedSize) + " bytes",
                       consumedStart + static_cast<std::int64_t>(fed - z.avail_in));
    adler = adler32(adler, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(produced));
    dest.Write(out.data(), produced);
  }
  if (static_cast<std::uint32_t>(adler) != expectedAdler) DecompressFailed(source, "checksum mismatch", start + 4);
  // Leave the source after the deflate data and the trailer (which older writers did not always
  // fill correctly, so the header's checksum is the one that counts).
  std::int64_t after = consumedStart + static_cast<std::int64_t>(fed - z.avail_in);
  source.SetPosition(std::min(after + 8, source.Size()));
  return true;
}

// ---- AES --------------------------------------------------------------------------------------------

bool TqpxCrypt::IsEncrypted(Stream& source) { return Peek(source, 3) == "rij"; }

void TqpxCrypt::Crypt(Stream& source, Stream& dest, const std::string& password) {
  std::string data = source.ReadToEnd();
  data.append((16 - data.size() % 16) % 16, ' ');
  unsigned char key[16], iv[16] = {};
  MakeKey(password, key);
  Cipher c;
  if (!c.ctx || EVP_EncryptInit_ex(c.ctx, EVP_aes_128_cbc(), nullptr, key, iv) != 1) CryptFailed("Key error.");
  EVP_CIPHER_CTX_set_padding(c.ctx, 0);
  dest.Write("rij");
  std::vector<unsigned char> out(kChunk + 16);
  for (std::size_t off = 0; off < data.size(); off += kChunk) {
    int n = static_cast<int>(std::min(kChunk, data.size() - off));
    int len = 0;
    if (EVP_EncryptUpdate(c.ctx, out.data(), &len, reinterpret_cast<const unsigned char*>(data.data() + off), n) != 1 ||
        len != n)
      CryptFailed("EnCrypt error.");
    dest.Write(out.data(), static_cast<std::size_t>(len));
  }
}

bool TqpxCrypt::Decrypt(Stream& source, Stream& dest, const std::string& password) {
  if (!IsEncrypted(source)) return false;
  std::int64_t remaining = source.Size() - source.Position() - 3;
  if (remaining < 0 || remaining % 16 != 0) CryptFailed("Wrong message length.");
  if (static_cast<std::uint64_t>(remaining) > MaxSize) CryptFailed("Wrong message length.");
  char magic[3];
  source.ReadExact(magic, 3);
  unsigned char key[16], iv[16] = {};
  MakeKey(password, key);
  Cipher c;
  if (!c.ctx || EVP_DecryptInit_ex(c.ctx, EVP_aes_128_cbc(), nullptr, key, iv) != 1) CryptFailed("Key error.");
  EVP_CIPHER_CTX_set_padding(c.ctx, 0);
  std::vector<unsigned char> in(kChunk), out(kChunk + 16);
  while (remaining > 0) {
    std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(kChunk), remaining));
    source.ReadExact(in.data(), n);
    remaining -= static_cast<std::int64_t>(n);
    int len = 0;
    if (EVP_DecryptUpdate(c.ctx, out.data(), &len, in.data(), static_cast<int>(n)) != 1 ||
        len != static_cast<int>(n))
      CryptFailed("DeCrypt error.");
    dest.Write(out.data(), static_cast<std::size_t>(len));
  }
  return true;
}

}  // namespace qpx
