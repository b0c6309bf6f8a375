#pragma once
// Small text helpers of the data and report folders.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/AsciiCase.h"

namespace qpx::dsutil {

// Names compare by the platform's one set of ASCII case helpers.
using qpx::SameText;
constexpr char LowerAscii(char c) noexcept { return AsciiLower(c); }
inline std::string LowerCase(std::string_view s) { return qpx::LowerAscii(s); }

inline std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Replaces the first "%s" of a message template (texts come from language files, so no printf).
inline std::string FormatS(std::string text, std::string_view arg) {
  auto pos = text.find("%s");
  if (pos != std::string::npos) text.replace(pos, 2, arg);
  return text;
}

// A whole decimal number (an optional minus sign and digits, nothing else).
inline bool ParseInt(std::string_view s, std::int64_t& out) {
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace qpx::dsutil
