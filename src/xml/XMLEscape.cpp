/*
 * Converts text between Windows-1252 and UTF-8, and escapes and unescapes attribute values.
 * Escaping writes only numeric references, one per byte that needs one. Unescaping decodes numeric
 * references plus four named ones and leaves anything it cannot decode as written. Bad UTF-8 never
 * makes these functions fail.
 */
#include <cstring>

#include "platform/Utf8.h"
#include "xml/XML.h"

namespace qpx {

namespace {

// Windows-1252 0x80..0x9F; the unassigned bytes stand for the C1 controls of the same value.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Decodes one UTF-8 sequence at s[i]; returns its length, 0 when invalid.
std::size_t DecodeUtf8(std::string_view s, std::size_t i, char32_t& c) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    c = b;
    return 1;
  }
  std::size_t len;
  char32_t min;
  if ((b & 0xE0) == 0xC0) {
    len = 2, c = b & 0x1F, min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    len = 3, c = b & 0x0F, min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    len = 4, c = b & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    unsigned char t = static_cast<unsigned char>(s[i + k]);
    if ((t & 0xC0) != 0x80) return 0;
    c = (c << 6) | (t & 0x3F);
  }
  // Rejects overlong forms, values above 0x10FFFF and surrogates. For example, C3 A9 gives 0x03 <<
  // 6 | 0x29 = 0xE9, which is at least 0x80, so it returns 2. C0 80 decodes to 0, below the
  // minimum, so it returns 0.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return len;
}

inline bool NeedsEscape(unsigned char c) {
  return c == 0 || c == 10 || c == 13 || c == '"' || c == '&' || c == '<' || c == '>';
}

void AppendRef(std::string& out, unsigned code) {
  out += "&#";
  out += std::to_string(code);
  out += ';';
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 4);
  for (char ch : s) {
    unsigned char b = static_cast<unsigned char>(ch);
    // Bytes 0xA0 and up map to the code point of the same value; only 0x80..0x9F need the table.
    if (b < 0x80) out += ch;
    else if (b < 0xA0) AppendUtf8(out, kCp1252High[b - 0x80]);
    else AppendUtf8(out, b);
  }
  return out;
}

std::string Utf8ToCp1252(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t c;
    std::size_t n = DecodeUtf8(s, i, c);
    if (n == 0) {
      out += '?';
      // Skipping just one byte yields one '?' per bad byte, and decoding resumes at the next byte.
      ++i;
      continue;
    }
    i += n;
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out += static_cast<char>(c);
      continue;
    }
    char mapped = '?';
    // Other code points are found by a linear search of the 32-entry table; anything not there
    // becomes '?'.
    for (int k = 0; k < 32; ++k)
      if (kCp1252High[k] == c) {
        mapped = static_cast<char>(0x80 + k);
        break;
      }
    out += mapped;
  }
  return out;
}

std::string EscapeXMLValue(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && !NeedsEscape(static_cast<unsigned char>(s[i]))) ++i;
  // When nothing needs escaping, the text is copied unchanged.
  if (i == s.size()) return std::string(s);

  // The original texts count characters, not bytes, for the NUL rule.
  bool longText = false;
  // Characters are counted as bytes that are not UTF-8 continuation bytes. With 32 or more
  // characters every NUL becomes a blank, otherwise "&#0;"; e.g. "a\0b" (3 characters) gives
  // "a&#0;b".
  if (std::memchr(s.data(), 0, s.size())) {
    std::size_t chars = 0;
    for (char ch : s)
      if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++chars;
    longText = chars >= 32;
  }

  std::string out;
  out.reserve(s.size() + 16);
  out.append(s.data(), i);
  for (; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (!NeedsEscape(c)) {
      out += static_cast<char>(c);
    } else if (c == 0) {
      if (longText) out += ' ';
      else out += "&#0;";
    } else if (c == '&' && s.substr(i, 6) == "&quot;") {
      out += "&#34;";
      i += 5;
    } else {
      AppendRef(out, c);
    }
  }
  return out;
}

std::string UnescapeXMLValue(std::string_view s) {
  const std::size_t n = s.size();
  if (n == 0) return {};
  const void* amp = std::memchr(s.data(), '&', n);
  if (!amp) return std::string(s);
  std::size_t i = static_cast<std::size_t>(static_cast<const char*>(amp) - s.data());
  std::string out;
  out.reserve(n);
  out.append(s.data(), i);
  // Like the scan it mirrors, a '&' in the last character is never a reference.
  while (i < n) {
    char c = s[i];
    if (c != '&' || i + 1 >= n) {
      out += c;
      ++i;
      continue;
    }
    // At least three characters must follow '&', enough for "#9;".
    if (s[i + 1] == '#' && n - i - 1 >= 3) {
      // The number runs to the next ';'; the first character after '#' always belongs to it.
      std::size_t semi = s.find(';', i + 3);
      if (semi != std::string_view::npos) {
        std::string_view num = s.substr(i + 2, semi - i - 2);
        bool hex = !num.empty() && (num[0] == 'x' || num[0] == 'X');
        if (hex) num.remove_prefix(1);
        char32_t code = 0;
        // At most eight digits keep code within 32 bits. Eight hex digits reach 0xFFFFFFFF and
        // eight decimal digits 99999999, both of which the range check below rejects.
        bool ok = !num.empty() && num.size() <= 8;
        for (char d : num) {
          if (!ok) break;
          unsigned v;
          if (d >= '0' && d <= '9') v = static_cast<unsigned>(d - '0');
          else if (hex && d >= 'a' && d <= 'f') v = static_cast<unsigned>(d - 'a' + 10);
          else if (hex && d >= 'A' && d <= 'F') v = static_cast<unsigned>(d - 'A' + 10);
          else ok = false, v = 0;
          code = code * (hex ? 16 : 10) + v;
        }
        // E.g. "&#65;" and "&#x41;" both give 'A'. "&#xD800;" (a surrogate) and "&#1a;" stay as
        // written.
        if (ok && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
          AppendUtf8(out, code);
          i = semi + 1;
          continue;
        }
      }
      // Not a number, not a code point or no ';': kept as written.
      out += c;
      ++i;
      continue;
    }
    std::string_view rest = s.substr(i);
    if (rest.starts_with("&quot;")) {
      out += '"';
      i += 6;
    } else if (rest.starts_with("&amp;")) {
      out += '&';
      i += 5;
    } else if (rest.starts_with("&lt;")) {
      out += '<';
      i += 4;
    } else if (rest.starts_with("&gt;")) {
      out += '>';
      i += 4;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

}  // namespace qpx
