// Text preparation, check digits and the encoders of every symbology but the Code 128 family.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "addins/barcode/Barcode.h"
#include "addins/barcode/BarcodeTables.h"

namespace qpx {

using namespace barcode;

namespace {

// Per-type data. `name` is the registered enum name and `display` appears in error messages;
// `numeric` makes EncodeNow trim the text and refuse parentheses.
struct TypeInfo {
  const char* name;
  const char* display;
  bool numeric;
};

// Indexed by the type's value, so the rows must follow the enumeration order exactly.
const TypeInfo kTypes[kBarcodeTypeCount] = {
    {"bcCode_2_5_interleaved", "2_5_interleaved", true},
    {"bcCode_2_5_industrial", "2_5_industrial", true},
    {"bcCode_2_5_matrix", "2_5_matrix", true},
    {"bcCode_ITF_14", "ITF_14", true},
    {"bcCode39", "Code39", false},
    {"bcCode39Extended", "Code39 Extended", false},
    {"bcCode128", "Code128", false},
    {"bcCode128A", "Code128A", false},
    {"bcCode128B", "Code128B", false},
    {"bcCode128C", "Code128C", true},
    {"bcCode93", "Code93", false},
    {"bcCode93Extended", "Code93 Extended", false},
    {"bcCodeMSI", "MSI", true},
    {"bcCodePostNet", "PostNet", true},
    {"bcCodeCodabar", "Codebar", false},
    {"bcCodeEAN8", "EAN8", true},
    {"bcCodeEAN13", "EAN13", true},
    {"bcCodeUPC_A", "UPC_A", true},
    {"bcCodeUPC_E0", "UPC_E0", true},
    {"bcCodeUPC_E1", "UPC_E1", true},
    {"bcCodeUPC_Supp2", "UPC Supp2", true},
    {"bcCodeUPC_Supp5", "UPC Supp5", true},
    {"bcCodeEAN128", "EAN128", false},
    {"bcCodeEAN128A", "EAN128A", false},
    {"bcCodeEAN128B", "EAN128B", false},
    {"bcCodeEAN128C", "EAN128C", true},
    {"bcCodeUSPSIntelligentMail", "USPS Intelligent Mail", true},
    {"bcGS1Code128", "GS1 Code128", false},
    {"bcPharmacode", "Pharmacode", true},
    {"bcDeutsche_Post_Identcode", "Deutsche Post Identcode", true},
    {"bcDeutsche_Post_Leitcode", "Deutsche Post Leitcode", true},
};

[[noreturn]] void Fail(const std::string& text) { throw EBarcodeError(text); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view s) { return std::all_of(s.begin(), s.end(), IsDigit); }

// A character as users read it in a message: printable ASCII itself, anything else as a code.
std::string Printable(unsigned char c) {
  // A printable ASCII character is shown as itself; anything else is shown as its code, so a tab
  // appears as "#9".
  if (c >= 32 && c < 127) return std::string(1, static_cast<char>(c));
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%u", static_cast<unsigned>(c));
  return buf;
}

// Positions in the message are 1-based; `t` must already be a valid type, because it indexes
// kTypes.
[[noreturn]] void FailChar(TqpxBarcodeType t, unsigned char c, std::size_t pos) {
  Fail(std::string("Character \"") + Printable(c) + "\" at position " + std::to_string(pos + 1) +
       " cannot be encoded in " + kTypes[t].display);
}

void RequireDigits(std::string_view s) {
  if (!AllDigits(s)) Fail("Barcode must be numeric");
}

std::string Trim(std::string_view s) {
  // Only space, tab, CR and LF are trimmed.
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return std::string(s.substr(b, e - b));
}

std::string PadLeft(std::string s, std::size_t n) {
  // A text already at least `n` long is returned unchanged.
  if (s.size() < n) s.insert(0, n - s.size(), '0');
  return s;
}

char Digit(int d) { return static_cast<char>('0' + d); }

// Widths "1".."4" alternating bar and space (bar first when `barFirst`).
void AppendWidths(std::string& out, std::string_view widths, bool barFirst) {
  // Width digits '1'..'4' become class 0..3: bars are '5'..'8' and spaces are '0'..'3'. For
  // example, a bar of width '3' becomes '7'.
  bool bar = barFirst;
  for (char w : widths) {
    out += static_cast<char>((bar ? '5' : '0') + (w - '1'));
    bar = !bar;
  }
}

// "N"/"W" pattern alternating bar and space, bar first.
void AppendTwoWidth(std::string& out, std::string_view pattern) {
  // A narrow element uses class 0 and a wide one class 1, for both bars and spaces.
  bool bar = true;
  for (char e : pattern) {
    out += bar ? (e == 'W' ? '6' : '5') : (e == 'W' ? '1' : '0');
    bar = !bar;
  }
}

// ---- 2 of 5 ----

std::string Interleaved(std::string_view digits) {
  // Start pattern, then digit pairs: the first digit of each pair sets the bar widths and the
  // second the space widths. The loop ignores a trailing odd digit, so callers pass an even count.
  // "605" is the stop pattern.
  std::string m = "5050";
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    const char* a = kTwoOfFive[digits[i] - '0'];
    const char* b = kTwoOfFive[digits[i + 1] - '0'];
    for (int k = 0; k < 5; ++k) {
      m += a[k] == 'W' ? '6' : '5';
      m += b[k] == 'W' ? '1' : '0';
    }
  }
  return m + "605";
}

BarcodeSymbol EncodeInterleaved(std::string s, bool checksum) {
  RequireDigits(s);
  if (s.empty()) Fail("Barcode text is empty");
  // The check digit is appended before padding. "1234" gets 8 (4·3 + 3 + 2·3 + 1 = 22), and the
  // odd "12348" is padded to "012348", which is also the shown text.
  if (checksum) s += Digit(Modulo10CheckDigit(s));
  if (s.size() % 2) s.insert(0, "0");
  return {Interleaved(s), s};
}

BarcodeSymbol EncodeIndustrial(const std::string& s) {
  RequireDigits(s);
  if (s.empty()) Fail("Barcode text is empty");
  // In industrial 2 of 5, only the bars carry the pattern: each element is a wide or narrow bar
  // followed by a narrow space.
  std::string m = "606050";
  for (char d : s)
    for (char e : std::string_view(kTwoOfFive[d - '0'])) m += e == 'W' ? "60" : "50";
  return {m + "60506", s};
}

BarcodeSymbol EncodeMatrix(const std::string& s) {
  RequireDigits(s);
  if (s.empty()) Fail("Barcode text is empty");
  // Each digit alternates bar and space from its pattern, then adds a narrow inter-character
  // space.
  std::string m = "705050";
  for (char d : s) {
    AppendTwoWidth(m, kTwoOfFive[d - '0']);
    m += '0';
  }
  return {m + "70505", s};
}

BarcodeSymbol EncodeITF14(const std::string& s) {
  // The checks run in this order, so a wrong length is reported before a bad first digit or
  // non-digits. The "33333" runs are five widest-class spaces on each side of the symbol.
  if (s.size() != 14) Fail("The length should be 14");
  if (s[0] < '1' || s[0] > '8') Fail("The first character must be 1-8");
  if (!AllDigits(s)) Fail("Only numbers are required");
  return {"33333" + Interleaved(s) + "33333", s};
}

// ---- Code 39, Code 93, Codabar, MSI, POSTNET ----

int Code39Value(char c) {
  // Only the first 43 characters are searched; the start/stop character at index 43 is never data.
  const char* p = std::char_traits<char>::find(kCode39Chars, 43, c);  // "*" is not data
  return p ? static_cast<int>(p - kCode39Chars) : -1;
}

BarcodeSymbol EncodeCode39(TqpxBarcodeType t, const std::string& text, bool checksum) {
  std::string data;
  // Extended mode maps each byte below 128 through FullAscii to plain Code 39 characters; bytes
  // from 128 up are refused at their position in the text.
  if (t == bcCode39Extended) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c >= 128) FailChar(t, c, i);
      data += FullAscii(c, false);
    }
  } else {
    data = text;
  }
  std::string m;
  AppendTwoWidth(m, kCode39[43]);
  m += '0';
  int sum = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const int v = Code39Value(data[i]);
    if (v < 0) FailChar(t, static_cast<unsigned char>(data[i]), i);
    sum += v;
    AppendTwoWidth(m, kCode39[v]);
    m += '0';
  }
  if (checksum) {
    // The check character is the sum of the data values modulo 43.
    AppendTwoWidth(m, kCode39[sum % 43]);
    m += '0';
  }
  AppendTwoWidth(m, kCode39[43]);
  return {m, text};
}

