#pragma once
// The optional outer layers of template and prepared-report files: a gzip member and an AES-128-CBC
// block starting with "rij". When both are used the encrypted block is inside the gzip member;
// loading undoes them in that order (decompress, then decrypt, then read the XML).
//
// The gzip member is standard (RFC 1952: `gzip -t` accepts it, with the CRC-32 and size of the data
// in its trailer). Its header carries the file-name flag with the name "1.qt3" (templates) or
// "1.qv3" (prepared reports), and in place of a modification time the Adler-32 checksum of the
// data, most significant byte first; readers check that checksum.
#include <cstdint>
#include <string>

#include "platform/Error.h"

namespace qpx {

class Stream;

// A gzip layer that cannot be undone: the text starts with "Stream decompress error".
class ETemplateDecompressError : public Exception {
public:
  using Exception::Exception;
};

// An encryption failure: "Key error.", "EnCrypt error.", "DeCrypt error.", "Wrong message length.".
class ETemplateCryptError : public Exception {
public:
  using Exception::Exception;
};

class TqpxGZipCompressor {
public:
  // Templates: name "1.qt3", level 9. Prepared reports: "1.qv3", zlib's default level.
  bool IsQT3File = true;
  // Decompressed data beyond this size is refused (a few kilobytes can inflate to gigabytes).
  std::uint64_t MaxDecompressedSize = std::uint64_t{1} << 30;

  // True when the next two bytes are 1F 8B; the position does not change.
  static bool IsCompressed(Stream& source);
  // Writes everything from the source's position to its end as one gzip member.
  void Compress(Stream& source, Stream& dest);
  // Undoes a gzip member starting at the source's position into dest. Returns false (nothing read)
  // when the data is not compressed; throws ETemplateDecompressError for a damaged member.
  bool Decompress(Stream& source, Stream& dest);
};

class TqpxCrypt {
public:
  // True when the next three bytes are "rij"; the position does not change.
  static bool IsEncrypted(Stream& source);
  // Writes "rij" and the data from the source's position, padded with blanks to a multiple of 16
  // bytes and encrypted with AES-128-CBC (zero IV) under the first 16 bytes of the UTF-8 password.
  void Crypt(Stream& source, Stream& dest, const std::string& password);
  // Undoes that into dest; false (nothing read) when the data does not start with "rij". A wrong
  // password gives garbage, which the XML reader then refuses.
  bool Decrypt(Stream& source, Stream& dest, const std::string& password);
  // Encrypted blocks longer than this are refused before anything is allocated.
  std::uint64_t MaxSize = std::uint64_t{1} << 30;
};

}  // namespace qpx
