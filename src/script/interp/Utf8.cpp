#include <cstdint>
#include <cstring>

#include "script/interp/Utf8.h"

#include "platform/Utf8.h"

namespace qpx::script {
namespace {

// The layout's decoder decides what a character is, so script positions agree with it: a broken,
// overlong or surrogate sequence counts one character per byte.
inline std::size_t SeqLen(std::string_view s, std::size_t i) {
  if (static_cast<unsigned char>(s[i]) < 0x80) return 1;
  char32_t c;
  return qpx::DecodeUtf8Char(s, i, c);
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
  char32_t c;
  // A byte that starts no valid character stands for itself, as it always did for Ord.
  if (qpx::DecodeUtf8Char(s, 0, c) == 1 && c == 0xFFFD) return static_cast<unsigned char>(s[0]);
  return c;
}

}  // namespace qpx::script