BarcodeSymbol EncodeCode93(TqpxBarcodeType t, const std::string& text) {
  std::vector<int> values;
  auto add = [&](char c, std::size_t pos) {
    // The table has 47 characters. Indexes 43..46 are the shift characters, which plain Code 93
    // refuses.
    const char* p = std::char_traits<char>::find(kCode93Chars, 47, c);
    // The shift characters are reachable only through the full-ASCII type.
    if (!p || (t == bcCode93 && p - kCode93Chars >= 43))
      Fail("TqpxBarcode:Code93 bad Data <" + text + "> (character \"" + Printable(static_cast<unsigned char>(c)) +
           "\" at position " + std::to_string(pos + 1) + ")");
    values.push_back(static_cast<int>(p - kCode93Chars));
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (t == bcCode93Extended) {
      if (c >= 128) FailChar(t, c, i);
      for (char e : FullAscii(c, true)) add(e, i);
    } else {
      add(static_cast<char>(c), i);
    }
  }
  // Weights run 1 to maxWeight from the rightmost value and then wrap to 1. The K check (weight
  // 15) includes the C check (weight 20) because C is pushed first. For values {1, 2}, C = 2·1 +
  // 1·2 = 4.
  auto weighted = [&values](int maxWeight) {
    long sum = 0;
    int w = 1;
    for (std::size_t i = values.size(); i-- > 0;) {
      sum += static_cast<long>(values[i]) * w;
      w = w == maxWeight ? 1 : w + 1;
    }
    return static_cast<int>(sum % 47);
  };
  values.push_back(weighted(20));
  values.push_back(weighted(15));
  std::string m;
  // Index 47 is the start/stop pattern, and every character is written bar first.
  AppendWidths(m, kCode93[47], true);
  for (int v : values) AppendWidths(m, kCode93[v], true);
  AppendWidths(m, kCode93[47], true);
  m += '5';  // termination bar
  return {m, text};
}

