// JPEG through libjpeg(-turbo). Errors longjmp back to the function that called setjmp; that
// function keeps nothing with a destructor, and the buffers live in a state object outside it.
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <cmath>
#include <csetjmp>
#include <cstring>

#include "platform/Error.h"
#include "platform/Picture.h"
#include "platform/PictureCodecs.h"

namespace qpx {

namespace {

// Progressive files with thousands of tiny scans decode in quadratic time; real ones have a few.
constexpr int kMaxScans = 1000;
// A damaged stream can raise a warning per block; past this many it is not worth decoding.
constexpr long kMaxWarnings = 10000;

// pub must come first so that cinfo->err can be cast back to JpegError. message holds either the
// library's text or one set here, and truncated records a premature end of data.
struct JpegError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
  bool truncated = false;
  long warnings = 0;
};

// Lives outside the setjmp functions. row is scratch space: 4 bytes a pixel for CMYK decoding and
// 3 bytes a pixel for encoding.
struct JpegState {
  Picture picture;
  std::vector<std::uint8_t> row;
  unsigned width = 0, height = 0;
  bool tooBig = false;
  bool probeOnly = false;
};

// Compressed output straight into a vector.
struct VectorDest {
  // pub comes first so that cinfo->dest can be cast back to VectorDest; buffer stages output
  // before it is appended to the vector.
  jpeg_destination_mgr pub;
  std::vector<std::uint8_t>* out = nullptr;
  JOCTET buffer[16384];
};

void DestInit(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<VectorDest*>(cinfo->dest);
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = sizeof d->buffer;
}

// Catches any exception so that a failed append becomes a libjpeg error, which longjmps to the
// setjmp, instead of an exception passing through the library's code.
bool DestAppend(VectorDest* d, std::size_t n) {
  try {
    d->out->insert(d->out->end(), d->buffer, d->buffer + n);
    return true;
  } catch (...) {
    return false;
  }
}

// Called when the buffer is full, so all of it is appended.
boolean DestEmpty(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<VectorDest*>(cinfo->dest);
  if (!DestAppend(d, sizeof d->buffer)) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = sizeof d->buffer;
  return TRUE;
}

void DestTerm(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<VectorDest*>(cinfo->dest);
  // Flushes only the used part: 16384 minus free_in_buffer.
  if (!DestAppend(d, sizeof d->buffer - d->pub.free_in_buffer)) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
}

// Replaces the standard handler, which exits the process. It formats the message and jumps back to
// the most recent setjmp on err.jump.
void OnErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Negative levels are warnings about the data. A premature end is noted so that the decode loops
// can stop.
void OnMessage(j_common_ptr cinfo, int level) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  if (level >= 0) return;  // trace messages
  if (cinfo->err->msg_code == JWRN_JPEG_EOF) err->truncated = true;
  if (++err->warnings > kMaxWarnings) {
    std::snprintf(err->message, sizeof err->message, "too many errors in the data");
    std::longjmp(err->jump, 1);
  }
}

// Called by the library while decoding; it stops the decode once the scan count passes kMaxScans.
void OnProgress(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxScans) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    std::snprintf(err->message, sizeof err->message, "more than %d scans", kMaxScans);
    std::longjmp(err->jump, 1);
  }
}

bool ReadJpeg(jpeg_decompress_struct& cinfo, JpegError& err, JpegState& st, const std::uint8_t* data,
              std::size_t size) {
  // Every library error lands here with the message set, and the function returns false.
  if (setjmp(err.jump)) return false;
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  st.width = cinfo.image_width;
  st.height = cinfo.image_height;
  // Checked before jpeg_start_decompress allocates anything. tooBig lets the caller raise
  // CheckPictureSize's error instead.
  if (st.width == 0 || st.height == 0 || static_cast<std::uint64_t>(st.width) * st.height > kMaxPicturePixels) {
    st.tooBig = true;
    return false;
  }
  if (st.probeOnly) return true;
  bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  // Non-CMYK data is decoded straight into the picture rows as RGBA with alpha 255; CMYK goes
  // through the scratch row.
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_width != st.width || cinfo.output_height != st.height) {
    std::snprintf(err.message, sizeof err.message, "unexpected output size");
    return false;
  }
  st.picture = Picture(static_cast<int>(st.width), static_cast<int>(st.height), 0);
  st.row.resize(static_cast<std::size_t>(st.width) * 4);
  // CMYK files carrying an Adobe marker are read as already inverted; without the marker, values
  // are inverted first.
  bool inverted = cinfo.saw_Adobe_marker;
  while (cinfo.output_scanline < cinfo.output_height) {
    int y = static_cast<int>(cinfo.output_scanline);
    JSAMPROW target = cmyk ? st.row.data() : st.picture.Row(y);
    jpeg_read_scanlines(&cinfo, &target, 1);
    if (cmyk) {
      std::uint8_t* out = st.picture.Row(y);
      for (unsigned x = 0; x < st.width; ++x) {
        unsigned c = st.row[x * 4], m = st.row[x * 4 + 1], ye = st.row[x * 4 + 2], k = st.row[x * 4 + 3];
        if (!inverted) c = 255 - c, m = 255 - m, ye = 255 - ye, k = 255 - k;
        // Multiplies by k: c 255 with k 128 gives 128.
        out[x * 4] = static_cast<std::uint8_t>(c * k / 255);
        out[x * 4 + 1] = static_cast<std::uint8_t>(m * k / 255);
        out[x * 4 + 2] = static_cast<std::uint8_t>(ye * k / 255);
        out[x * 4 + 3] = 255;
      }
    }
    // Stops at the first sign of truncation instead of returning filler rows.
    if (err.truncated) {
      std::snprintf(err.message, sizeof err.message, "unexpected end of data");
      return false;
    }
  }
  jpeg_finish_decompress(&cinfo);
  if (err.truncated) {
    std::snprintf(err.message, sizeof err.message, "unexpected end of data");
    return false;
  }
  // Density unit 1 is dots per inch and unit 2 is dots per centimetre, so 118 per centimetre
  // becomes 299.72.
  if (cinfo.density_unit == 1 && cinfo.X_density && cinfo.Y_density)
    st.picture.SetDpi(cinfo.X_density, cinfo.Y_density);
  else if (cinfo.density_unit == 2 && cinfo.X_density && cinfo.Y_density)
    st.picture.SetDpi(cinfo.X_density * 2.54, cinfo.Y_density * 2.54);
  return true;
}

