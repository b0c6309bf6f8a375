#pragma once
// Character (code point) counting over UTF-8 text, as the script string functions see it.
#include <cstddef>
#include <string>
#include <string_view>

namespace qpx::script {

// Number of characters; bytes of a broken sequence count one each.
std::size_t Utf8Length(std::string_view s);
// Byte offset of the character with 0-based index `index` (s.size() when past the end).
std::size_t Utf8Offset(std::string_view s, std::size_t index);
// `count` characters starting at 0-based character `from`.
std::string Utf8Sub(std::string_view s, std::size_t from, std::size_t count);
// The UTF-8 form of a code point (invalid ones give U+FFFD).
std::string Utf8Encode(std::uint32_t cp);
// The code point of the first character (0 for an empty text).
std::uint32_t Utf8First(std::string_view s);

}  // namespace qpx::script
