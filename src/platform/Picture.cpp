/*
 * Holds RGBA pictures as four bytes per pixel, row after row, and routes encoded data to a
 * decoder. DecodePicture and ProbePicture share one path: reject empty input, drop an optional
 * 8-byte prefix, sniff the format from its leading bytes and call that format's codec,
 * ProbePicture handing the codec a PictureInfo to fill. DecodePictureFile reads a bounded regular
 * file first; the codec namespace supplies the size check and error text the decoders share.
 */
#include "platform/Picture.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/PictureCodecs.h"
#include "platform/Texts.h"

namespace qpx {

Picture::Picture(int width, int height, std::uint32_t fillRgba) {
  // The product is taken in 64 bits so two large sides cannot wrap around and pass the limit.
  if (width < 0 || height < 0 ||
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPicturePixels)
    throw FormatError("picture size " + std::to_string(width) + " x " + std::to_string(height) +
                      " is out of range");
  width_ = width;
  height_ = height;
  pixels_.resize(static_cast<std::size_t>(width) * height * 4);
  // fillRgba keeps red in its top byte and alpha in its lowest, matching the byte order of each
  // pixel.
  std::uint8_t fill[4] = {static_cast<std::uint8_t>(fillRgba >> 24), static_cast<std::uint8_t>(fillRgba >> 16),
                          static_cast<std::uint8_t>(fillRgba >> 8), static_cast<std::uint8_t>(fillRgba)};
  for (std::size_t i = 0; i < pixels_.size(); i += 4) std::memcpy(&pixels_[i], fill, 4);
}

bool Picture::HasAlpha() const {
  // Starts at index 3 to visit only alpha bytes; any value below 255 counts, and an empty picture
  // has none.
  for (std::size_t i = 3; i < pixels_.size(); i += 4)
    if (pixels_[i] != 255) return true;
  return false;
}

Color Picture::PixelColor(int x, int y) const {
  // x and y must lie inside the picture; alpha is ignored.
  const std::uint8_t* p = Row(y) + x * 4;
  return RGBColor(p[0], p[1], p[2]);
}

void Picture::SetPixel(int x, int y, Color c, int alpha) {
  std::uint8_t* p = Row(y) + x * 4;
  p[0] = static_cast<std::uint8_t>(ColorRed(c));
  p[1] = static_cast<std::uint8_t>(ColorGreen(c));
  p[2] = static_cast<std::uint8_t>(ColorBlue(c));
  // Alpha is clamped, so 300 stores 255 and -5 stores 0.
  p[3] = static_cast<std::uint8_t>(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha);
}

void Picture::MakeColorTransparent(Color c) {
  RGB8 t = ToRGB(c);
  // Only exact RGB matches become transparent; their colour bytes are kept.
  for (std::size_t i = 0; i < pixels_.size(); i += 4)
    if (pixels_[i] == t.r && pixels_[i + 1] == t.g && pixels_[i + 2] == t.b) pixels_[i + 3] = 0;
}

PictureFormat SniffPictureFormat(std::span<const std::uint8_t> d) {
  static const std::uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (d.size() >= 8 && std::memcmp(d.data(), png, 8) == 0) return PictureFormat::Png;
  if (d.size() >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return PictureFormat::Jpeg;
  if (d.size() >= 6 && (std::memcmp(d.data(), "GIF87a", 6) == 0 || std::memcmp(d.data(), "GIF89a", 6) == 0))
    return PictureFormat::Gif;
  // A two-byte test, so any data starting with BM is sent to the BMP decoder.
  if (d.size() >= 2 && d[0] == 'B' && d[1] == 'M') return PictureFormat::Bmp;
  return PictureFormat::Unknown;
}

const char* PictureFormatName(PictureFormat f) {
  switch (f) {
    case PictureFormat::Png: return "PNG";
    case PictureFormat::Jpeg: return "JPEG";
    case PictureFormat::Bmp: return "BMP";
    case PictureFormat::Gif: return "GIF";
    case PictureFormat::Unknown: break;
  }
  return "unknown";
}

std::span<const std::uint8_t> StripDatabaseHeader(std::span<const std::uint8_t> d) {
  if (d.size() < 8) return d;
  // The prefix is two 16-bit and one 32-bit little-endian field; it is dropped only when they hold
  // these exact values and the length equals the bytes after it, so other data passes through
  // unchanged.
  std::uint32_t first = d[0] | (d[1] << 8), second = d[2] | (d[3] << 8);
  std::uint32_t length = static_cast<std::uint32_t>(d[4]) | (static_cast<std::uint32_t>(d[5]) << 8) |
                         (static_cast<std::uint32_t>(d[6]) << 16) | (static_cast<std::uint32_t>(d[7]) << 24);
  if (first == 1 && second == 256 && length == d.size() - 8) return d.subspan(8);
  return d;
}

Picture DecodePicture(std::span<const std::uint8_t> data, std::string_view source) {
  if (data.empty()) throw FormatError(std::string(source) + ": " + Tr("qpxPictureEmpty", "the picture data is empty"));
  // Stripped before sniffing so the picture's own leading bytes are seen.
  data = StripDatabaseHeader(data);
  switch (SniffPictureFormat(data)) {
    case PictureFormat::Png: return DecodePng(data, source);
    case PictureFormat::Jpeg: return DecodeJpeg(data, source);
    case PictureFormat::Bmp: return DecodeBmp(data, source);
    case PictureFormat::Gif: return DecodeGif(data, source);
    case PictureFormat::Unknown: break;
  }
  throw FormatError(std::string(source) + ": " + Tr("qpxPictureUnknown", "unknown picture format"));
}

PictureInfo ProbePicture(std::span<const std::uint8_t> data, std::string_view source) {
  if (data.empty()) throw FormatError(std::string(source) + ": " + Tr("qpxPictureEmpty", "the picture data is empty"));
  data = StripDatabaseHeader(data);
  PictureInfo info;
  switch (SniffPictureFormat(data)) {
    // The codec fills info; whatever it returns is discarded.
    case PictureFormat::Png: codec::DecodePng(data, source, &info); return info;
    case PictureFormat::Jpeg: codec::DecodeJpeg(data, source, &info); return info;
    case PictureFormat::Bmp: codec::DecodeBmp(data, source, &info); return info;
    case PictureFormat::Gif: codec::DecodeGif(data, source, &info); return info;
    case PictureFormat::Unknown: break;
  }
  throw FormatError(std::string(source) + ": " + Tr("qpxPictureUnknown", "unknown picture format"));
}

Picture DecodePictureFile(const std::string& path) {
  // Encoded data beyond this cannot decode within the pixel limit at any sane compression.
  constexpr std::uintmax_t kMaxFile = 1ull << 30;
  std::string bytes;
  try {
    bytes = ReadFileText(path, kMaxFile);  // a regular file only: a FIFO or device would block
  } catch (const FormatError&) {
    throw FormatError(path + ": " + Tr("qpxPictureTooLarge", "the picture file is too large"));
  }
  return DecodePicture(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                       path);
}

namespace codec {

void CheckPictureSize(std::uint64_t width, std::uint64_t height, std::string_view source) {
  if (width == 0 || height == 0)
    throw FormatError(std::string(source) + ": " + Tr("qpxPictureNoPixels", "the picture has no pixels"));
  // Each side fits in 31 bits, which also keeps the 64-bit product from overflowing before it is
  // compared with the pixel limit.
  if (width > 0x7FFFFFFF || height > 0x7FFFFFFF || width * height > kMaxPicturePixels)
    throw FormatError(std::string(source) + ": picture size " + std::to_string(width) + " x " +
                      std::to_string(height) + " " + Tr("qpxPictureTooBig", "exceeds the limit of 64 megapixels"));
}

[[noreturn]] void Fail(std::string_view source, std::string_view format, std::string_view what) {
  // Messages read source: corrupt or truncated picture (format: what), with the middle text looked
  // up through Tr.
  throw FormatError(std::string(source) + ": " + Tr("qpxPictureCorrupt", "corrupt or truncated picture") + " (" +
                    std::string(format) + ": " + std::string(what) + ")");
}

}  // namespace codec

}  // namespace qpx
