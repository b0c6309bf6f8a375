#pragma once
// The body of the compression and cipher fuzz target, shared with the test that replays its seeds.
// The first byte picks the layer, the rest is its input. Returns false when a property that must
// hold for any input is broken; bad input must end in CompressionError or CryptoError, within caps.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Compression.h"
#include "platform/Crypto.h"
#include "platform/Gzip.h"
#include "platform/MemoryBudget.h"

namespace qpxfuzz {

inline bool Containers(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return true;
  const int mode = data[0] % 5;
  std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
  qpx::InflateLimits limits;
  limits.maxOutput = 4u << 20;
  limits.maxRatio = 200;
  limits.ratioFloor = 1u << 20;
  const std::string key(16, 'k'), iv(16, 'i');
  try {
    switch (mode) {
      case 0:
      case 1:
      case 2: {
        // Inflate in one piece and in small pieces: the same output, or the same refusal.
        const qpx::ZFormat format = mode == 0 ? qpx::ZFormat::Raw : mode == 1 ? qpx::ZFormat::Zlib : qpx::ZFormat::Gzip;
        std::string whole;
        bool wholeOk = true;
        try {
          whole = qpx::Inflate(in, format, limits);
        } catch (const qpx::CompressionError&) {
          wholeOk = false;
        }
        std::string pieces;
        bool piecesOk = true;
        try {
          qpx::Inflater inf(format, limits, [&](const char* p, std::size_t n) { pieces.append(p, n); });
          std::size_t used = 0;
          for (std::size_t off = 0; off < in.size() && !inf.Finished(); off += 3)
            used += inf.Write(in.data() + off, std::min<std::size_t>(3, in.size() - off));
          piecesOk = inf.Finished() && used == in.size();
        } catch (const qpx::CompressionError&) {
          piecesOk = false;
        }
        if (wholeOk != piecesOk) return false;
        if (!wholeOk) return true;
        if (pieces != whole || whole.size() > limits.maxOutput) return false;
        return qpx::Inflate(qpx::Deflate(whole, format, 1), format) == whole;
      }
      case 3: {
        // A gzip member: what it holds, written again with the same header, reads back the same.
        qpx::GzipHeader header;
        std::string out = qpx::GzipDecompress(in, limits, &header);
        qpx::GzipHeader again;
        if (qpx::GzipDecompress(qpx::GzipCompress(out, header), limits, &again) != out) return false;
        return again.name == header.name && again.mtime == header.mtime && again.comment == header.comment;
      }
      case 4: {
        // Any ciphertext: padding refused, or plain text that encrypts back to the same bytes.
        std::string plain = qpx::AesCbcDecrypt(key, iv, in, qpx::AesPadding::Pkcs7);
        return qpx::AesCbcEncrypt(key, iv, plain, qpx::AesPadding::Pkcs7) == in;
      }
    }
  } catch (const qpx::CompressionError&) {
    return true;
  } catch (const qpx::CryptoError&) {
    return true;
  }
  return true;
}

}  // namespace qpxfuzz
