// GIF through giflib's record-level reader: only the first frame is decoded, placed on the
// logical screen (transparent where the frame does not reach).
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "platform/Error.h"
#include "platform/Picture.h"
#include "platform/PictureCodecs.h"

namespace qpx {

namespace {

// An in-memory cursor that giflib reads through UserData. pos never passes size.
struct GifInput {
  const std::uint8_t* data;
  std::size_t size, pos;
};

// Copies at most what is left and returns that count, which is 0 at the end of the data.
int ReadInput(GifFileType* gif, GifByteType* out, int length) {
  auto* in = static_cast<GifInput*>(gif->UserData);
  if (length <= 0) return 0;
  std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), in->size - in->pos);
  std::memcpy(out, in->data + in->pos, n);
  in->pos += n;
  return static_cast<int>(n);
}

// Closes the giflib handle on every path out, including when Fail throws.
struct GifCloser {
  GifFileType* gif = nullptr;
  ~GifCloser() {
    int err = 0;
    if (gif) DGifCloseFile(gif, &err);
  }
};

// giflib's text for an error code, or the bare number when it has none.
std::string GifMessage(int code) {
  const char* text = GifErrorString(code);
  return text ? text : "error " + std::to_string(code);
}

}  // namespace

Picture DecodeGif(std::span<const std::uint8_t> data, std::string_view source) {
  return codec::DecodeGif(data, source, nullptr);
}

Picture codec::DecodeGif(std::span<const std::uint8_t> data, std::string_view source, PictureInfo* probe) {
  // Checks the signature before any bytes are handed to giflib.
  if (data.size() < 6 || (std::memcmp(data.data(), "GIF87a", 6) != 0 && std::memcmp(data.data(), "GIF89a", 6) != 0))
    codec::Fail(source, "GIF", "no GIF signature");
  GifInput input{data.data(), data.size(), 0};
  int error = 0;
  GifCloser file;
  file.gif = DGifOpen(&input, ReadInput, &error);
  if (!file.gif) codec::Fail(source, "GIF", GifMessage(error));
  GifFileType* gif = file.gif;

  // The transparent index from a graphics control extension seen before the image, or -1 for none.
  // A later extension overwrites an earlier one.
  int transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) codec::Fail(source, "GIF", GifMessage(gif->Error));
    if (type == TERMINATE_RECORD_TYPE) codec::Fail(source, "GIF", "no image in the file");
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) codec::Fail(source, "GIF", GifMessage(gif->Error));
      // ext[0] is the block length and bit 0 of ext[1] marks a transparent index, which is held in
      // ext[4].
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4 && (ext[1] & 1)) transparent = ext[4];
      // The remaining sub-blocks must be consumed so that the next record type is read from the
      // right place.
      while (ext) {
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) codec::Fail(source, "GIF", GifMessage(gif->Error));
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;

    if (DGifGetImageDesc(gif) == GIF_ERROR) codec::Fail(source, "GIF", GifMessage(gif->Error));
    const GifImageDesc& desc = gif->Image;
    int screenW = gif->SWidth, screenH = gif->SHeight;
    // A zero screen size falls back to the frame's extent.
    if (screenW <= 0 || screenH <= 0) {
      screenW = desc.Left + desc.Width;
      screenH = desc.Top + desc.Height;
    }
    codec::CheckPictureSize(static_cast<std::uint64_t>(screenW), static_cast<std::uint64_t>(screenH), source);
    if (desc.Width <= 0 || desc.Height <= 0) codec::Fail(source, "GIF", "empty frame");
    codec::CheckPictureSize(static_cast<std::uint64_t>(desc.Width), static_cast<std::uint64_t>(desc.Height), source);
    // One LZW code (at least 3 bits) stands for at most 4096 pixels, so the bytes left bound the
    // pixels a frame can really have: a frame claiming more is cut short and would only burn time.
    if (static_cast<std::uint64_t>(desc.Width) * static_cast<std::uint64_t>(desc.Height) >
        (static_cast<std::uint64_t>(input.size - input.pos) + 1) * 4096 * 8 / 3)
      codec::Fail(source, "GIF", "image data is truncated");
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || !map->Colors) codec::Fail(source, "GIF", "no colour table");
    if (probe) {
      *probe = PictureInfo{PictureFormat::Gif, screenW, screenH};
      return Picture();
    }

    // Fill 0 leaves the screen transparent where the frame does not reach.
    Picture picture(screenW, screenH, 0);
    std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
    auto putRow = [&](int row) {
      int y = desc.Top + row;
      if (y < 0 || y >= screenH) return;
      std::uint8_t* out = picture.Row(y);
      // Clips the frame to the screen: with Left 3, Width 10 and screenW 8, i runs 0..4 and x runs
      // 3..7.
      const int first = std::max(0, -desc.Left), last = std::min(desc.Width, screenW - desc.Left);
      for (int i = first; i < last; ++i) {
        int x = desc.Left + i;
        int index = line[i];
        // A transparent index, or one beyond the colour table, leaves the pixel unchanged.
        if (index == transparent || index >= map->ColorCount) continue;
        const GifColorType& c = map->Colors[index];
        out[x * 4] = c.Red;
        out[x * 4 + 1] = c.Green;
        out[x * 4 + 2] = c.Blue;
        out[x * 4 + 3] = 255;
      }
    };
    if (desc.Interlace) {
      // Interlaced rows come in four passes. For height 5 the order is 0, 4, 2, 1, 3.
      static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (int row = start[pass]; row < desc.Height; row += step[pass]) {
          if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) codec::Fail(source, "GIF", GifMessage(gif->Error));
          putRow(row);
        }
    } else {
      for (int row = 0; row < desc.Height; ++row) {
        if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) codec::Fail(source, "GIF", GifMessage(gif->Error));
        putRow(row);
      }
    }
    // Returns after the first frame; any later frames are never read.
    return picture;
  }
}

}  // namespace qpx
