/*
 * Holds the constant pattern tables that the barcode encoders index by symbol value, plus
 * FullAscii, which rewrites one byte as the one or two characters that Code 39 and Code 93 can
 * encode. Each pattern array runs in parallel with a character string: a character's position in
 * kCode39Chars, kCode93Chars or kCodabarChars is its index in the matching array, so each pair
 * must keep the same order and length. FullAscii only emits characters found in those strings, so
 * its output can be looked up character by character. kAITable is searched in order, so its row
 * order is part of its meaning.
 */
#include "addins/barcode/BarcodeTables.h"

namespace qpx::barcode {

// Each digit's pattern has exactly two W among its five elements, and the index is the digit, e.g.
// kTwoOfFive[3] is the pattern for 3.
const char* const kTwoOfFive[10] = {"NNWWN", "WNNNW", "NWNNW", "WWNNN", "NNWNW",
                                    "WNWNN", "NWWNN", "NNNWW", "WNNWN", "NWNWN"};

// A character's position here is the index used in kCode39, so these 44 characters and the 44
// patterns below must stay in step; '*' is at index 43.
const char kCode39Chars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*";
// Nine elements per character, in kCode39Chars order, e.g. kCode39[10] is 'A' and kCode39[36] is
// '-'.
const char* const kCode39[44] = {
    "NNNWWNWNN", "WNNWNNNNW", "NNWWNNNNW", "WNWWNNNNN", "NNNWWNNNW", "WNNWWNNNN", "NNWWWNNNN", "NNNWNNWNW",
    "WNNWNNWNN", "NNWWNNWNN",  // 0-9
    "WNNNNWNNW", "NNWNNWNNW", "WNWNNWNNN", "NNNNWWNNW", "WNNNWWNNN", "NNWNWWNNN", "NNNNNWWNW", "WNNNNWWNN",
    "NNWNNWWNN", "NNNNWWWNN",  // A-J
    "WNNNNNNWW", "NNWNNNNWW", "WNWNNNNWN", "NNNNWNNWW", "WNNNWNNWN", "NNWNWNNWN", "NNNNNNWWW", "WNNNNNWWN",
    "NNWNNNWWN", "NNNNWNWWN",  // K-T
    "WWNNNNNNW", "NWWNNNNNW", "WWWNNNNNN", "NWNNWNNNW", "WWNNWNNNN", "NWWNWNNNN",  // U-Z
    "NWNNNNWNW", "WWNNNNWNN", "NWWNNNWNN", "NWNWNWNNN", "NWNWNNNWN", "NWNNNWNWN", "NNNWNWNWN",  // - . sp $ / + %
    "NWNNWNWNN",  // *
};

// An empty result marks a byte of 128 or above, which has no replacement.
std::string FullAscii(unsigned char c, bool code93) {
  // Code 93 writes the four shift characters as its separate symbols '[', ']', '{', '}', which
  // kCode93Chars lists apart from the literal '$', '%', '/', '+'.
  const char dollar = code93 ? '[' : '$', percent = code93 ? ']' : '%', slash = code93 ? '{' : '/',
             plus = code93 ? '}' : '+';
  // Builds the two-character escape: the shift character first, then the letter it modifies.
  auto pair = [](char shift, char letter) { return std::string{shift, letter}; };
  // NUL has no slot in the control range below, so it takes percent U.
  if (c == 0) return pair(percent, 'U');
  // Control codes 1..26 map to dollar plus A..Z, e.g. 10 (line feed) gives "$J", or "[J" for Code
  // 93.
  if (c <= 26) return pair(dollar, static_cast<char>('A' + c - 1));
  // Codes 27..31 continue with percent A..E, e.g. 29 gives "%C".
  if (c <= 31) return pair(percent, static_cast<char>('A' + c - 27));
  // Only these characters pass through unchanged; '$', '%', '/', '+' and '*' are also in the
  // symbol sets but fall through to escapes, because the first four serve as shifts and '*' as
  // start/stop.
  if (c == ' ' || c == '-' || c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))
    return std::string(1, static_cast<char>(c));
  // Punctuation 33..44 ('!' through ',') maps to slash A..L, so '$' (36) becomes "/D" and '+' (43)
  // becomes "/K".
  if (c >= 33 && c <= 44) return pair(slash, static_cast<char>('A' + c - 33));
  // '-' and '.' were already returned literally and the digits fill 48..57, so only '/' and ':'
  // remain in this area; they take O and Z.
  if (c == '/') return pair(slash, 'O');
  if (c == ':') return pair(slash, 'Z');
  // ';' through '?' (59..63) map to percent F..J.
  if (c >= 59 && c <= 63) return pair(percent, static_cast<char>('F' + c - 59));
  if (c == '@') return pair(percent, 'V');
  // '[' through '_' (91..95) map to percent K..O.
  if (c >= 91 && c <= 95) return pair(percent, static_cast<char>('K' + c - 91));
  if (c == '`') return pair(percent, 'W');
  // A lowercase letter becomes the plus shift followed by its uppercase form, e.g. 'a' gives "+A".
  if (c >= 'a' && c <= 'z') return pair(plus, static_cast<char>('A' + c - 'a'));
  // Codes 123..127 map to percent P..T, so DEL (127) gives "%T".
  if (c >= 123 && c <= 127) return pair(percent, static_cast<char>('P' + c - 123));
  // Reached only for 128..255.
  return {};
}

