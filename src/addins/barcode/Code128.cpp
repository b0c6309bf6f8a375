// The Code 128 family: escape tokens, automatic code sets, GS1 element strings and symbol values.
#include <cctype>

#include "addins/barcode/Barcode.h"
#include "addins/barcode/BarcodeTables.h"

namespace qpx {

using namespace barcode;

namespace {

[[noreturn]] void Invalid() { throw EBarcodeError("Invalid Barcode"); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The escape letter of a token at `i` ("&A;" -> 'A'), or 0.
char EscapeAt(std::string_view s, std::size_t i) {
  // A token is exactly three characters, '&', a letter or digit, ';', and the letter is matched in
  // either case, so "&b;" gives 'B'; '1' to '4' are the function tokens that Code128Values turns
  // into FNC values, and any other character in the middle means no token.
  if (i + 2 >= s.size() || s[i] != '&' || s[i + 2] != ';') return 0;
  const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i + 1])));
  return (c >= 'A' && c <= 'C') || c == 'S' || (c >= '1' && c <= '4') ? c : 0;
}

std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains the searched text,
  // such as "(" becoming "&1;", is not scanned again.
  for (std::size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size()) s.replace(p, from.size(), to);
  return s;
}

// "&FNC1;" in any case becomes "&1;".
std::string NormaliseFnc1(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    // Needs six characters from i; the letters match in any case but the digit must be '1', so
    // "&fnc1;" becomes "&1;" and "&FNC2;" is copied unchanged.
    if (text.size() - i >= 6 && text[i] == '&' && text[i + 5] == ';' &&
        std::toupper(static_cast<unsigned char>(text[i + 1])) == 'F' &&
        std::toupper(static_cast<unsigned char>(text[i + 2])) == 'N' &&
        std::toupper(static_cast<unsigned char>(text[i + 3])) == 'C' && text[i + 4] == '1') {
      out += "&1;";
      i += 6;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// With setTokensOnly, only the set and shift tokens (A, B, C, S) are removed and the function
// tokens stay; otherwise every recognised token goes; text such as "&x;" is always kept.
std::string StripTokens(std::string_view s, bool setTokensOnly) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const char e = EscapeAt(s, i);
    if (e && (!setTokensOnly || e == 'A' || e == 'B' || e == 'C' || e == 'S')) {
      i += 3;
    } else {
      out += s[i++];
    }
  }
  return out;
}

// kEither marks a character valid in both set A and set B, kC the start of a digit run worth set
// C.
enum Cls { kA, kB, kEither, kC };

// Set A covers codes 0..95 (controls and upper case), set B 32..127, so 32..95 lie in both.
bool InSetA(unsigned char c) { return c < 96; }
bool InSetB(unsigned char c) { return c >= 32 && c < 128; }

Cls ClassAt(std::string_view s, std::size_t i) {
  std::size_t run = 0;
  while (i + run < s.size() && IsDigit(s[i + run])) ++run;
  // Needs four or more digits at i and at least five characters left from i, so "AB1234" at i = 2
  // is not kC while "12345" at 0 is.
  if (run >= 4 && s.size() - i >= 5) return kC;
  const auto c = static_cast<unsigned char>(s[i]);
  if (InSetA(c) && InSetB(c)) return kEither;
  if (InSetB(c)) return kB;
  return kA;
}

bool HasFnc2To4(std::string_view prefix) {
  // The prefix is a row of three-character tokens, so only every third character, the token
  // letter, is checked.
  for (std::size_t i = 0; i + 2 < prefix.size(); i += 3)
    if (prefix[i + 1] >= '2' && prefix[i + 1] <= '4') return true;
  return false;
}

}  // namespace

std::string Code128AutoSets(std::string_view text) {
  std::string out;
  char cur = 0;
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto setTo = [&](char set) {
    if (cur != set) {
      out += '&';
      out += set;
      out += ';';
      cur = set;
    }
  };
  // Each pass gathers the escape tokens before a piece of text into prefix and writes them after
  // any set switch, so they are encoded in the set the following text uses.
  while (i < n) {
    std::string prefix;
    while (EscapeAt(text, i)) {
      prefix.append(text.substr(i, 3));
      i += 3;
    }
    // FNC2..FNC4 exist only in sets A and B.
    const bool needsAB = HasFnc2To4(prefix);
    if (i >= n) {
      // Tokens at the end of the text still need a set: B when none is chosen yet, or when set C
      // cannot carry FNC2..FNC4.
      if (cur == 0 || (cur == 'C' && needsAB)) setTo('B');
      out += prefix;
      break;
    }
    const Cls cls = ClassAt(text, i);
    if (cls == kC) {
      std::size_t run = 0;
      while (i + run < n && IsDigit(text[i + run])) ++run;
      // Set C encodes digit pairs, so an odd digit is left for the next pass: "12345" sends "1234"
      // to C and "5", now a one-digit run, goes to A or B.
      run -= run % 2;
      // These function tokens are written while still in A or B, before the switch to C.
      if (needsAB) {
        if (cur != 'A' && cur != 'B') setTo('B');
        out += prefix;
        prefix.clear();
      }
      setTo('C');
      out += prefix;
      out.append(text.substr(i, run));
      i += run;
      continue;
    }
    Cls runCls = cls;
    std::size_t j = i + 1;
    // The run grows over characters that fit either set; the first character that fits only one
    // fixes the set, and the run stops at a character needing the other set or at a set C run; a
    // run of kEither characters alone ends up in B.
    for (; j < n; ++j) {
      const Cls c = ClassAt(text, j);
      if (c == kC) break;
      if (c == kEither) continue;
      if (runCls == kEither) runCls = c;
      else if (c != runCls) break;
    }
    const char set = runCls == kA ? 'A' : 'B';
    // A single character of the other set is shifted with "&S;" and cur stays as it was; for
    // example in set B a lone tab followed by 'a' gives "&S;" then the tab.
    if (j - i == 1 && (cur == 'A' || cur == 'B') && cur != set) {
      out += prefix;
      out += "&S;";
      out += text[i];
    } else {
      setTo(set);
      out += prefix;
      out.append(text.substr(i, j - i));
    }
    i = j;
  }
  return out;
}