bool WriteJpeg(jpeg_compress_struct& cinfo, JpegError& err, JpegState& st, const Picture& pic, int quality,
               Color background) {
  // Every library error, including a failed append to the output, returns false here.
  if (setjmp(err.jump)) return false;
  cinfo.image_width = static_cast<JDIMENSION>(pic.Width());
  cinfo.image_height = static_cast<JDIMENSION>(pic.Height());
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  // Resolution is written only when it fits the 16-bit density fields.
  if (pic.DpiX() > 0 && pic.DpiY() > 0 && pic.DpiX() < 65536 && pic.DpiY() < 65536) {
    cinfo.density_unit = 1;
    cinfo.X_density = static_cast<UINT16>(std::lround(pic.DpiX()));
    cinfo.Y_density = static_cast<UINT16>(std::lround(pic.DpiY()));
  }
  jpeg_start_compress(&cinfo, TRUE);
  RGB8 bg = ToRGB(background);
  const unsigned bgc[3] = {bg.r, bg.g, bg.b};
  while (cinfo.next_scanline < cinfo.image_height) {
    const std::uint8_t* in = pic.Row(static_cast<int>(cinfo.next_scanline));
    for (int x = 0; x < pic.Width(); ++x) {
      unsigned a = in[x * 4 + 3];
      for (int c = 0; c < 3; ++c)
        st.row[x * 3 + c] = static_cast<std::uint8_t>((in[x * 4 + c] * a + bgc[c] * (255 - a) + 127) / 255);
    }
    JSAMPROW row = st.row.data();
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  return true;
}

}  // namespace

Picture DecodeJpeg(std::span<const std::uint8_t> data, std::string_view source) {
  return codec::DecodeJpeg(data, source, nullptr);
}

Picture codec::DecodeJpeg(std::span<const std::uint8_t> data, std::string_view source, PictureInfo* probe) {
  // The data must begin with the FF D8 start-of-image marker.
  if (data.size() < 3 || data[0] != 0xFF || data[1] != 0xD8) codec::Fail(source, "JPEG", "no JPEG signature");
  JpegState st;
  st.probeOnly = probe != nullptr;
  JpegError err;
  // Destroys the decompressor on every return or throw, but only once it has been created.
  struct Guard {
    jpeg_decompress_struct cinfo;
    jpeg_progress_mgr progress;
    bool created = false;
    ~Guard() {
      if (created) jpeg_destroy_decompress(&cinfo);
    }
  } g;
  g.cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnErrorExit;
  err.pub.emit_message = OnMessage;
  if (setjmp(err.jump)) codec::Fail(source, "JPEG", err.message);  // failure inside jpeg_create_decompress
  jpeg_create_decompress(&g.cinfo);
  g.created = true;
  // Progressive files keep all coefficients in memory; bound that as well as the pixels.
  g.cinfo.mem->max_memory_to_use = 512L * 1024 * 1024;
  g.progress.progress_monitor = OnProgress;
  g.cinfo.progress = &g.progress;
  bool ok = ReadJpeg(g.cinfo, err, st, data.data(), data.size());
  // CheckPictureSize throws for an empty or oversized picture, so a size failure gets that error
  // rather than a generic one.
  if (st.tooBig) codec::CheckPictureSize(st.width, st.height, source);
  if (!ok) codec::Fail(source, "JPEG", err.message);
  // In probe mode the returned picture is empty.
  if (probe) *probe = PictureInfo{PictureFormat::Jpeg, static_cast<int>(st.width), static_cast<int>(st.height)};
  return std::move(st.picture);
}

std::vector<std::uint8_t> EncodeJpeg(const Picture& picture, int quality, Color background) {
  if (picture.Empty()) throw Exception("cannot encode an empty picture");
  JpegState st;
  st.row.resize(static_cast<std::size_t>(picture.Width()) * 3);
  std::vector<std::uint8_t> out;
  JpegError err;
  // Destroys the compressor on every return or throw, but only once it has been created.
  struct Guard {
    jpeg_compress_struct cinfo;
    VectorDest dest;
    bool created = false;
    ~Guard() {
      if (created) jpeg_destroy_compress(&cinfo);
    }
  } g;
  g.cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnErrorExit;
  err.pub.emit_message = OnMessage;
  if (setjmp(err.jump)) throw Exception(std::string("JPEG encoding failed: ") + err.message);
  jpeg_create_compress(&g.cinfo);
  g.created = true;
  g.dest.out = &out;
  g.dest.pub.init_destination = DestInit;
  g.dest.pub.empty_output_buffer = DestEmpty;
  g.dest.pub.term_destination = DestTerm;
  g.cinfo.dest = &g.dest.pub;
  // Clamps the quality: 0 becomes 1 and 150 becomes 100.
  bool ok = WriteJpeg(g.cinfo, err, st, picture, quality < 1 ? 1 : quality > 100 ? 100 : quality, background);
  if (!ok) throw Exception(std::string("JPEG encoding failed: ") + err.message);
  return out;
}

}  // namespace qpx
