#pragma once
// Shared checks of the picture decoders (internal to the platform library).
#include <cstdint>
#include <string_view>

#include "platform/Picture.h"

namespace qpx::codec {

// The decoders with a header-only mode: given `probe`, they stop after the header checks, fill it
// in and return an empty picture.
Picture DecodePng(std::span<const std::uint8_t> data, std::string_view source, PictureInfo* probe);
Picture DecodeJpeg(std::span<const std::uint8_t> data, std::string_view source, PictureInfo* probe);
Picture DecodeBmp(std::span<const std::uint8_t> data, std::string_view source, PictureInfo* probe);
Picture DecodeGif(std::span<const std::uint8_t> data, std::string_view source, PictureInfo* probe);


// Throws a FormatError for an empty picture or one above kMaxPicturePixels.
void CheckPictureSize(std::uint64_t width, std::uint64_t height, std::string_view source);
// Throws the decoders' common FormatError: "<source>: corrupt or truncated picture (FMT: what)".
[[noreturn]] void Fail(std::string_view source, std::string_view format, std::string_view what);

}  // namespace qpx::codec
