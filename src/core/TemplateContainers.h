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

class MemoryCharge;
class Stream;

// A gzip layer that cannot be undone: the text starts with "Stream decompress error".
class ETemplateDecompressError : public Exception {
public:
  using Exception::Exception;
};

// The member inflates beyond a cap: the text says which.
class ETemplateDecompressLimitError : public ETemplateDecompressError {
public:
  using ETemplateDecompressError::ETemplateDecompressError;
};

// An encryption failure: "Key error.", "EnCrypt error.", "DeCrypt error.", "Wrong message length.".
class ETemplateCryptError : public Exception {
public:
  using Exception::Exception;
};

// An encrypted block whose plain text stops before the end of the document: the file was cut short.
class ETemplateTruncatedError : public ETemplateCryptError {
public:
  using ETemplateCryptError::ETemplateCryptError;
};

class TqpxGZipCompressor {
public:
  // Templates: name "1.qt3", level 9. Prepared reports: "1.qv3", zlib's default level.
  bool IsQT3File = true;
  // Decompressed data beyond this size is refused (a few kilobytes can inflate to gigabytes); so is
  // data past `RatioFloor` bytes that is more than `MaxRatio` times the compressed bytes read so far
  // (templates compress ten to fifty times; a bomb a thousand). 0 turns the ratio check off.
  std::uint64_t MaxDecompressedSize = std::uint64_t{256} << 20;
  std::uint32_t MaxRatio = 200;
  std::uint64_t RatioFloor = std::uint64_t{16} << 20;
  // When set, holds the decompressed bytes against the memory budget as they are produced.
  MemoryCharge* Charge = nullptr;

  // True when the next two bytes are 1F 8B; the position does not change.
  static bool IsCompressed(Stream& source);
  // Writes everything from the source's position to its end as one gzip member.
  void Compress(Stream& source, Stream& dest);
  // Undoes a gzip member starting at the source's position into dest, streaming. Returns false
  // (nothing read) when the data is not compressed; throws ETemplateDecompressError for a damaged
  // member or one beyond the caps (MemoryLimitError when the budget is the limit hit).
  bool Decompress(Stream& source, Stream& dest);
};

class TqpxCrypt {
public:
  // True when the next three bytes are "rij"; the position does not change.
  static bool IsEncrypted(Stream& source);
  // Writes "rij" and the data from the source's position, padded with blanks to a multiple of 16
  // bytes and encrypted with AES-128-CBC (zero IV) under the first 16 bytes of the UTF-8 password.
  void Crypt(Stream& source, Stream& dest, const std::string& password);
  // Undoes that into dest, streaming; false (nothing read) when the data does not start with "rij".
  // A wrong password gives garbage, which the XML reader then refuses.
  bool Decrypt(Stream& source, Stream& dest, const std::string& password);
  // The same on a buffer that holds the block ("rij" first), replacing it by the plain text without
  // a second copy.
  bool DecryptInPlace(std::string& data, const std::string& password);
  // Encrypted blocks longer than this are refused before anything is allocated.
  std::uint64_t MaxSize = std::uint64_t{1} << 30;
};

}  // namespace qpx
