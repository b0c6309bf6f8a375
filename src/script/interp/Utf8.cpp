#include <cstdint>
#include <cstring>

#include "script/interp/Utf8.h"

#include "platform/Utf8.h"

namespace qpx::script {
namespace {

// Length of the sequence that starts with byte c, 1 for anything that cannot start one.
std::size_t SeqLen(std::string_view s, std::size_t i) {
  auto c = static_cast<unsigned char>(s[i]);
  std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  if (i + n > s.size()) return 1;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  return n;
}

}  // namespace

std::size_t Utf8Length(std::string_view s) {
  // Plain ASCII counts one per byte: skip it eight bytes at a time.
  std::size_t i = 0;
  while (i + 8 <= s.size()) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    if (w & 0x8080808080808080ull) break;
    i += 8;
  }
  std::size_t n = i;
  for (; i < s.size(); i += SeqLen(s, i)) ++n;
  return n;
}

std::size_t Utf8Offset(std::string_view s, std::size_t index) {
  std::size_t i = 0;
  while (index > 0 && i < s.size()) {
    i += SeqLen(s, i);
    --index;
  }
  return i;
}

std::string Utf8Sub(std::string_view s, std::size_t from, std::size_t count) {
  std::size_t b = Utf8Offset(s, from);
  std::size_t e = Utf8Offset(s.substr(b), count);
  return std::string(s.substr(b, e));
}

std::string Utf8Encode(std::uint32_t cp) {
  std::string out;
  qpx::AppendUtf8(out, static_cast<char32_t>(cp));
  return out;
}

std::uint32_t Utf8First(std::string_view s) {
  if (s.empty()) return 0;
  std::size_t n = SeqLen(s, 0);
  auto c = static_cast<unsigned char>(s[0]);
  if (n == 1) return c;
  std::uint32_t cp = c & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[k]) & 0x3F);
  return cp;
}

}  // namespace qpx::script