BarcodeSymbol EncodeCodabar(const std::string& text) {
  std::string data = text;
  char start = 'A', stop = 'B';
  // Optional "&A;".."&D;" tokens at either end, in any letter case, choose the start and stop
  // characters; they default to A and B. For example, "&c;123&d;" gives start C, stop D and data
  // "123".
  auto isStartStop = [](std::string_view tok) {
    return tok.size() == 3 && tok[0] == '&' && tok[2] == ';' &&
           ((tok[1] >= 'A' && tok[1] <= 'D') || (tok[1] >= 'a' && tok[1] <= 'd'));
  };
  if (data.size() >= 3 && isStartStop(std::string_view(data).substr(0, 3))) {
    start = static_cast<char>(std::toupper(static_cast<unsigned char>(data[1])));
    data.erase(0, 3);
  }
  if (data.size() >= 3 && isStartStop(std::string_view(data).substr(data.size() - 3))) {
    stop = static_cast<char>(std::toupper(static_cast<unsigned char>(data[data.size() - 2])));
    data.resize(data.size() - 3);
  }
  if (data.empty()) Fail("Barcode text is empty");
  auto pattern = [](char c) -> const char* {
    const char* p = std::char_traits<char>::find(kCodabarChars, 20, c);
    return p ? kCodabar[p - kCodabarChars] : nullptr;
  };
  std::string m;
  AppendTwoWidth(m, pattern(start));
  m += '0';
  for (std::size_t i = 0; i < data.size(); ++i) {
    const char* p = pattern(data[i]);
    // The letters A–D are refused in the data, since they serve only as start and stop characters.
    if (!p || (data[i] >= 'A' && data[i] <= 'D')) FailChar(bcCodeCodabar, static_cast<unsigned char>(data[i]), i);
    AppendTwoWidth(m, p);
    m += '0';
  }
  AppendTwoWidth(m, pattern(stop));
  // The shown text omits the start/stop tokens.
  return {m, data};
}

