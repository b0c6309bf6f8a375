#pragma once
// Shared checks of the picture decoders (internal to the platform library).
#include <cstdint>
#include <string_view>

namespace qpx::codec {

// Throws a FormatError for an empty picture or one above kMaxPicturePixels.
void CheckPictureSize(std::uint64_t width, std::uint64_t height, std::string_view source);
// Throws the decoders' common FormatError: "<source>: corrupt or truncated picture (FMT: what)".
[[noreturn]] void Fail(std::string_view source, std::string_view format, std::string_view what);

}  // namespace qpx::codec
