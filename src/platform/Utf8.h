#pragma once
// The one UTF-8 codec: the layout and the scripts work on code points so that positions count
// characters; the readers turn character references and code pages into UTF-8.
#include <string>
#include <string_view>

namespace qpx {

// Invalid or truncated sequences become U+FFFD, one per bad byte; nothing is dropped silently.
std::u32string Utf8ToUtf32(std::string_view s);
// Appends the decoded text to `out`.
void AppendUtf8(std::string_view s, std::u32string& out);
std::string Utf32ToUtf8(std::u32string_view s);
// Appends one code point; surrogates and values past U+10FFFF become U+FFFD.
void AppendUtf8(std::string& out, char32_t c);

}  // namespace qpx
