/*
 * Converts between UTF-8 and UTF-32, turning each bad byte or invalid code point into U+FFFD.
 * DecodeUtf8Char drives the string form of AppendUtf8, and the single code point form of
 * AppendUtf8 drives Utf32ToUtf8.
 */
#include "platform/Utf8.h"

namespace qpx {

std::u32string Utf8ToUtf32(std::string_view s) {
  std::u32string out;
  AppendUtf8(s, out);
  return out;
}

std::size_t DecodeUtf8Char(std::string_view s, std::size_t i, char32_t& c) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    c = b;
    return 1;
  }
  std::size_t len = 0;
  char32_t v = 0, min = 0;
  // The lead byte sets the length. min rejects overlong forms: C0 80 decodes to 0, which is below
  // 0x80, so it gives U+FFFD.
  if ((b & 0xE0) == 0xC0) { len = 2; v = b & 0x1F; min = 0x80; }
  else if ((b & 0xF0) == 0xE0) { len = 3; v = b & 0x0F; min = 0x800; }
  else if ((b & 0xF8) == 0xF0) { len = 4; v = b & 0x07; min = 0x10000; }
  // A stray continuation byte or a byte F8 to FF leaves len 0 and gives U+FFFD with length 1; the
  // bytes after it are then decoded on their own.
  bool ok = len > 0 && i + len <= s.size();
  for (std::size_t k = 1; ok && k < len; ++k) {
    auto cb = static_cast<unsigned char>(s[i + k]);
    if ((cb & 0xC0) != 0x80) ok = false;
    else v = (v << 6) | (cb & 0x3F);
  }
  if (ok && (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))) ok = false;
  if (!ok) {
    c = 0xFFFD;
    return 1;
  }
  c = v;
  return len;
}

void AppendUtf8(std::string_view s, std::u32string& out) {
  // Each input byte yields at most one code point.
  out.reserve(out.size() + s.size());
  std::size_t i = 0, n = s.size();
  while (i < n) {
    char32_t c;
    i += DecodeUtf8Char(s, i, c);
    out.push_back(c);
  }
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    // For example, U+00E9 becomes C3 A9.
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string Utf32ToUtf8(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) AppendUtf8(out, c);
  return out;
}

}  // namespace qpx
