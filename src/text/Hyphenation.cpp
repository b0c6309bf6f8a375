#include "text/Hyphenation.h"


namespace qpx {

namespace {

enum Kind { kOther, kVowel, kConsonant };

char32_t UpperCyrillic(char32_t c) {
  if (c >= 0x0430 && c <= 0x044F) return c - 0x20;
  if (c == 0x0451) return 0x0401;
  return c;
}

bool IsSign(char32_t u) { return u == 0x042C || u == 0x042A; }  // soft and hard sign

Kind Classify(char32_t u) {
  switch (u) {
    case 0x0410: case 0x0415: case 0x0401: case 0x0418: case 0x041E: case 0x0423:
    case 0x042B: case 0x042D: case 0x042E: case 0x042F:
      return kVowel;
    default:
      break;
  }
  if (u >= 0x0410 && u <= 0x042F) return kConsonant;  // the rest of the alphabet, signs and short i included
  return kOther;
}

}  // namespace

int HyphenationHead(const char32_t* word, std::size_t length, std::size_t fit) {
  if (length <= 3 || fit < 2) return 0;
  std::size_t headEnd = fit - 1 < length ? fit - 1 : length;  // k runs up to here
  // Without a Cyrillic vowel in the head there is no break at all (Latin words end here).
  bool anyVowel = false;
  for (std::size_t i = 0; i < headEnd && !anyVowel; ++i) anyVowel = Classify(UpperCyrillic(word[i])) == kVowel;
  if (!anyVowel) return 0;
  auto up = [&](std::size_t i) { return UpperCyrillic(word[i]); };
  auto kind = [&](std::size_t i) { return Classify(UpperCyrillic(word[i])); };
  // Position of the last vowel: a tail after k holds a vowel when that position is >= k.
  std::size_t lastVowel = 0;
  bool tailVowel = false;
  for (std::size_t i = length; i-- > 0;)
    if (kind(i) == kVowel) {
      lastVowel = i;
      tailVowel = true;
      break;
    }
  if (!tailVowel) return 0;

  int best = 0;
  bool headVowel = false;
  // k letters on the line: letter k is word[k-1].
  for (std::size_t k = 1; k <= headEnd; ++k) {
    std::size_t i = k - 1;
    Kind ki = kind(i);
    if (ki == kVowel) headVowel = true;
    bool last = k == length;
    bool candidate = false;
    if (ki == kConsonant) {
      candidate = last || (kind(i + 1) != kVowel && !IsSign(up(i + 1)));
    } else if (ki == kVowel) {
      candidate = last || up(i + 1) != 0x0419;  // short i
      // A vowel before a doubled consonant that a vowel follows keeps the pair together.
      if (candidate && k + 3 <= length && kind(i + 1) == kConsonant && up(i + 1) == up(i + 2) && kind(i + 3) == kVowel)
        candidate = false;
    }
    if (!candidate) continue;
    if (k >= 2 && headVowel && length - k >= 2 && lastVowel >= k) best = static_cast<int>(k);
  }
  return best;
}

}  // namespace qpx
