// USPS Intelligent Mail: routing and tracking code to a 102-bit number, an 11-bit frame check
// sequence, ten codewords, the 5-of-13 and 2-of-13 characters and the 65 bars.
#include <array>

#include "addins/barcode/Barcode.h"
#include "addins/barcode/BarcodeTables.h"

namespace qpx {

namespace {

using u128 = unsigned __int128;

// Only spaces, hyphens and dots are removed; any other character stays so that Problem can reject
// it.
std::string Digits(std::string_view source) {
  std::string s;
  for (char c : source)
    if (c != ' ' && c != '-' && c != '.') s += c;
  return s;
}

// The n-of-13 characters in the order the standard builds them: pairs of a pattern and its
// reversal from the front, palindromes from the back.
std::vector<unsigned> NOf13Table(int n, std::size_t size) {
  // Every 13-bit value with n bits set is visited in ascending order; a non-palindrome is placed
  // with its mirror as a pair at the front when the smaller one is seen, and a palindrome fills
  // from the back, so the sizes C(13,5) = 1287 and C(13,2) = 78 are filled exactly.
  std::vector<unsigned> table(size);
  std::size_t lower = 0, upper = size - 1;
  for (unsigned count = 0; count < 8192; ++count) {
    if (__builtin_popcount(count) != n) continue;
    unsigned reverse = 0;
    for (int b = 0; b < 13; ++b)
      if (count & (1u << b)) reverse |= 1u << (12 - b);
    if (reverse < count) continue;
    if (reverse == count) {
      table[upper--] = count;
    } else {
      table[lower++] = count;
      table[lower++] = reverse;
    }
  }
  return table;
}

const std::vector<unsigned>& Table5() {
  // Built once, on first use.
  static const std::vector<unsigned> t = NOf13Table(5, 1287);
  return t;
}
const std::vector<unsigned>& Table2() {
  static const std::vector<unsigned> t = NOf13Table(2, 78);
  return t;
}

// An 11-bit CRC, polynomial 0xF35 and start 0x7FF, fed from the most significant bit; each byte is
// shifted so the bit being fed lines up with bit 10 (0x400).
unsigned FrameCheck(const std::array<unsigned char, 13>& bytes) {
  const unsigned poly = 0x0F35;
  unsigned fcs = 0x07FF;
  unsigned data = static_cast<unsigned>(bytes[0]) << 5;
  // The two top bits of the 104-bit field are not part of the number.
  for (int bit = 2; bit < 8; ++bit) {
    fcs = ((fcs ^ data) & 0x400) ? (fcs << 1) ^ poly : fcs << 1;
    fcs &= 0x7FF;
    data <<= 1;
  }
  for (int i = 1; i < 13; ++i) {
    data = static_cast<unsigned>(bytes[i]) << 3;
    for (int bit = 0; bit < 8; ++bit) {
      fcs = ((fcs ^ data) & 0x400) ? (fcs << 1) ^ poly : fcs << 1;
      fcs &= 0x7FF;
      data <<= 1;
    }
  }
  return fcs;
}

}  // namespace

std::string TOneCode::Problem(std::string_view source) {
  const std::string s = Digits(source);
  for (char c : s)
    if (c < '0' || c > '9') return "Intelligent Mail: only digits are allowed";
  // 20 tracking digits plus a routing code of 0, 5, 9 or 11 digits.
  if (s.size() != 20 && s.size() != 25 && s.size() != 29 && s.size() != 31)
    return "Intelligent Mail needs a 20-digit tracking code and a routing code of 0, 5, 9 or 11 digits (" +
           std::to_string(s.size()) + " digits given)";
  // This digit is packed in base 5 below, so it cannot exceed 4.
  if (s[1] > '4') return "Intelligent Mail: the second digit of the tracking code must be 0-4";
  return {};
}

std::string TOneCode::Bars(std::string_view source) {
  // Invalid input yields an empty string.
  if (!Problem(source).empty()) return {};
  const std::string s = Digits(source);
  const std::string_view track = std::string_view(s).substr(0, 20), route = std::string_view(s).substr(20);
  u128 v = 0;
  for (char c : route) v = v * 10 + static_cast<unsigned>(c - '0');
  // The offsets keep routing codes of different lengths apart: an empty code gives 0, "00000"
  // gives 1, and a 9-digit code starts at 100001.
  if (route.size() == 5) v += 1;
  else if (route.size() == 9) v += 100000 + 1;
  else if (route.size() == 11) v += 1000000000ull + 100000 + 1;
  v = v * 10 + static_cast<unsigned>(track[0] - '0');
  v = v * 5 + static_cast<unsigned>(track[1] - '0');
  for (std::size_t i = 2; i < 20; ++i) v = v * 10 + static_cast<unsigned>(track[i] - '0');

  // The number is stored big-endian in 13 bytes (104 bits) for the frame check.
  std::array<unsigned char, 13> bytes{};
  u128 x = v;
  for (int i = 12; i >= 0; --i) {
    bytes[static_cast<std::size_t>(i)] = static_cast<unsigned char>(x & 0xFF);
    x >>= 8;
  }
  const unsigned fcs = FrameCheck(bytes);

  std::array<unsigned, 10> cw{};
  // The last codeword is taken in base 636, the next eight in base 1365, and whatever remains is
  // the first; the last is then doubled and bit 10 of the check adds 659 to the first.
  cw[9] = static_cast<unsigned>(v % 636);
  v /= 636;
  for (int i = 8; i >= 1; --i) {
    cw[static_cast<std::size_t>(i)] = static_cast<unsigned>(v % 1365);
    v /= 1365;
  }
  cw[0] = static_cast<unsigned>(v);
  cw[9] *= 2;
  if (fcs & 0x400) cw[0] += 659;

  std::array<unsigned, 10> ch{};
  for (std::size_t i = 0; i < 10; ++i) {
    // Codewords below 1287 index the 5-of-13 table and the rest the 2-of-13 table; bits 0..9 of
    // the check invert the matching character within its 13 bits.
    ch[i] = cw[i] < 1287 ? Table5()[cw[i]] : Table2()[cw[i] - 1287];
    if (fcs & (1u << i)) ch[i] = ~ch[i] & 0x1FFF;
  }
  std::string bars(65, 'T');
  // kOneCodeBars gives, for each bar, a character and bit for its descender and ascender: both set
  // gives 'F', only the descender 'D', only the ascender 'A', neither 'T'.
  for (std::size_t b = 0; b < 65; ++b) {
    const barcode::OneCodeBar& m = barcode::kOneCodeBars[b];
    const bool desc = (ch[m.descChar] >> m.descBit) & 1, asc = (ch[m.ascChar] >> m.ascBit) & 1;
    bars[b] = desc && asc ? 'F' : desc ? 'D' : asc ? 'A' : 'T';
  }
  return bars;
}

}  // namespace qpx