// Turns "(AI)data" elements into FNC1-led Code 128 data; any malformed piece makes the whole
// result empty, which the caller treats as invalid.
std::string GS1ElementString(std::string_view text) {
  if (text.size() <= 2) return {};
  std::string out = "&1;";
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    if (text[i] != '(') return {};
    ++i;
    const AIEntry* ai = nullptr;
    // The first table entry whose pattern matches wins; an 'X' in a pattern matches any character.
    for (std::size_t k = 0; k < kAITableSize && !ai; ++k) {
      const std::string_view pat = kAITable[k].pattern;
      if (pat.size() > n - i) continue;
      bool match = true;
      for (std::size_t p = 0; p < pat.size() && match; ++p) match = pat[p] == 'X' || pat[p] == text[i + p];
      if (match) ai = &kAITable[k];
    }
    if (!ai) return {};
    const std::size_t aiLen = std::string_view(ai->pattern).size();
    const std::string_view id = text.substr(i, aiLen);
    i += aiLen;
    if (i >= n || text[i] != ')') return {};
    ++i;
    std::size_t len;
    if (!ai->variable) {
      len = static_cast<std::size_t>(ai->maxData);
      // Fixed-length data takes exactly maxData characters; if more text follows that does not
      // start with '(', the next pass returns empty.
      if (n - i < len) return {};
    } else {
      // Variable-length data runs to the next '(' or the end and must hold between minData and
      // maxData characters.
      const std::size_t end = text.find('(', i);
      len = (end == std::string_view::npos ? n : end) - i;
      if (len < static_cast<std::size_t>(ai->minData) || len > static_cast<std::size_t>(ai->maxData)) return {};
    }
    out.append(id);
    out.append(text.substr(i, len));
    i += len;
    // The FNC1 separator follows only variable-length data, and only when another element comes
    // after it.
    if (ai->variable && i < n) out += "&1;";
  }
  return out;
}

std::vector<int> Code128Values(std::string_view s) {
  std::vector<int> v;
  auto tokenStart = [&](std::size_t i) { return EscapeAt(s, i); };
  // The text must open with a set token; its letter picks the start value 103, 104 or 105, and a
  // shift or function token first is rejected.
  if (!tokenStart(0)) Invalid();
  char set = static_cast<char>(std::toupper(static_cast<unsigned char>(s[1])));
  if (set < 'A' || set > 'C') Invalid();
  v.push_back(103 + (set - 'A'));
  std::size_t i = 3;
  // In set A, controls 0..31 map to 64..95 and 32..95 to 0..63; in set B, 32..127 map to 0..95, so
  // 'A' (65) is 33 and a tab (9) in set A is 73; anything else throws.
  auto charValue = [](char inSet, unsigned char c) {
    if (inSet == 'A') {
      if (c < 32) return static_cast<int>(c) + 64;
      if (c < 96) return static_cast<int>(c) - 32;
    } else if (c >= 32 && c < 128) {
      return static_cast<int>(c) - 32;
    }
    Invalid();
  };
  while (i < s.size()) {
    if (const char e = tokenStart(i)) {
      i += 3;
      switch (e) {
        case 'A':
          // A switch value (101 to A, 100 to B, 99 to C) is emitted only when the set actually
          // changes.
          if (set != 'A') v.push_back(101), set = 'A';
          break;
        case 'B':
          if (set != 'B') v.push_back(100), set = 'B';
          break;
        case 'C':
          if (set != 'C') v.push_back(99), set = 'C';
          break;
        case 'S': {
          // A shift needs a plain character right after it and is not allowed from set C; that one
          // character is encoded in the opposite one of A and B.
          if (set == 'C' || i >= s.size() || tokenStart(i)) Invalid();
          v.push_back(98);
          v.push_back(charValue(set == 'A' ? 'B' : 'A', static_cast<unsigned char>(s[i])));
          ++i;
          break;
        }
        case '1': v.push_back(102); break;
        case '2':
          if (set == 'C') Invalid();
          v.push_back(97);
          break;
        case '3':
          if (set == 'C') Invalid();
          v.push_back(96);
          break;
        default:  // FNC4
          if (set == 'C') Invalid();
          // The FNC4 value depends on the current set: 101 in set A, 100 in set B.
          v.push_back(set == 'A' ? 101 : 100);
          break;
      }
      continue;
    }
    if (set == 'C') {
      // Set C takes two digits per value, so "07" gives 7; an odd digit or a non-digit throws.
      if (i + 1 >= s.size() || !IsDigit(s[i]) || !IsDigit(s[i + 1])) Invalid();
      v.push_back((s[i] - '0') * 10 + (s[i + 1] - '0'));
      i += 2;
    } else {
      v.push_back(charValue(set, static_cast<unsigned char>(s[i])));
      ++i;
    }
  }
  // A start value alone is rejected.
  if (v.size() < 2) Invalid();
  long sum = v[0];
  // The start value has weight 1 and each later value its position: &B;A gives 104 + 1*33 = 137,
  // and 137 % 103 = 34.
  for (std::size_t k = 1; k < v.size(); ++k) sum += static_cast<long>(k) * v[k];
  v.push_back(static_cast<int>(sum % 103));
  return v;
}

