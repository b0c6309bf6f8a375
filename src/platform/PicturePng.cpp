// PNG through libpng. libpng reports errors by longjmp, so everything that must survive an error
// (the pixel buffer, row pointers, the message) lives in a state object outside the function
// that calls setjmp, and that function holds no object with a destructor.
#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstring>

#include "platform/Error.h"
#include "platform/Picture.h"
#include "platform/PictureCodecs.h"

namespace qpx {

namespace {

// The callbacks reach this through libpng's error and I/O pointers. data, size and pos feed
// decoding, out collects the encoded bytes, and rows holds one pointer per picture row in either
// direction.
struct PngState {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0, pos = 0;
  char message[256] = {};
  bool tooBig = false;
  bool probeOnly = false;
  png_uint_32 width = 0, height = 0;
  Picture picture;
  std::vector<png_bytep> rows;
  std::vector<std::uint8_t>* out = nullptr;
};

// Copies the message into the fixed buffer, truncated to 255 bytes, with a null message becoming
// "error". It then longjmps back to the setjmp in ReadPng or WritePng, so it never returns.
void OnError(png_structp png, png_const_charp msg) {
  auto* st = static_cast<PngState*>(png_get_error_ptr(png));
  std::snprintf(st->message, sizeof st->message, "%s", msg ? msg : "error");
  png_longjmp(png, 1);
}

// Warnings are dropped, so only errors stop a decode or an encode.
void OnWarning(png_structp, png_const_charp) {}

void OnRead(png_structp png, png_bytep out, png_size_t length) {
  auto* st = static_cast<PngState*>(png_get_io_ptr(png));
  // A read past the end of the buffer raises a libpng error, so a truncated file fails instead of
  // reading beyond data. size - pos cannot wrap, because pos only grows by lengths that passed
  // this check.
  if (length > st->size - st->pos) png_error(png, "unexpected end of data");
  std::memcpy(out, st->data + st->pos, length);
  st->pos += length;
}

// Any exception from the insert is caught and raised again as a libpng error, so the failure
// leaves through the same longjmp path as every other error.
void OnWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* st = static_cast<PngState*>(png_get_io_ptr(png));
  bool failed = false;
  try {
    st->out->insert(st->out->end(), data, data + length);
  } catch (...) {
    failed = true;
  }
  if (failed) png_error(png, "out of memory");
}

void OnFlush(png_structp) {}

// Returns false after a libpng error; st.message says why.
bool ReadPng(png_structp png, png_infop info, PngState& st) {
  // setjmp returns nonzero when OnError longjmps back here, so every libpng error in the steps
  // below ends as a false return.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &st, OnRead);
  // libpng's own dimension limits are raised to the maximum. Size is judged instead by the
  // kMaxPicturePixels check below, which sets tooBig for DecodePng to report.
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
  // Caps any single chunk allocation at 64 MiB.
  png_set_chunk_malloc_max(png, 64u * 1024 * 1024);
  png_read_info(png, info);
  st.width = png_get_image_width(png, info);
  st.height = png_get_image_height(png, info);
  // The product is taken in 64 bits, so two 32-bit dimensions cannot overflow it. Zero width or
  // height is also flagged as tooBig.
  if (st.width == 0 || st.height == 0 ||
      static_cast<std::uint64_t>(st.width) * st.height > kMaxPicturePixels) {
    st.tooBig = true;
    return false;
  }
  // A probe stops after the header and leaves picture empty.
  if (st.probeOnly) return true;
  int colorType = png_get_color_type(png, info);
  int bitDepth = png_get_bit_depth(png, info);
  // These transforms turn palette, gray, 16-bit and tRNS inputs into 8-bit RGBA. The row-size
  // check after png_read_update_info confirms this: a 100-pixel-wide image must give 400 bytes per
  // row.
  if (bitDepth == 16) png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (!(colorType & PNG_COLOR_MASK_ALPHA)) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  // Lets png_read_image fill the rows correctly for interlaced files.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(st.width) * 4) png_error(png, "unexpected row layout");
  st.picture = Picture(static_cast<int>(st.width), static_cast<int>(st.height), 0);
  st.rows.resize(st.height);
  // libpng writes each decoded row straight into the picture's own row memory.
  for (png_uint_32 y = 0; y < st.height; ++y) st.rows[y] = st.picture.Row(static_cast<int>(y));
  png_read_image(png, st.rows.data());
  png_read_end(png, nullptr);
  png_uint_32 resX = 0, resY = 0;
  int unit = 0;
  // pHYs stores pixels per meter, and multiplying by 0.0254 gives pixels per inch, e.g. 2835 gives
  // about 72 dpi. Other units leave the picture's dpi untouched.
  if (png_get_pHYs(png, info, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER)
    st.picture.SetDpi(resX * 0.0254, resY * 0.0254);
  return true;
}

bool WritePng(png_structp png, png_infop info, PngState& st, const Picture& pic, int level) {
  // Same role as in ReadPng: any libpng error below returns false here.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &st, OnWrite, OnFlush);
  // level arrives already clamped to 0..9 by EncodePng.
  png_set_compression_level(png, level);
  bool alpha = pic.HasAlpha();
  png_set_IHDR(png, info, static_cast<png_uint_32>(pic.Width()), static_cast<png_uint_32>(pic.Height()), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Converts dpi back to pixels per meter, rounded: 72 dpi gives 2835.
  if (pic.DpiX() > 0 && pic.DpiY() > 0)
    png_set_pHYs(png, info, static_cast<png_uint_32>(std::lround(pic.DpiX() / 0.0254)),
                 static_cast<png_uint_32>(std::lround(pic.DpiY() / 0.0254)), PNG_RESOLUTION_METER);
  png_write_info(png, info);
  // The filler call makes libpng strip the fourth byte of each 4-byte input pixel, so opaque
  // pictures are written as RGB.
  if (!alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (png_uint_32 y = 0; y < st.rows.size(); ++y) png_write_row(png, st.rows[y]);
  png_write_end(png, info);
  return true;
}

}  // namespace

// A plain decode passes no probe, so the whole image is read.
Picture DecodePng(std::span<const std::uint8_t> data, std::string_view source) {
  return codec::DecodePng(data, source, nullptr);
}

Picture codec::DecodePng(std::span<const std::uint8_t> data, std::string_view source, PictureInfo* probe) {
  // The 8-byte signature check runs before libpng is set up, so non-PNG data fails with its own
  // message.
  if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0) codec::Fail(source, "PNG", "no PNG signature");
  PngState st;
  st.data = data.data();
  st.size = data.size();
  st.probeOnly = probe != nullptr;
  // Guard frees the read and info structs on every exit from this function, including the throws
  // below. It passes null for info when that struct was never created.
  struct Guard {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~Guard() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
  } g;
  g.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &st, OnError, OnWarning);
  if (!g.png) throw Exception("out of memory");
  g.info = png_create_info_struct(g.png);
  if (!g.info) throw Exception("out of memory");
  // st lives outside ReadPng, so its message, size and picture are still valid after a longjmp.
  bool ok = ReadPng(g.png, g.info, st);
  // A size problem goes to CheckPictureSize before the generic failure below.
  if (st.tooBig) codec::CheckPictureSize(st.width, st.height, source);
  if (!ok) codec::Fail(source, "PNG", st.message);
  // In probe mode picture is still empty, so only the probe carries the size.
  if (probe) *probe = PictureInfo{PictureFormat::Png, static_cast<int>(st.width), static_cast<int>(st.height)};
  return std::move(st.picture);
}

std::vector<std::uint8_t> EncodePng(const Picture& picture, int level) {
  if (picture.Empty()) throw Exception("cannot encode an empty picture");
  std::vector<std::uint8_t> out;
  PngState st;
  st.out = &out;
  st.rows.resize(static_cast<std::size_t>(picture.Height()));
  // Row pointers are collected before libpng is created. const_cast is needed because
  // png_write_row takes a non-const pointer.
  for (int y = 0; y < picture.Height(); ++y) st.rows[y] = const_cast<std::uint8_t*>(picture.Row(y));
  struct Guard {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~Guard() { png_destroy_write_struct(&png, info ? &info : nullptr); }
  } g;
  g.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &st, OnError, OnWarning);
  if (!g.png) throw Exception("out of memory");
  g.info = png_create_info_struct(g.png);
  if (!g.info) throw Exception("out of memory");
  // The level is clamped to zlib's 0..9, e.g. 12 becomes 9 and -1 becomes 0.
  bool ok = WritePng(g.png, g.info, st, picture, level < 0 ? 0 : level > 9 ? 9 : level);
  if (!ok) throw Exception(std::string("PNG encoding failed: ") + st.message);
  return out;
}

}  // namespace qpx
