#pragma once
// Symbol tables of the linear symbologies, typed from their published standards. Patterns are
// element widths in modules ("1".."4"), or "N"/"W" for the narrow/wide of two-width codes.
#include <cstddef>
#include <string>

namespace qpx::barcode {

// 2 of 5 digit patterns (five elements), shared by interleaved, industrial and matrix.
extern const char* const kTwoOfFive[10];

// Code 39: characters in value order, and their nine-element patterns.
extern const char kCode39Chars[];  // 44 characters, "*" last
extern const char* const kCode39[44];
// Full-ASCII replacement of a character below 128 (Code 39 and Code 93 share the scheme; Code 93
// writes its shift characters as "[", "]", "{", "}" for ($), (%), (/), (+)).
std::string FullAscii(unsigned char c, bool code93);

// Code 93: characters in value order ("[", "]", "{", "}" for the shifts, "*" the start/stop).
extern const char kCode93Chars[];  // 48 characters
extern const char* const kCode93[48];

// Code 128: symbol values 0..105, then the stop pattern at 106.
extern const char* const kCode128[107];

// Codabar: characters and their seven-element patterns.
extern const char kCodabarChars[];  // 20 characters
extern const char* const kCodabar[20];

// EAN/UPC left-hand odd (set A) patterns, space first; set C is the same widths bar first, set B
// set C read backwards.
extern const char* const kEanSetA[10];
extern const char* const kEan13Parity[10];  // first digit -> parity of digits 2..7 ("O"/"E")
extern const char* const kUpcEParity[10];   // check digit -> parity for number system 0

// POSTNET: five bars per digit, "1" full and "0" half.
extern const char* const kPostnet[10];

// GS1 application identifiers (searched in order, "X" matches any character).
struct AIEntry {
  const char* pattern;
  int minData, maxData;
  bool variable;
};
extern const AIEntry kAITable[];
extern const std::size_t kAITableSize;

// Intelligent Mail bar-to-character map: per bar the descender's and the ascender's character
// (0 = A .. 9 = J) and bit.
struct OneCodeBar {
  unsigned char descChar, descBit, ascChar, ascBit;
};
extern const OneCodeBar kOneCodeBars[65];

}  // namespace qpx::barcode
