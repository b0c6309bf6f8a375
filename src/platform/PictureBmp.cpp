// Windows bitmaps: our own reader for the core and info headers (up to version 5), 1/4/8-bit
// palettes, 16/24/32-bit colours, bit-field masks and RLE4/RLE8. Every read is bounds-checked.
#include <cstring>

#include "platform/Error.h"
#include "platform/Picture.h"
#include "platform/PictureCodecs.h"

namespace qpx {

namespace {

// Little-endian reads over the whole file. Every accessor except At and Size checks bounds through
// Need, so header fields can be read without checking the file size first; a short file becomes a
// FormatError naming the offset.
class Reader {
public:
  Reader(std::span<const std::uint8_t> d, std::string_view source) : d_(d), source_(source) {}
  // The comparison is written as n <= size - pos, after pos <= size has been checked, so that pos
  // + n cannot overflow. For example, with size 10, pos 8 and n 4, the test 4 <= 2 fails.
  bool Has(std::size_t pos, std::size_t n) const { return pos <= d_.size() && n <= d_.size() - pos; }
  std::uint32_t U16(std::size_t pos) const {
    Need(pos, 2);
    // The first byte is the low half, so the bytes 0x34 0x12 read as 0x1234.
    return d_[pos] | (d_[pos + 1] << 8);
  }
  std::uint32_t U32(std::size_t pos) const {
    Need(pos, 4);
    // Each byte is widened to 32 bits before it is shifted, so that the top byte shifted by 24
    // cannot overflow a signed int.
    return static_cast<std::uint32_t>(d_[pos]) | (static_cast<std::uint32_t>(d_[pos + 1]) << 8) |
           (static_cast<std::uint32_t>(d_[pos + 2]) << 16) | (static_cast<std::uint32_t>(d_[pos + 3]) << 24);
  }
  // Reinterprets the same bits as signed, so FF FF FF FF reads as -1. Width, height and resolution
  // are read this way.
  std::int32_t I32(std::size_t pos) const { return static_cast<std::int32_t>(U32(pos)); }
  std::uint8_t Byte(std::size_t pos) const {
    Need(pos, 1);
    return d_[pos];
  }
  // Unchecked: the caller must already have proved the range with Has, as the row loop does after
  // the truncation check.
  const std::uint8_t* At(std::size_t pos) const { return d_.data() + pos; }
  std::size_t Size() const { return d_.size(); }
  void Need(std::size_t pos, std::size_t n) const {
    if (!Has(pos, n)) codec::Fail(source_, "BMP", "unexpected end of data at offset " + std::to_string(pos));
  }

private:
  std::span<const std::uint8_t> d_;
  std::string_view source_;
};

// Turns a bit-field mask into a shift and a width so that Get can scale the field to 0..255. For
// example, the mask 0x03E0 gives shift 5 and bits 5.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0, bits = 0;
  explicit Channel(std::uint32_t m = 0) : mask(m) {
    // A zero mask must return here, because the first loop would never find a set bit. Get then
    // reports the absent value.
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    while (shift + bits < 32 && ((m >> (shift + bits)) & 1)) ++bits;
  }
  int Get(std::uint32_t v, int absent) const {
    if (!mask) return absent;
    std::uint32_t x = (v & mask) >> shift;
    std::uint64_t max = (bits >= 32) ? 0xFFFFFFFFull : ((1ull << bits) - 1);
    // Scales the field to 0..255. A 5-bit value of 31 gives 31*255/31 = 255, and 16 gives
    // 16*255/31 = 131.
    return static_cast<int>(x * 255ull / max);
  }
};

// Already reordered to r, g, b from the file's blue-green-red order.
struct PaletteEntry {
  std::uint8_t r = 0, g = 0, b = 0;
};

// Writes one RGBA pixel. x and y must lie inside the picture, because nothing is checked here.
void Put(Picture& p, int x, int y, int r, int g, int b, int a) {
  std::uint8_t* o = p.Row(y) + x * 4;
  o[0] = static_cast<std::uint8_t>(r);
  o[1] = static_cast<std::uint8_t>(g);
  o[2] = static_cast<std::uint8_t>(b);
  o[3] = static_cast<std::uint8_t>(a);
}

}  // namespace