// Indices 0..42 match kCode39Chars, the four shift symbols follow at 43..46, and '*' is at 47.
const char kCode93Chars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%[]{}*";
// Six widths per character, e.g. "131112" for '0' spans 1+3+1+1+1+2 = 9 modules.
const char* const kCode93[48] = {
    "131112", "111213", "111312", "111411", "121113", "121212", "121311", "111114", "131211", "141111",  // 0-9
    "211113", "211212", "211311", "221112", "221211", "231111", "112113", "112212", "112311", "122112",  // A-J
    "132111", "111123", "111222", "111321", "121122", "131121", "212112", "212211", "211122", "211221",  // K-T
    "221121", "222111", "112122", "112221", "122121", "123111",                                          // U-Z
    "121131", "311112", "311211", "321111", "112131", "113121", "211131",  // - . sp $ / + %
    "121221", "312111", "311121", "122211",                                // ($) (%) (/) (+)
    "111141",                                                              // start/stop
};

// Indexed by symbol value; the value-0 pattern "212222" spans 2+1+2+2+2+2 = 11 modules, while the
// stop at index 106 has seven elements totalling 13.
const char* const kCode128[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",  // 0
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",  // 10
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",  // 20
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",  // 30
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",  // 40
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",  // 50
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",  // 60
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",  // 70
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",  // 80
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",  // 90
    "114131", "311141", "411131", "211412", "211214", "211232",                                          // 100
    "2331112",                                                                                           // stop
};

// A..D sit at 16..19, after the ten digits and six punctuation characters.
const char kCodabarChars[] = "0123456789-$:/.+ABCD";
// Seven elements per character, in kCodabarChars order, e.g. kCodabar[10] is '-'.
const char* const kCodabar[20] = {
    "NNNNNWW", "NNNNWWN", "NNNWNNW", "WWNNNNN", "NNWNNWN", "WNNNNWN", "NWNNNNW", "NWNNWNN", "NWWNNNN", "WNNWNNN",
    "NNNWWNN", "NNWWNNN", "WNNNWNW", "WNWNNNW", "WNWNWNN", "NNWNWNW",  // - $ : / . +
    "NNWWNWN", "NWNWNNW", "NNNWNWW", "NNNWWWN",                        // A B C D
};

// The four widths of each digit sum to seven modules, e.g. "3211" for 0.
const char* const kEanSetA[10] = {"3211", "2221", "2122", "1411", "1132", "1231", "1114", "1312", "1213", "3112"};
// For leading digit 5, "OEEOOE" puts digits 2, 5 and 6 in the odd set and digits 3, 4 and 7 in the
// even set.
const char* const kEan13Parity[10] = {"OOOOOO", "OOEOEE", "OOEEOE", "OOEEEO", "OEOOEE",
                                      "OEEOOE", "OEEEOO", "OEOEOE", "OEOEEO", "OEEOEO"};
// E.g. check digit 0 gives "EEEOOO": the first three of the six encoded digits use the even set
// and the last three the odd set.
const char* const kUpcEParity[10] = {"EEEOOO", "EEOEOO", "EEOOEO", "EEOOOE", "EOEEOO",
                                     "EOOEEO", "EOOOEE", "EOEOEO", "EOEOOE", "EOOEOE"};

// Each digit has exactly two full bars among its five, e.g. 1 is "00011".
const char* const kPostnet[10] = {"11000", "00011", "00101", "00110", "01001",
                                  "01010", "01100", "10001", "10010", "10100"};

