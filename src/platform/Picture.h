#pragma once
// Decoded pictures and the codecs behind them. Decoders take untrusted bytes: every failure is a
// FormatError naming the source and what was wrong, and no allocation is made before the size
// has been checked against kMaxPicturePixels.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Color.h"

namespace qpx {

// Largest picture any decoder accepts (width x height); a header claiming more is refused
// before any pixel memory is taken.
inline constexpr std::uint64_t kMaxPicturePixels = 64ull * 1024 * 1024;

enum class PictureFormat { Unknown, Png, Jpeg, Bmp, Gif };

// A decoded picture: straight (not premultiplied) RGBA, 4 bytes a pixel, rows top to bottom
// without padding.
class Picture {
public:
  Picture() = default;
  // Opaque white unless `fill` says otherwise (RGBA byte order, 0 = transparent black).
  Picture(int width, int height, std::uint32_t fillRgba = 0xFFFFFFFFu);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  // Resolution stored in the file, 0 when it had none.
  double DpiX() const { return dpiX_; }
  double DpiY() const { return dpiY_; }
  void SetDpi(double x, double y) { dpiX_ = x; dpiY_ = y; }
  // True when any pixel is not fully opaque.
  bool HasAlpha() const;

  std::uint8_t* Row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_ * 4; }
  const std::uint8_t* Row(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * width_ * 4; }
  std::vector<std::uint8_t>& Pixels() { return pixels_; }
  const std::vector<std::uint8_t>& Pixels() const { return pixels_; }

  // The colour (00BBGGRR) and alpha of one pixel; coordinates must lie inside.
  Color PixelColor(int x, int y) const;
  int PixelAlpha(int x, int y) const { return Row(y)[x * 4 + 3]; }
  void SetPixel(int x, int y, Color c, int alpha = 255);

  // Makes every pixel of colour `c` fully transparent (the picture view's transparent colour).
  void MakeColorTransparent(Color c);

private:
  int width_ = 0, height_ = 0;
  double dpiX_ = 0, dpiY_ = 0;
  std::vector<std::uint8_t> pixels_;
};

// The format that the first bytes announce.
PictureFormat SniffPictureFormat(std::span<const std::uint8_t> data);
const char* PictureFormatName(PictureFormat f);

// Database pictures may start with an 8-byte header: the 16-bit values 1 and 256 and a 32-bit
// length equal to the number of bytes after the header. Returns the bytes without it.
std::span<const std::uint8_t> StripDatabaseHeader(std::span<const std::uint8_t> data);

// What the header of an encoded picture says: known format, size within kMaxPicturePixels.
struct PictureInfo {
  PictureFormat format = PictureFormat::Unknown;
  int width = 0, height = 0;
  std::uint64_t DecodedBytes() const { return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4; }
};

// Reads only the header (after stripping a database header) and refuses what DecodePicture would
// refuse for its format or size; no pixel memory is taken. Damage past the header shows on decoding.
PictureInfo ProbePicture(std::span<const std::uint8_t> data, std::string_view source = "picture");

// Decodes any known format (after stripping a database header). `source` names the data in
// error messages (a file name, "field Photo", ...).
Picture DecodePicture(std::span<const std::uint8_t> data, std::string_view source = "picture");
Picture DecodePictureFile(const std::string& path);

// The individual decoders; each refuses data of another format with a FormatError.
Picture DecodePng(std::span<const std::uint8_t> data, std::string_view source = "picture");
Picture DecodeJpeg(std::span<const std::uint8_t> data, std::string_view source = "picture");
Picture DecodeBmp(std::span<const std::uint8_t> data, std::string_view source = "picture");
Picture DecodeGif(std::span<const std::uint8_t> data, std::string_view source = "picture");

// PNG keeps the alpha channel and the resolution; level is zlib's 0..9.
std::vector<std::uint8_t> EncodePng(const Picture& picture, int compressionLevel = 6);
// JPEG is 24-bit: transparent pixels are blended onto `background`. Quality 1..100.
std::vector<std::uint8_t> EncodeJpeg(const Picture& picture, int quality = 90, Color background = clWhite);

// A copy scaled to the given size (area-averaged when shrinking); sizes below 1 are taken as 1.
Picture ScalePicture(const Picture& picture, int width, int height);

}  // namespace qpx
