#pragma once
// Small text helpers of the data and report folders: names compare ignoring ASCII case, never by locale.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace qpx::dsutil {

inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

inline bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

inline std::string LowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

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