// Order matters because the first matching row wins: "710".."713" come before "71X", and "90"
// before "9X", although the wildcard rows would also match them. minData and maxData bound the
// data length after the AI, e.g. "00" needs exactly 18 characters and "10" takes 1 to 20.
const AIEntry kAITable[] = {
    {"00", 18, 18, false},   {"01", 14, 14, false},   {"02", 14, 14, false},   {"10", 1, 20, true},
    {"11", 6, 6, false},     {"12", 6, 6, false},     {"13", 6, 6, false},     {"15", 6, 6, false},
    {"16", 6, 6, false},     {"17", 6, 6, false},     {"20", 2, 2, false},     {"21", 1, 20, true},
    {"22", 1, 20, true},     {"240", 1, 30, true},    {"241", 1, 30, true},    {"242", 1, 6, true},
    {"243", 1, 20, true},    {"250", 1, 30, true},    {"251", 1, 30, true},    {"253", 13, 30, true},
    {"254", 1, 20, true},    {"255", 13, 25, true},   {"30", 1, 8, true},      {"31XX", 6, 6, false},
    {"32XX", 6, 6, false},   {"33XX", 6, 6, false},   {"34XX", 6, 6, false},   {"35XX", 6, 6, false},
    {"36XX", 6, 6, false},   {"37", 1, 8, true},      {"390X", 1, 15, true},   {"391X", 3, 18, true},
    {"392X", 1, 15, true},   {"393X", 3, 18, true},   {"394X", 4, 4, true},    {"400", 1, 30, true},
    {"401", 1, 30, true},    {"402", 17, 17, true},   {"403", 1, 30, true},    {"41X", 13, 13, false},
    {"420", 1, 20, true},    {"421", 3, 12, true},    {"422", 3, 3, true},     {"423", 3, 15, true},
    {"424", 3, 3, true},     {"425", 3, 15, true},    {"426", 3, 3, true},     {"7001", 13, 13, true},
    {"7002", 1, 30, true},   {"7003", 10, 10, true},  {"7004", 1, 4, true},    {"7005", 1, 12, true},
    {"7006", 6, 6, true},    {"7007", 6, 12, true},   {"7008", 1, 3, true},    {"7009", 1, 10, true},
    {"7010", 1, 2, true},    {"7020", 1, 20, true},   {"7021", 1, 20, true},   {"7022", 1, 20, true},
    {"7023", 1, 30, true},   {"703X", 3, 30, true},   {"710", 1, 20, true},    {"711", 1, 20, true},
    {"712", 1, 20, true},    {"713", 1, 20, true},    {"71X", 1, 20, true},    {"8001", 14, 14, true},
    {"8002", 1, 20, true},   {"8003", 14, 30, true},  {"8004", 1, 30, true},   {"8005", 6, 6, true},
    {"8006", 18, 18, true},  {"8007", 1, 34, true},   {"8008", 8, 12, true},   {"8010", 1, 30, true},
    {"8011", 1, 12, true},   {"8012", 1, 20, true},   {"8013", 1, 30, true},   {"8017", 18, 18, true},
    {"8018", 18, 18, true},  {"8019", 1, 10, true},   {"8020", 1, 25, true},   {"8110", 1, 70, true},
    {"8111", 4, 4, true},    {"8112", 1, 70, true},   {"8200", 1, 70, true},   {"90", 1, 30, true},
    {"9X", 1, 90, true},
};
// Derived from the initializer, so rows can be added or removed without updating a count.
const std::size_t kAITableSize = sizeof(kAITable) / sizeof(kAITable[0]);

// Characters A..J are 0..9.
const OneCodeBar kOneCodeBars[65] = {
    {7, 2, 4, 3},   {1, 10, 0, 0},  {9, 12, 2, 8},  {5, 5, 6, 11},  {8, 9, 3, 1},   // 1-5
    {0, 1, 5, 12},  {2, 5, 1, 8},   {4, 4, 9, 11},  {6, 3, 8, 10},  {3, 9, 7, 6},   // 6-10
    {5, 11, 1, 4},  {8, 5, 2, 12},  {9, 10, 0, 2},  {7, 1, 6, 7},   {3, 6, 4, 9},   // 11-15
    {0, 3, 8, 6},   {6, 4, 2, 7},   {1, 1, 9, 9},   {7, 10, 5, 2},  {4, 0, 3, 8},   // 16-20
    {6, 2, 0, 4},   {8, 11, 1, 0},  {9, 8, 3, 12},  {2, 6, 7, 7},   {5, 1, 4, 10},  // 21-25
    {1, 12, 6, 9},  {7, 3, 8, 0},   {5, 8, 9, 7},   {4, 6, 2, 10},  {3, 4, 0, 5},   // 26-30
    {8, 4, 5, 7},   {7, 11, 1, 9},  {6, 0, 9, 6},   {0, 6, 4, 8},   {2, 1, 3, 2},   // 31-35
    {5, 9, 8, 12},  {4, 11, 6, 1},  {9, 5, 7, 4},   {3, 3, 1, 2},   {0, 7, 2, 0},   // 36-40
    {1, 3, 4, 1},   {6, 10, 3, 5},  {8, 7, 9, 4},   {2, 11, 5, 6},  {0, 8, 7, 12},  // 41-45
    {4, 2, 8, 1},   {5, 10, 3, 0},  {9, 3, 0, 9},   {6, 5, 2, 4},   {7, 8, 1, 7},   // 46-50
    {5, 0, 4, 5}, {2, 3, 0, 11}, {6, 12, 9, 2}, {3, 11, 1, 6}, {8, 8, 8, 2},  // 51-55
    {5, 4, 0, 10}, {4, 12, 9, 1}, {6, 8, 3, 10}, {8, 3, 6, 6}, {7, 0, 3, 7},  // 56-60
    {4, 7, 7, 5}, {0, 12, 1, 11}, {2, 9, 9, 0}, {2, 2, 5, 3}, {1, 5, 7, 9},  // 61-65
};

}  // namespace qpx::barcode