BarcodeSymbol EncodeMSI(const std::string& text, bool checksum) {
  RequireDigits(text);
  if (text.empty()) Fail("Barcode text is empty");
  std::string s = text;
  // The Luhn check digit is appended before encoding and is also shown.
  if (checksum) s += Digit(MsiCheckDigit(s));
  // Each digit is sent as 4 bits, high bit first: a 1 is a wide bar then a narrow space, and a 0
  // is a narrow bar then a wide space. Digit 5 (0101) gives "51605160".
  std::string m = "60";
  for (char d : s) {
    const int v = d - '0';
    for (int bit = 3; bit >= 0; --bit) m += (v >> bit) & 1 ? "60" : "51";
  }
  return {m + "515", s};
}

BarcodeSymbol EncodePostnet(const std::string& text) {
  RequireDigits(text);
  std::string s = text;
  int sum = 0;
  for (char d : s) sum += d - '0';
  const std::size_t n = s.size();
  // A text of 6, 10 or 12 digits carries its own correction digit; 5, 9 or 11 digits get one
  // appended. "12345" sums to 15, so 5 is added.
  if (n == 6 || n == 10 || n == 12) {
    // The last digit is the correction digit: it must complete a multiple of 10.
    if (sum % 10 != 0) Fail("PostNet: wrong correction digit " + s.substr(n - 1));
  } else if (n == 5 || n == 9 || n == 11) {
    s += Digit((10 - sum % 10) % 10);
  } else {
    Fail("PostNet needs 5, 9 or 11 digits");
  }
  // Frame bars surround the data. Each digit is five bars from kPostnet, full ('5') or half ('A'),
  // and each bar is followed by a class-1 space.
  std::string m = "51";
  for (char d : s)
    for (char b : std::string_view(kPostnet[d - '0'])) {
      m += b == '1' ? '5' : 'A';
      m += '1';
    }
  return {m + "5", s};
}

// ---- EAN / UPC ----

void AppendSetA(std::string& m, char d) { AppendWidths(m, kEanSetA[d - '0'], false); }
// Right-hand digits use the same widths as set A but start with a bar.
void AppendSetC(std::string& m, char d) { AppendWidths(m, kEanSetA[d - '0'], true); }
// Set B (even parity) is set A's widths reversed, starting with a space.
void AppendSetB(std::string& m, char d) {
  std::string w = kEanSetA[d - '0'];
  std::reverse(w.begin(), w.end());
  AppendWidths(m, w, false);
}

// Digits of EAN-8/EAN-13/UPC-A: with the check digit computed over the first n - 1, or the
// text padded to n as it stands.
std::string EanDigits(std::string s, std::size_t n, bool checksum, const char* lenMessage) {
  // With a checksum, the text is cut to n - 1 digits, padded and completed. EAN-13 "123" becomes
  // "000000000123" plus 6. Without a checksum, a text longer than n fails.
  RequireDigits(s);
  if (s.empty()) Fail("Barcode text is empty");
  if (checksum) {
    if (s.size() > n - 1) s.resize(n - 1);
    s = PadLeft(s, n - 1);
    s += Digit(Modulo10CheckDigit(s));
  } else {
    s = PadLeft(s, n);
  }
  if (s.size() != n) Fail(lenMessage);
  return s;
}

BarcodeSymbol EncodeEAN13(const std::string& text, bool checksum) {
  const std::string s = EanDigits(text, 13, checksum, "Invalid Text len (EAN13)");
  std::string m = "505";
  // The first digit is not drawn as bars; it selects the parity of the six left digits.
  const char* parity = kEan13Parity[s[0] - '0'];
  for (int i = 1; i <= 6; ++i) parity[i - 1] == 'E' ? AppendSetB(m, s[i]) : AppendSetA(m, s[i]);
  // Centre guard between the halves.
  m += "05050";
  for (int i = 7; i <= 12; ++i) AppendSetC(m, s[i]);
  return {m + "505", s};
}

BarcodeSymbol EncodeEAN8(const std::string& text, bool checksum) {
  const std::string s = EanDigits(text, 8, checksum, "Invalid Text len (EAN8)");
  std::string m = "505";
  for (int i = 0; i < 4; ++i) AppendSetA(m, s[i]);
  m += "05050";
  for (int i = 4; i < 8; ++i) AppendSetC(m, s[i]);
  return {m + "505", s};
}

BarcodeSymbol EncodeUPCA(const std::string& text, bool checksum) {
  const std::string s = EanDigits(text, 12, checksum, "Invalid Text len (UPC-A)");
  std::string m = "505";
  for (int i = 0; i < 6; ++i) AppendSetA(m, s[i]);
  m += "05050";
  for (int i = 6; i < 12; ++i) AppendSetC(m, s[i]);
  return {m + "505", s};
}