// With no probe, the codec function decodes the whole picture.
Picture DecodeBmp(std::span<const std::uint8_t> data, std::string_view source) {
  return codec::DecodeBmp(data, source, nullptr);
}

Picture codec::DecodeBmp(std::span<const std::uint8_t> data, std::string_view source, PictureInfo* probe) {
  Reader in(data, source);
  // 18 bytes cover the 14-byte file header plus the 4-byte header size read at offset 14.
  if (data.size() < 18 || data[0] != 'B' || data[1] != 'M') codec::Fail(source, "BMP", "no bitmap signature");
  // Pixel data starts at offBits; headerSize selects the header layout below.
  const std::uint32_t offBits = in.U32(10);
  const std::uint32_t headerSize = in.U32(14);
  constexpr std::size_t kHeader = 14;

  std::int64_t width = 0, height = 0;
  unsigned bpp = 0, compression = 0, colorsUsed = 0;
  std::size_t paletteEntrySize = 4;
  std::uint32_t masks[4] = {0, 0, 0, 0};
  bool haveMasks = false;
  double dpiX = 0, dpiY = 0;
  // Where the palette or the extra masks begin; it moves on when masks follow a 40-byte header.
  std::size_t afterHeader = kHeader + headerSize;

  // A 12-byte core header holds a 16-bit width, a signed 16-bit height and 3-byte palette entries.
  if (headerSize == 12) {
    width = in.U16(18);
    height = static_cast<std::int16_t>(in.U16(20));
    bpp = in.U16(24);
    paletteEntrySize = 3;
  } else if (headerSize >= 16 && headerSize <= 256) {
    // Refuses a header that claims more bytes than the file holds.
    in.Need(kHeader, headerSize);
    width = in.I32(18);
    height = in.I32(22);
    bpp = in.U16(28);
    if (headerSize >= 40) {
      compression = in.U32(30);
      std::int32_t ppmX = in.I32(38), ppmY = in.I32(42);
      // Converts pixels per metre to dots per inch: 3780 * 0.0254 gives 96.012.
      if (ppmX > 0 && ppmY > 0) dpiX = ppmX * 0.0254, dpiY = ppmY * 0.0254;
      colorsUsed = in.U32(46);
    }
    // Headers of 52 bytes and up carry the red, green and blue masks at 54..62; from 56 bytes they
    // also carry alpha at 66.
    if (headerSize >= 52) {
      masks[0] = in.U32(54), masks[1] = in.U32(58), masks[2] = in.U32(62);
      haveMasks = true;
    }
    if (headerSize >= 56) masks[3] = in.U32(66);
    // A plain 40-byte header keeps its masks right after itself: three for compression 3 and four
    // for 6.
    if (headerSize == 40 && (compression == 3 || compression == 6)) {
      int n = compression == 6 ? 4 : 3;
      for (int i = 0; i < n; ++i) masks[i] = in.U32(afterHeader + 4 * i);
      afterHeader += 4 * n;
      haveMasks = true;
    }
  } else {
    codec::Fail(source, "BMP", "unknown header size " + std::to_string(headerSize));
  }

  // A negative height means the rows are stored top to bottom. The value is 64-bit, so negating
  // the smallest int32 is fine.
  const bool topDown = height < 0;
  if (topDown) height = -height;
  if (width <= 0 || height <= 0) codec::Fail(source, "BMP", "invalid size");
  // Bounds the size before width and height are cast to int and pixel memory is allocated.
  codec::CheckPictureSize(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), source);
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    codec::Fail(source, "BMP", "unsupported bit depth " + std::to_string(bpp));
  const bool rle8 = compression == 1, rle4 = compression == 2;
  const bool bitfields = compression == 3 || compression == 6;
  // Accepted compressions are 0 (none), 1 (RLE8), 2 (RLE4), and 3 or 6 (bit fields).
  if (compression > 3 && compression != 6) codec::Fail(source, "BMP", "unsupported compression " + std::to_string(compression));
  if ((rle8 && bpp != 8) || (rle4 && bpp != 4) || (bitfields && bpp != 16 && bpp != 32))
    codec::Fail(source, "BMP", "compression does not match the bit depth");
  // Pixel data must start after the header and masks, and inside the file.
  if (offBits < afterHeader || offBits >= data.size()) codec::Fail(source, "BMP", "invalid pixel data offset");
  // Probe mode stops here, before any palette or pixel memory is taken.
  if (probe) {
    *probe = PictureInfo{PictureFormat::Bmp, static_cast<int>(width), static_cast<int>(height)};
    return Picture();
  }

  // Palette (missing entries stay black).
  std::vector<PaletteEntry> palette;
  if (bpp <= 8) {
    // A zero count means a full 2^bpp palette, so 4 bits gives 16 entries; larger counts are
    // capped at 256.
    std::size_t count = colorsUsed ? std::min<std::size_t>(colorsUsed, 256) : (1u << bpp);
    palette.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      std::size_t pos = afterHeader + i * paletteEntrySize;
      // Stops at the first entry that would reach into the pixel data or past the end of the file.
      if (pos + 3 > offBits || !in.Has(pos, 3)) break;
      palette[i] = PaletteEntry{in.Byte(pos + 2), in.Byte(pos + 1), in.Byte(pos)};
    }
  }
  // An index beyond the palette becomes opaque black.
  auto paletteColor = [&](Picture& p, int x, int y, unsigned index) {
    if (index < palette.size()) Put(p, x, y, palette[index].r, palette[index].g, palette[index].b, 255);
    else Put(p, x, y, 0, 0, 0, 255);
  };

  const int w = static_cast<int>(width), h = static_cast<int>(height);
  // Fill 0 is transparent black, so pixels that an RLE stream skips stay transparent.
  Picture picture(w, h, 0);
  picture.SetDpi(dpiX, dpiY);
  // Bottom-up files store the bottom row first: with h 10, file row 0 becomes y 9.
  auto rowOf = [&](std::int64_t fileRow) { return topDown ? static_cast<int>(fileRow) : h - 1 - static_cast<int>(fileRow); };

  if (rle8 || rle4) {
    std::size_t pos = offBits;
    std::int64_t x = 0, row = 0;
    // Out-of-range pixels are dropped but still advance x, so a bad run cannot write outside the
    // picture.
    auto plot = [&](unsigned index) {
      if (x < w && row < h) paletteColor(picture, static_cast<int>(x), rowOf(row), index);
      ++x;
    };
    for (;;) {
      // The loop ends when every row is done, at end-of-bitmap, or through Need failing when the
      // data runs out.
      if (row >= h) break;
      in.Need(pos, 2);
      unsigned count = in.Byte(pos), value = in.Byte(pos + 1);
      pos += 2;
      if (count > 0) {
        // An RLE4 run alternates the high and low nibble: count 5 with value 0x12 gives 1,2,1,2,1.
        for (unsigned i = 0; i < count; ++i) plot(rle8 ? value : (i % 2 == 0 ? value >> 4 : value & 15));
        continue;
      }
      if (value == 0) {  // end of line
        x = 0, ++row;
      } else if (value == 1) {  // end of bitmap
        break;
      } else if (value == 2) {  // delta
        in.Need(pos, 2);
        // A delta moves right and onward in file row order; plot discards anything that lands
        // outside.
        x += in.Byte(pos), row += in.Byte(pos + 1);
        pos += 2;
      } else {  // absolute run of `value` pixels, padded to 16 bits
        // RLE4 packs two indices per byte, so value 5 needs 3 bytes, padded to 4.
        std::size_t bytes = rle8 ? value : (value + 1) / 2;
        in.Need(pos, bytes);
        for (unsigned i = 0; i < value; ++i) {
          unsigned b = in.Byte(pos + (rle8 ? i : i / 2));
          plot(rle8 ? b : (i % 2 == 0 ? b >> 4 : b & 15));
        }
        pos += bytes + (bytes & 1);
      }
    }
    return picture;
  }

  // Rows are padded to 4 bytes. Width 3 at 24 bits is 9 bytes, so the stride is 12.
  const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bpp + 31) / 32) * 4;
  // The last row needs only its unpadded bytes. This check is what makes the unchecked At reads
  // below stay inside the file.
  if (!in.Has(offBits, static_cast<std::size_t>(stride * static_cast<std::uint64_t>(height - 1) + (width * bpp + 7) / 8)))
    codec::Fail(source, "BMP", "pixel data is truncated");

  // Without bit-field compression, any masks read from the header are replaced by the defaults:
  // 5-5-5 for 16 bits and 8-8-8 for 32 bits, with no alpha.
  if (!haveMasks || !bitfields) {
    if (bpp == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F, masks[3] = 0;
    if (bpp == 32 && !bitfields) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF, masks[3] = 0;
  }
  const Channel cr(masks[0]), cg(masks[1]), cb(masks[2]), ca(masks[3]);
  bool anyAlpha = false;  // 32-bit files without an alpha mask often carry alpha in the spare byte anyway

  for (int fileRow = 0; fileRow < h; ++fileRow) {
    const std::uint8_t* src = in.At(offBits + static_cast<std::size_t>(stride) * fileRow);
    const int y = rowOf(fileRow);
    for (int x = 0; x < w; ++x) {
      switch (bpp) {
        // In 1-bit data the most significant bit is the leftmost pixel.
        case 1: paletteColor(picture, x, y, (src[x >> 3] >> (7 - (x & 7))) & 1); break;
        // In 4-bit data the high nibble is the left pixel.
        case 4: paletteColor(picture, x, y, (x & 1) ? src[x >> 1] & 15 : src[x >> 1] >> 4); break;
        case 8: paletteColor(picture, x, y, src[x]); break;
        // 24-bit pixels are stored blue, green, red.
        case 24: Put(picture, x, y, src[x * 3 + 2], src[x * 3 + 1], src[x * 3], 255); break;
        case 16: {
          std::uint32_t v = src[x * 2] | (src[x * 2 + 1] << 8);
          Put(picture, x, y, cr.Get(v, 0), cg.Get(v, 0), cb.Get(v, 0), ca.Get(v, 255));
          break;
        }
        case 32: {
          std::uint32_t v = static_cast<std::uint32_t>(src[x * 4]) | (static_cast<std::uint32_t>(src[x * 4 + 1]) << 8) |
                            (static_cast<std::uint32_t>(src[x * 4 + 2]) << 16) |
                            (static_cast<std::uint32_t>(src[x * 4 + 3]) << 24);
          int a = ca.Get(v, 255);
          // With no alpha mask, the spare top byte is taken as alpha.
          if (!masks[3]) {
            a = src[x * 4 + 3];
            anyAlpha = anyAlpha || a != 0;
          }
          Put(picture, x, y, cr.Get(v, 0), cg.Get(v, 0), cb.Get(v, 0), a);
          break;
        }
      }
    }
  }
  // If every spare byte was 0, the file is treated as having no alpha and all pixels are made
  // opaque, so it does not decode as fully transparent.
  if (bpp == 32 && !masks[3] && !anyAlpha)
    for (std::size_t i = 3; i < picture.Pixels().size(); i += 4) picture.Pixels()[i] = 255;
  return picture;
}

}  // namespace qpx
