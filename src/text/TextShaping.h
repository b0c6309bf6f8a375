#pragma once
// Advances of characters in one font at 600 ppi, and the visual order of a line. Plain text takes
// its advances straight from the font's table; words with right-to-left or complex-script
// characters are shaped with HarfBuzz, each cluster's advance going to its first character.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qpx {

class FontInstance;

// 16.16 fixed point to an integer, halves to even.
inline std::int64_t RoundFixed16(std::int64_t v) {
  std::int64_t q = v >> 16;  // floor
  std::int64_t rem = v & 0xFFFF;
  if (rem > 0x8000 || (rem == 0x8000 && (q & 1) != 0)) ++q;
  return q;
}

// adv[i] (16.16 pixels) for text[0..n).
void CharacterAdvances(const FontInstance& font, const char32_t* text, std::size_t n, std::int64_t* adv);

// True when the word text[0..n) goes through the shaper.
bool WordNeedsShaping(const char32_t* text, std::size_t n);

// Plain and shaped stretches of a text of one style: a shaped stretch is a maximal run of words
// that need shaping together with the blanks between them, so it is shaped in as few calls as
// possible. Measuring and drawing cut text the same way.
struct Segment {
  std::size_t start = 0, length = 0;
  bool shaped = false;
};
void SplitSegments(const char32_t* text, std::size_t n, std::vector<Segment>& out);

// A run of characters of one direction inside a word, for shaping.
struct DirectionRun {
  std::size_t start = 0, length = 0;
  bool rightToLeft = false;
};
std::vector<DirectionRun> SplitByDirection(const char32_t* text, std::size_t n);

// Visual order of a line: order[v] is the logical index of the character shown at visual
// position v (left to right). Right-to-left runs are reversed; with a right-to-left base the
// runs themselves go right to left, while left-to-right runs keep their inner order.
std::vector<std::size_t> VisualOrder(const char32_t* text, std::size_t n, bool rightToLeftBase);

}  // namespace qpx