BarcodeSymbol EncodeUPCE(TqpxBarcodeType t, const std::string& text) {
  RequireDigits(text);
  if (text.empty()) Fail("Barcode text is empty");
  const char ns = t == bcCodeUPC_E0 ? '0' : '1';
  // The first six digits are encoded; a seventh digit, if present, must equal the check digit
  // computed from the UPC-A expansion.
  std::string six = text.size() <= 6 ? PadLeft(text, 6) : text.substr(0, 6);
  const int check = Modulo10CheckDigit(ExpandUpcE(ns, six));
  if (text.size() == 7) {
    if (text[6] != Digit(check)) Fail("Wrong check digit " + text.substr(6) + " (UPC-E): expected " + Digit(check));
  } else if (text.size() > 7) {
    Fail("Invalid Text len (UPC-E)");
  }
  // Number system 1 inverts the parity row of number system 0.
  const char* row = kUpcEParity[check];
  std::string m = "505";
  for (int i = 0; i < 6; ++i) {
    const bool even = (row[i] == 'E') == (ns == '0');
    even ? AppendSetB(m, six[i]) : AppendSetA(m, six[i]);
  }
  // The end guard is six narrow elements. The shown text is the six digits plus the check digit;
  // the number system is not shown.
  return {m + "050505", six + Digit(check)};
}

BarcodeSymbol EncodeAddOn(TqpxBarcodeType t, const std::string& text) {
  RequireDigits(text);
  if (text.empty()) Fail("Barcode text is empty");
  // For five digits, the add-on check digit picks a parity row with its first entry dropped. For
  // two digits, the value mod 4 picks it: "34" gives 34 % 4 = 2, which is "EO".
  const std::size_t n = t == bcCodeUPC_Supp5 ? 5 : 2;
  if (text.size() > n) Fail(std::string("Invalid Text len (") + kTypes[t].display + ")");
  const std::string s = PadLeft(text, n);
  std::string parity;
  if (n == 5) {
    parity = std::string(kUpcEParity[AddOnCheckDigit(s)]).substr(1);
  } else {
    static const char* const two[4] = {"OO", "OE", "EO", "EE"};
    parity = two[((s[0] - '0') * 10 + (s[1] - '0')) % 4];
  }
  // The add-on start pattern; "05" separates consecutive digits.
  std::string m = "506";
  for (std::size_t i = 0; i < n; ++i) {
    if (i) m += "05";
    parity[i] == 'E' ? AppendSetB(m, s[i]) : AppendSetA(m, s[i]);
  }
  return {m, s};
}

// ---- the rest ----

BarcodeSymbol EncodePharmacode(const std::string& text) {
  const char* msg = "Only integer value from 1 to 131 070 is allowed.";
  // At most 6 digits, and the value must lie in 1..131070.
  if (text.empty() || text.size() > 6 || !AllDigits(text)) Fail(msg);
  const long v = std::stol(text);
  if (v < 1 || v > 131070) Fail(msg);
  std::string bits;
  // The binary digits of v + 1 are built; the leading 1 is skipped by the loop below. Each
  // remaining bit is a bar: wide ('7') for 1 and narrow ('5') for 0, each followed by a space. v =
  // 1 gives "10", which yields a single narrow bar.
  for (long x = v + 1; x > 0; x /= 2) bits.insert(bits.begin(), Digit(static_cast<int>(x % 2)));
  std::string m;
  for (std::size_t i = 1; i < bits.size(); ++i) {
    m += bits[i] == '1' ? '7' : '5';
    m += '1';
  }
  // The trailing space is removed. `m` is never empty here, since v + 1 ≥ 2 has at least two bits.
  m.pop_back();
  return {m, text};
}

BarcodeSymbol EncodeOneCode(const std::string& text) {
  // Invalid input is reported with the reason Problem gives, before Bars runs.
  const std::string problem = TOneCode::Problem(text);
  if (!problem.empty()) Fail(problem);
  // Ascenders map to G, descenders to H, full bars to '5' and trackers to F; each bar is preceded
  // by a narrow space.
  std::string m = "0";
  for (char b : TOneCode::Bars(text)) {
    switch (b) {
      case 'A': m += "G0"; break;
      case 'D': m += "H0"; break;
      case 'F': m += "50"; break;
      default: m += "F0"; break;
    }
  }
  return {m, text};
}

