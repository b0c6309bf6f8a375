#pragma once
// Syllable breaks for over-long words (Cyrillic letter classes); words in other scripts get none.
#include <cstddef>

namespace qpx {

// `word` holds the word's characters (any case). Returns the largest number k of leading letters
// that may stay on the line before a hyphen, with k < `fit`; 0 when there is no such break.
int HyphenationHead(const char32_t* word, std::size_t length, std::size_t fit);

}  // namespace qpx
