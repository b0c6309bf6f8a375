#pragma once
// The one UTF-8 codec: the layout and the scripts work on code points so that positions count
// characters; the readers turn character references and code pages into UTF-8.
#include <cstddef>
#include <string>
#include <string_view>

namespace qpx {

// Decodes the character at byte `i` (i < s.size()) into `c` and returns its length in bytes. An
// invalid, overlong, truncated or surrogate sequence gives U+FFFD for its first byte and length 1.
std::size_t DecodeUtf8Char(std::string_view s, std::size_t i, char32_t& c);

// Invalid or truncated sequences become U+FFFD, one per bad byte; nothing is dropped silently.
std::u32string Utf8ToUtf32(std::string_view s);
// Appends the decoded text to `out`.
void AppendUtf8(std::string_view s, std::u32string& out);
std::string Utf32ToUtf8(std::u32string_view s);
// Appends one code point; surrogates and values past U+10FFFF become U+FFFD.
void AppendUtf8(std::string& out, char32_t c);

}  // namespace qpx