// Identcode (11 digits) and Leitcode (13): interleaved 2 of 5 with the Deutsche Post check digit.
BarcodeSymbol EncodeDeutschePost(TqpxBarcodeType t, const std::string& text, bool checksum) {
  std::string s;
  // Dots and spaces are removed, so grouped input such as "12.345 678.901 2" is accepted.
  for (char c : text)
    if (c != '.' && c != ' ') s += c;
  RequireDigits(s);
  const std::size_t n = t == bcDeutsche_Post_Identcode ? 11 : 13;
  const char* name = t == bcDeutsche_Post_Identcode ? "Identcode" : "Leitcode";
  // n digits are completed only when checksum is set, and n + 1 digits have their last digit
  // verified. Any other count fails, including n digits without checksum.
  if (s.size() == n && checksum) {
    s += Digit(DeutschePostCheckDigit(s));
  } else if (s.size() == n + 1) {
    const int c = DeutschePostCheckDigit(std::string_view(s).substr(0, n));
    if (s[n] != Digit(c))
      Fail(std::string("Wrong check digit ") + s[n] + " (" + name + "): expected " + Digit(c));
  } else {
    Fail(std::string(name) + " needs " + std::to_string(n) + " digits and its check digit (or " + std::to_string(n) +
         " digits with the check sum calculated)");
  }
  // Groups as printed on mail items.
  std::string shown;
  // Identcode "123456789012" is shown as "12.345 678.901 2".
  if (t == bcDeutsche_Post_Identcode)
    shown = s.substr(0, 2) + "." + s.substr(2, 3) + " " + s.substr(5, 3) + "." + s.substr(8, 3) + " " + s.substr(11);
  else
    shown = s.substr(0, 5) + ". " + s.substr(5, 3) + ". " + s.substr(8, 3) + ". " + s.substr(11, 2) + " " + s.substr(13);
  return {Interleaved(s), shown};
}

}  // namespace

// ---- public helpers ----

const char* BarcodeTypeDisplayName(TqpxBarcodeType t) {
  // An out-of-range type gives "?".
  return t >= 0 && t < kBarcodeTypeCount ? kTypes[t].display : "?";
}
const char* BarcodeTypeName(TqpxBarcodeType t) { return t >= 0 && t < kBarcodeTypeCount ? kTypes[t].name : "?"; }
bool IsNumericBarcode(TqpxBarcodeType t) { return t >= 0 && t < kBarcodeTypeCount && kTypes[t].numeric; }

bool IsCode128Family(TqpxBarcodeType t) {
  // These ranges rely on the enumeration order.
  return (t >= bcCode128 && t <= bcCode128C) || (t >= bcCodeEAN128 && t <= bcCodeEAN128C) || t == bcGS1Code128;
}

bool IsEanUpcBarcode(TqpxBarcodeType t) {
  return t == bcCodeEAN8 || t == bcCodeEAN13 || t == bcCodeUPC_A || t == bcCodeUPC_E0 || t == bcCodeUPC_E1;
}

bool IsWidthCodedBarcode(TqpxBarcodeType t) {
  // For these types, ComputeModuleWidths ignores the ratio and uses 2.
  return IsCode128Family(t) || IsEanUpcBarcode(t) || t == bcCodeUPC_Supp2 || t == bcCodeUPC_Supp5 || t == bcCode93 ||
         t == bcCode93Extended || t == bcPharmacode || t == bcCodePostNet || t == bcCodeUSPSIntelligentMail;
}

// Weights 3 and 1 alternate from the rightmost digit, and the result is the complement to the next
// multiple of 10. "1234" gives 22, so 8.
int Modulo10CheckDigit(std::string_view digits) {
  int sum = 0, w = 3;
  for (std::size_t i = digits.size(); i-- > 0;) {
    sum += (digits[i] - '0') * w;
    w = 4 - w;
  }
  return (10 - sum % 10) % 10;
}

// Weights 3 and 9 alternate from the right, with no complement. "12345" gives 15 + 36 + 9 + 18 + 3
// = 81, so 1.
int AddOnCheckDigit(std::string_view digits) {
  int sum = 0, w = 3;
  for (std::size_t i = digits.size(); i-- > 0;) {
    sum += (digits[i] - '0') * w;
    w = 12 - w;
  }
  return sum % 10;
}

