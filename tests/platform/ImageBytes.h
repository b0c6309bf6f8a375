#pragma once
// Builders of small BMP and GIF files, byte by byte, for the decoder tests and the fuzz seeds.
#include <cstdint>
#include <string>
#include <vector>

namespace qpxtest {

using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A bitmap with a 40-byte info header. `pixelRows` are the rows as stored (bottom row first
// unless height is negative), already padded to 4 bytes.
inline Bytes MakeBmp(std::int32_t width, std::int32_t height, unsigned bpp, unsigned compression,
                     const Bytes& palette, const Bytes& pixelRows, std::int32_t ppm = 3780) {
  Bytes b{'B', 'M'};
  std::uint32_t off = 14 + 40 + static_cast<std::uint32_t>(palette.size());
  Put32(b, off + static_cast<std::uint32_t>(pixelRows.size()));
  Put32(b, 0);
  Put32(b, off);
  Put32(b, 40);
  Put32(b, static_cast<std::uint32_t>(width));
  Put32(b, static_cast<std::uint32_t>(height));
  Put16(b, 1);
  Put16(b, bpp);
  Put32(b, compression);
  Put32(b, static_cast<std::uint32_t>(pixelRows.size()));
  Put32(b, static_cast<std::uint32_t>(ppm));
  Put32(b, static_cast<std::uint32_t>(ppm));
  Put32(b, static_cast<std::uint32_t>(palette.size() / 4));
  Put32(b, 0);
  b.insert(b.end(), palette.begin(), palette.end());
  b.insert(b.end(), pixelRows.begin(), pixelRows.end());
  return b;
}

// A GIF89a of up to 4 colours (RGB triplets) with the given colour indexes, optionally with a
// transparent index. The LZW data sends a clear code before every pixel, which keeps the code
// width at 3 bits: valid, if not small.
inline Bytes MakeGif(int width, int height, const std::vector<std::uint8_t>& rgb4, const std::vector<int>& indexes,
                     int transparent = -1) {
  Bytes b{'G', 'I', 'F', '8', '9', 'a'};
  Put16(b, static_cast<unsigned>(width));
  Put16(b, static_cast<unsigned>(height));
  b.push_back(0x80 | 0x01);  // global table of 4 entries
  b.push_back(0);
  b.push_back(0);
  for (int i = 0; i < 12; ++i) b.push_back(i < static_cast<int>(rgb4.size()) ? rgb4[i] : 0);
  if (transparent >= 0) {
    Bytes gce{0x21, 0xF9, 4, 1, 0, 0, static_cast<std::uint8_t>(transparent), 0};
    b.insert(b.end(), gce.begin(), gce.end());
  }
  b.push_back(0x2C);
  Put16(b, 0);
  Put16(b, 0);
  Put16(b, static_cast<unsigned>(width));
  Put16(b, static_cast<unsigned>(height));
  b.push_back(0);
  b.push_back(2);  // minimum code size
  Bytes data;
  std::uint32_t acc = 0;
  int bits = 0;
  auto code = [&](unsigned c) {
    acc |= c << bits;
    bits += 3;
    while (bits >= 8) {
      data.push_back(static_cast<std::uint8_t>(acc & 0xFF));
      acc >>= 8;
      bits -= 8;
    }
  };
  for (int i : indexes) {
    code(4);
    code(static_cast<unsigned>(i));
  }
  code(5);
  if (bits > 0) data.push_back(static_cast<std::uint8_t>(acc & 0xFF));
  for (std::size_t i = 0; i < data.size(); i += 255) {
    std::size_t n = std::min<std::size_t>(255, data.size() - i);
    b.push_back(static_cast<std::uint8_t>(n));
    b.insert(b.end(), data.begin() + static_cast<long>(i), data.begin() + static_cast<long>(i + n));
  }
  b.push_back(0);
  b.push_back(0x3B);
  return b;
}

}  // namespace qpxtest