BarcodeSymbol EncodeCode128Family(TqpxBarcodeType t, const std::string& text, bool checksum) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Bytes above 127 are rejected before any tokens are handled; the reported position counts
    // from 1.
    if (c >= 128)
      throw EBarcodeError(std::string("Character #") + std::to_string(c) + " at position " + std::to_string(i + 1) +
                          " cannot be encoded in " + BarcodeTypeDisplayName(t) + " (ASCII only)");
  }
  std::string s = NormaliseFnc1(text);
  const bool ean = t >= bcCodeEAN128 && t <= bcCodeEAN128C;
  // The digits are checked after tokens and parentheses are taken out: 19 digits starting "00" or
  // 15 starting "01"/"02", with the check digit computed over everything after the two AI digits
  // and appended to the end of s.
  if (ean && checksum) {
    // Only an SSCC (00) or a GTIN (01, 02) one digit short of its check digit gets one, computed
    // over the element's data.
    std::string plain;
    for (char c : StripTokens(s, false))
      if (c != '(' && c != ')') plain += c;
    bool all = !plain.empty();
    for (char c : plain) all = all && IsDigit(c);
    const bool sscc = plain.size() == 19 && plain.compare(0, 2, "00") == 0;
    const bool gtin = plain.size() == 15 && (plain.compare(0, 2, "01") == 0 || plain.compare(0, 2, "02") == 0);
    if (all && (sscc || gtin)) s += static_cast<char>('0' + Modulo10CheckDigit(std::string_view(plain).substr(2)));
  }
  // The text shown under the symbol has every token removed but keeps the parentheses.
  std::string shown = StripTokens(s, false);
  switch (t) {
    case bcCode128A:
    case bcCodeEAN128A: s = "&A;" + s; break;
    case bcCode128B:
    case bcCodeEAN128B: s = "&B;" + s; break;
    case bcCode128C:
    // Set C gets each "(" as FNC1 and loses each ")", so "(01)..." becomes FNC1 followed by plain
    // digit pairs.
    case bcCodeEAN128C: s = "&C;" + ReplaceAll(ReplaceAll(s, "(", "&1;"), ")", ""); break;
    case bcGS1Code128:
      s = GS1ElementString(s);
      if (s.empty()) Invalid();
      s = Code128AutoSets(s);
      // For GS1 the shown text is the caller's text as typed.
      shown = text;
      break;
    // Set and shift tokens the user typed are dropped and the sets are chosen again; function
    // tokens stay in place.
    default: s = Code128AutoSets(StripTokens(s, true)); break;
  }
  // The EAN variants need FNC1 right after the start token; Code128AutoSets writes leading tokens
  // after the first set token, so an FNC1 typed first sits at position 3 and is not added twice.
  if (ean && (s.size() < 6 || s.compare(3, 3, "&1;") != 0)) s.insert(3, "&1;");
  const std::vector<int> values = Code128Values(s);
  std::string m;
  m.reserve(values.size() * 6 + 7);
  for (int v : values) {
    bool bar = true;
    // Each pattern is a row of width digits that alternate bar and space, written as '5'+width-1
    // for a bar and '0'+width-1 for a space, so a bar of width 2 gives '6' and a space of width 3
    // gives '2'.
    for (char w : std::string_view(kCode128[v])) {
      m += static_cast<char>((bar ? '5' : '0') + (w - '1'));
      bar = !bar;
    }
  }
  bool bar = true;
  // Pattern 106 lies beyond every value computed above (starts top out at 105, the check value
  // below 103) and is added after the check value.
  for (char w : std::string_view(kCode128[106])) {
    m += static_cast<char>((bar ? '5' : '0') + (w - '1'));
    bar = !bar;
  }
  return {m, shown};
}

}  // namespace qpx