// "1234" gives 8 + 3 + 4 + 1 = 16 after doubling 4 and 2, so the check digit is 4.
int MsiCheckDigit(std::string_view digits) {
  int sum = 0;
  bool doubled = true;
  for (std::size_t i = digits.size(); i-- > 0;) {
    int d = digits[i] - '0';
    if (doubled) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
    sum += d;
    doubled = !doubled;
  }
  return (10 - sum % 10) % 10;
}

int DeutschePostCheckDigit(std::string_view digits) {
  int sum = 0;
  // Weights 4 and 9 alternate from the left digit. "12" gives 4 + 18 = 22, so 8.
  for (std::size_t i = 0; i < digits.size(); ++i) sum += (digits[i] - '0') * (i % 2 == 0 ? 4 : 9);
  return (10 - sum % 10) % 10;
}

std::string ExpandUpcE(char ns, std::string_view d) {
  std::string a(1, ns);
  // The last digit chooses where the zeros go. Number system '0' with "123453" expands to
  // "01230000045".
  switch (d[5]) {
    case '0':
    case '1':
    case '2': a += std::string(d.substr(0, 2)) + d[5] + "0000" + std::string(d.substr(2, 3)); break;
    case '3': a += std::string(d.substr(0, 3)) + "00000" + std::string(d.substr(3, 2)); break;
    case '4': a += std::string(d.substr(0, 4)) + "00000" + d[4]; break;
    default: a += std::string(d.substr(0, 5)) + "0000" + d[5]; break;
  }
  return a;
}

int ModuleElementWidth(char c, const int m[4]) {
  if (c >= '0' && c <= '3') return m[c - '0'];
  if (c >= '5' && c <= '8') return m[c - '5'];
  if (c >= 'A' && c <= 'D') return m[c - 'A'];
  // F, G and H all have the width of class 0; an unknown character gives -1.
  if (c == 'F' || c == 'G' || c == 'H') return m[0];
  return -1;
}

// ---- TqpxBarcode ----

TqpxBarcode::TqpxBarcode() {
  font_.name = "Arial";
  font_.size = 9;
}

void TqpxBarcode::SetTyp(TqpxBarcodeType v) {
  // The type is checked before it is stored, so an invalid value leaves the encoder unchanged.
  if (v < 0 || v >= kBarcodeTypeCount) throw EBarcodeError(std::string(ClassName()) + ": wrong BarcodeType");
  typ_ = v;
  // Each type change overwrites Modul: 3 for Intelligent Mail, 1 for every other type.
  modul_ = v == bcCodeUSPSIntelligentMail ? 3 : 1;
}

void TqpxBarcode::Assign(const TqpxBarcode& s) {
  // Copies the settings but not the font, the module widths or the cache; Encode compares its
  // cache key again before reuse.
  height_ = s.height_;
  text_ = s.text_;
  Top = s.Top;
  Left = s.Left;
  modul_ = s.modul_;
  ratio_ = s.ratio_;
  typ_ = s.typ_;
  checksum_ = s.checksum_;
  angle_ = s.angle_;
  color_ = s.color_;
  colorBar_ = s.colorBar_;
  checkSumMethod_ = s.checkSumMethod_;
}

void TqpxBarcode::ComputeModuleWidths() {
  double r = ratio_;
  // Width-coded types use a ratio of 2 without touching ratio_. Other types clamp ratio_ to 2..3
  // (at least 2.25 for matrix) and store the result. With Modul 2 and ratio 2.5, the widths are 2,
  // 5, 7 and 10.
  if (IsWidthCodedBarcode(typ_)) {
    r = 2;
  } else {
    const double lo = typ_ == bcCode_2_5_matrix ? 2.25 : 2.0;
    if (!(r >= lo)) r = lo;  // NaN too
    if (r > 3) r = 3;
    ratio_ = r;
  }
  m_[0] = modul_;
  m_[1] = static_cast<int>(std::lrint(modul_ * r));
  m_[2] = m_[1] * 3 / 2;
  m_[3] = 2 * m_[1];
}

