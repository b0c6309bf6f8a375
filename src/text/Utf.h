#pragma once
// UTF-8 <-> UTF-32 for the layout, which works on code points so that positions count characters.
#include <string>
#include <string_view>

namespace qpx {

// Invalid or truncated sequences become U+FFFD, one per bad byte; nothing is dropped silently.
std::u32string Utf8ToUtf32(std::string_view s);
// Appends the decoded text to `out`.
void AppendUtf8(std::string_view s, std::u32string& out);
std::string Utf32ToUtf8(std::u32string_view s);

}  // namespace qpx