const BarcodeSymbol& TqpxBarcode::Encode() {
  // Widths are computed first, so the clamped ratio is what the cache key compares.
  ComputeModuleWidths();
  if (cached_ && cText_ == text_ && cTyp_ == typ_ && cChecksum_ == checksum_ && cMethod_ == checkSumMethod_ &&
      cModul_ == modul_ && cRatio_ == ratio_)
    return symbol_;
  // The cache is invalidated before encoding, so an EBarcodeError leaves no stale symbol, and the
  // next call encodes again.
  cached_ = false;
  symbol_ = EncodeNow();
  cText_ = text_;
  cTyp_ = typ_;
  cChecksum_ = checksum_;
  cMethod_ = checkSumMethod_;
  cModul_ = modul_;
  cRatio_ = ratio_;
  cached_ = true;
  return symbol_;
}

std::string_view Code128ShownText(std::string_view text);
BarcodeSymbol EncodeCode128Family(TqpxBarcodeType t, const std::string& text, bool checksum);

BarcodeSymbol TqpxBarcode::EncodeNow() {
  // The range check precedes any use of kTypes, such as in IsNumericBarcode below.
  if (typ_ < 0 || typ_ >= kBarcodeTypeCount) Fail(std::string(ClassName()) + ": wrong BarcodeType");
  if (text_.size() > kMaxBarcodeText)
    Fail("The barcode text has " + std::to_string(text_.size()) + " characters; at most " +
         std::to_string(kMaxBarcodeText) + " are allowed");
  std::string text = text_;
  // Only numeric types are trimmed. Parentheses are refused, except for 128C and EAN128C, whose
  // texts go on to the Code 128 encoder.
  if (IsNumericBarcode(typ_)) {
    text = Trim(text);
    if (typ_ != bcCode128C && typ_ != bcCodeEAN128C && (text.find('(') != std::string::npos || text.find(')') != std::string::npos))
      Fail("Barcode must be numeric");
  }
  // This check sees the trimmed text, so a numeric text of spaces alone is reported as empty.
  if (text.empty()) Fail("Barcode text is empty");
  const bool check = checksum_;
  switch (typ_) {
    case bcCode_2_5_interleaved: return EncodeInterleaved(text, check);
    case bcCode_2_5_industrial: return EncodeIndustrial(text);
    case bcCode_2_5_matrix: return EncodeMatrix(text);
    case bcCode_ITF_14: return EncodeITF14(text);
    case bcCode39:
    case bcCode39Extended: return EncodeCode39(typ_, text, check);
    case bcCode93:
    case bcCode93Extended: return EncodeCode93(typ_, text);
    case bcCodeMSI: return EncodeMSI(text, check);
    case bcCodePostNet: return EncodePostnet(text);
    case bcCodeCodabar: return EncodeCodabar(text);
    // EAN/UPC compute a check digit only when checksum is set and the method is not csmNone; other
    // types look at checksum alone.
    case bcCodeEAN8: return EncodeEAN8(text, check && checkSumMethod_ != csmNone);
    case bcCodeEAN13: return EncodeEAN13(text, check && checkSumMethod_ != csmNone);
    case bcCodeUPC_A: return EncodeUPCA(text, check && checkSumMethod_ != csmNone);
    case bcCodeUPC_E0:
    case bcCodeUPC_E1: return EncodeUPCE(typ_, text);
    case bcCodeUPC_Supp2:
    case bcCodeUPC_Supp5: return EncodeAddOn(typ_, text);
    case bcCodeUSPSIntelligentMail: return EncodeOneCode(text);
    case bcPharmacode: return EncodePharmacode(text);
    case bcDeutsche_Post_Identcode:
    case bcDeutsche_Post_Leitcode: return EncodeDeutschePost(typ_, text, check);
    // Only the Code 128 family reaches this default, since the type range was checked and every
    // other type has its own case.
    default: return EncodeCode128Family(typ_, text, check);
  }
}

long TqpxBarcode::Width() {
  const BarcodeSymbol& s = Encode();
  long w = 0;
  // The width is the sum of the element widths for the current module widths. With Modul 1 and
  // ratio 2, classes 0..3 count 1, 2, 3 and 4 modules.
  for (char c : s.modules) {
    const int e = ModuleElementWidth(c, m_);
    if (e < 0) Fail(std::string(ClassName()) + ": internal Error");
    w += e;
  }
  return w;
}

}  // namespace qpx
