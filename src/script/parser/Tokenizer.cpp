/*
 * Reads tokens from one source text that is stored with a trailing NUL, so a lookahead one byte
 * past the end reads 0. SetText builds two tables that XY uses to turn byte offsets into
 * line:column: the start offset of every line, and the count of UTF-8 lead bytes at every 256-byte
 * mark. Each reader starts at Position, and most first skip white space and comments through
 * SkipFrom, whose behaviour the settings fields decide. Comment markers take effect only through
 * ApplySettings. SetKeywords folds keywords to lower case according to CaseSensitive as it stands
 * at that call.
 */
#include "script/parser/Tokenizer.h"

#include "platform/Utf8.h"

#include <algorithm>

namespace qpx::script {

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
// These are the printable ASCII bytes other than space, digits and letters; '_' (95) is among
// them.
bool IsPunct(unsigned char c) {
  return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}
// Cap on the digits of a character code, so that no number overflows.
constexpr unsigned long kMaxCode = 0x10FFFF;
}  // namespace

// Codes above U+10FFFF, which the capped digit loops below can produce, are written as U+FFFD.
void AppendUtf8(std::string& out, unsigned long c) {
  qpx::AppendUtf8(out, c > kMaxCode ? char32_t{0xFFFD} : static_cast<char32_t>(c));
}

// SetText({}) gives lines_ and chars_ their first entries, so XY and CharsBefore can index them
// even before a text is set.
TqsParser::TqsParser() {
  ResetSettings();
  SetText({});
}

void TqsParser::ResetSettings() {
  CommentLine1 = "//";
  CommentLine2.clear();
  CommentBlock1 = "{,}";
  CommentBlock2 = "(*,*)";
  StringQuote = '\'';
  HexSequence = "$";
  SkipChar = 0;
  SkipEOL = true;
  SkipSpace = true;
  SpecStrChar = false;
  CaseSensitive = false;
  SetIdentifierCharset("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_");
  keywords_.clear();
  maxKeyword_ = 0;
  ApplySettings();
}

// The old set is discarded. Bytes 127 and above count as identifier characters whatever this set
// holds (see IsIdentChar), so UTF-8 letters stay inside words.
void TqsParser::SetIdentifierCharset(std::string_view chars) {
  ident_.reset();
  for (unsigned char c : chars) ident_[c] = true;
}

// Words are folded to lower case only when CaseSensitive is false at this call, so set
// CaseSensitive first. Sorting serves the lower_bound in IsKeyWord, and maxKeyword_ lets longer
// words be rejected at once.
void TqsParser::SetKeywords(const std::vector<std::string>& words) {
  keywords_.clear();
  maxKeyword_ = 0;
  for (std::string w : words) {
    if (!CaseSensitive) std::transform(w.begin(), w.end(), w.begin(), Lower);
    maxKeyword_ = std::max(maxKeyword_, w.size());
    keywords_.push_back(std::move(w));
  }
  std::sort(keywords_.begin(), keywords_.end());
}

// Without case, the word is lowered into a 64-byte stack buffer, so "Begin" is looked up as
// "begin" and a word longer than 64 bytes is never a keyword.
bool TqsParser::IsKeyWord(std::string_view word) const {
  if (word.size() > maxKeyword_ || keywords_.empty()) return false;
  char buf[64];
  std::string_view key = word;
  if (!CaseSensitive) {
    if (word.size() > sizeof buf) return false;
    for (size_t i = 0; i < word.size(); ++i) buf[i] = Lower(word[i]);
    key = std::string_view(buf, word.size());
  }
  auto it = std::lower_bound(keywords_.begin(), keywords_.end(), key,
                             [](const std::string& a, std::string_view b) { return std::string_view(a) < b; });
  return it != keywords_.end() && *it == key;
}

// The NUL after size_ makes reads such as text_[i + 1] on the last byte, or the byte after a
// marker, valid. The CR of CR LF doesn't end a line by itself, while a lone CR does: "a\r\nb\rc"
// gives lines_ {0, 3, 5}.
void TqsParser::SetText(std::string_view text) {
  text_.assign(text);
  size_ = text_.size();
  text_.push_back('\0');
  Position = LastPosition = 0;
  lines_.assign(1, 0);
  for (std::size_t i = 0; i < size_; ++i) {
    if (text_[i] == '\n') {
      lines_.push_back(i + 1);
    } else if (text_[i] == '\r' && text_[i + 1] != '\n') {
      lines_.push_back(i + 1);  // a lone CR ends a line too
    }
  }
  chars_.assign(1, 0);
  std::size_t n = 0;
  // chars_[k] is the number of lead bytes before byte k*256. The loop runs up to i == size_, so
  // the mark for the offset size_ exists too.
  for (std::size_t i = 0; i <= size_; ++i) {
    if (i % kCharStep == 0 && i) chars_.push_back(n);
    if (i < size_ && (static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++n;
  }
}

void TqsParser::ApplySettings() {
  // The setting is split at the first comma, and both sides must be non-empty: "(*,*)" opens with
  // "(*" and closes with "*)", while "{" or ",}" turn that block comment off.
  auto split = [](const std::string& src, Block& b) {
    size_t comma = src.find(',');
    if (src.empty() || comma == std::string::npos || comma == 0 || comma + 1 >= src.size()) {
      b = {};
      return;
    }
    b.open = src.substr(0, comma);
    b.close = src.substr(comma + 1);
  };
  split(CommentBlock1, block1_);
  split(CommentBlock2, block2_);
}

// A marker that starts with an identifier character matches without case (unless CaseSensitive)
// and only as a whole word, so "rem" matches "REM x" but not "remark" or "xrem". Punctuation
// markers compare byte for byte.
bool TqsParser::MarkerAt(std::size_t p, std::string_view marker) const {
  if (marker.empty() || p + marker.size() > size_) return false;
  bool word = IsIdentChar(static_cast<unsigned char>(marker[0]));
  for (size_t i = 0; i < marker.size(); ++i) {
    char a = text_[p + i], b = marker[i];
    if (word && !CaseSensitive) {
      a = Lower(a);
      b = Lower(b);
    }
    if (a != b) return false;
  }
  if (word) {
    // A marker that is a word ("rem") only counts as a whole word.
    if (p > 0 && IsIdentChar(static_cast<unsigned char>(text_[p - 1]))) return false;
    if (IsIdentChar(static_cast<unsigned char>(text_[p + marker.size()])) && p + marker.size() < size_)
      return false;
  }
  return true;
}

std::size_t TqsParser::SkipLineEnd(std::size_t p) const {
  if (At(p) == '\r') ++p;
  if (At(p) == '\n') ++p;
  return p;
}

// Each round skips bytes up to 32, stopping at line ends when SkipEOL is false. It then tries a
// continuation, a line comment and a block comment in that order, and it returns at the first byte
// that is none of these.
std::size_t TqsParser::SkipFrom(std::size_t p) const {
  for (;;) {
    while (p < size_) {
      unsigned char c = static_cast<unsigned char>(text_[p]);
      if (c > 32) break;
      if (!SkipEOL && (c == '\r' || c == '\n')) break;
      ++p;
    }
    if (p >= size_) return size_;
    char c = text_[p];
    if (SkipChar && c == SkipChar) {
      // A continuation only when nothing but blanks follows on the line.
      std::size_t q = p + 1;
      while (q < size_ && (text_[q] == ' ' || text_[q] == '\t')) ++q;
      if (q >= size_ || text_[q] == '\r' || text_[q] == '\n') {
        p = SkipLineEnd(q);
        continue;
      }
    }
    if (MarkerAt(p, CommentLine1) || MarkerAt(p, CommentLine2)) {
      while (p < size_ && text_[p] != '\n' && (SkipEOL || text_[p] != '\r')) ++p;
      continue;
    }
    const Block* hit = nullptr;
    if (!block1_.open.empty() && MarkerAt(p, block1_.open))
      hit = &block1_;
    else if (!block2_.open.empty() && MarkerAt(p, block2_.open))
      hit = &block2_;
    if (hit) {
      // Block comments don't nest: the first closing marker ends the comment, so "{ a { b } c }"
      // leaves " c }". An unclosed comment runs to the end of the text.
      std::size_t end = std::string_view(text_.data(), size_).find(hit->close, p + hit->open.size());
      p = end == std::string_view::npos ? size_ : end + hit->close.size();
      continue;
    }
    return p;
  }
}

void TqsParser::SkipSpaces() {
  Position = SkipFrom(Position);
  LastPosition = Position;
}

// With SkipEOL true, SkipSpaces has already passed any line ends, so only the end of the text
// returns true. Otherwise a whole run of CR and LF, blank lines included, counts as one line end.
bool TqsParser::GetEOL() {
  SkipSpaces();
  if (Position >= size_) return true;
  char c = text_[Position];
  if (c != '\r' && c != '\n') return false;
  while (Position < size_ && (text_[Position] == '\r' || text_[Position] == '\n')) ++Position;
  return true;
}

// No white space is skipped here. The returned view points into text_ and stays valid until the
// next SetText.
std::string_view TqsParser::GetChar() {
  if (Position < size_ && IsPunct(static_cast<unsigned char>(text_[Position])))
    return std::string_view(text_.data() + Position++, 1);
  return {};
}

std::string_view TqsParser::GetWord() {
  if (SkipSpace) SkipSpaces();
  std::size_t p = Position;
  unsigned char c = static_cast<unsigned char>(At(p));
  // A word can't begin with a digit, which leaves digits to GetNumber.
  if (p >= size_ || !IsIdentChar(c) || IsDigit(char(c))) return {};
  while (p < size_ && IsIdentChar(static_cast<unsigned char>(text_[p]))) ++p;
  std::string_view w(text_.data() + Position, p - Position);
  Position = p;
  return w;
}

std::string_view TqsParser::GetIdent() {
  std::size_t saved = Position;
  std::string_view w = GetWord();
  if (!w.empty() && IsKeyWord(w)) {
    // After a keyword, Position goes back to before any skipped white space, as if nothing had
    // been read.
    Position = saved;
    return {};
  }
  return w;
}

// Hex is taken only when the prefix (matched without case) is followed by a hex digit. A fraction
// needs a digit after '.', so "1..5" reads "1", and an exponent needs digits. With HexSequence
// "0x", "0x1F" comes back as "$1F".
std::string TqsParser::GetNumber() {
  if (SkipSpace) SkipSpaces();
  std::size_t start = Position, p = Position;
  bool hex = false;
  if (!HexSequence.empty() && p + HexSequence.size() < size_) {
    bool same = true;
    for (size_t i = 0; i < HexSequence.size() && same; ++i) same = Lower(text_[p + i]) == Lower(HexSequence[i]);
    if (same && IsHex(text_[p + HexSequence.size()])) hex = true;
  }
  if (hex) {
    p += HexSequence.size();
    while (p < size_ && IsHex(text_[p])) ++p;
  } else {
    if (!IsDigit(At(p))) return {};
    while (p < size_ && IsDigit(text_[p])) ++p;
    if (At(p) == '.' && IsDigit(At(p + 1))) {
      p += 2;
      while (p < size_ && IsDigit(text_[p])) ++p;
    }
  }
  if (At(p) == 'e' || At(p) == 'E') {
    std::size_t q = p + 1;
    if (At(q) == '+' || At(q) == '-') ++q;
    if (IsDigit(At(q))) {
      while (q < size_ && IsDigit(text_[q])) ++q;
      p = q;
    }
  }
  Position = p;
  if (!hex || HexSequence == "$") return std::string(text_.data() + start, p - start);
  return "$" + std::string(text_.data() + start + HexSequence.size(), p - start - HexSequence.size());
}

// Adjacent pieces join with nothing between them, Pascal-style, so 'a'#13'b' is one string.
// Without SpecStrChar a doubled quote stands for one quote. With it, \n, \r and \xHH are decoded,
// any other escaped character stands for itself, and a doubled quote closes the string. A control
// character other than tab ends the current piece as unclosed.
std::string TqsParser::GetString() {
  if (SkipSpace) SkipSpaces();
  std::size_t p = Position;
  std::string value;
  bool any = false;
  for (;;) {
    char c = At(p);
    if (p < size_ && c == StringQuote) {
      std::string piece;
      std::size_t q = p + 1;
      bool closed = false;
      while (q < size_) {
        char d = text_[q];
        if (d == StringQuote) {
          if (!SpecStrChar && At(q + 1) == StringQuote && q + 1 < size_) {
            piece += d;
            q += 2;
            continue;
          }
          ++q;
          closed = true;
          break;
        }
        if (SpecStrChar && d == '\\') {
          if (q + 1 >= size_) break;
          char e = text_[q + 1];
          if (e == 'n') {
            piece += '\n';
            q += 2;
          } else if (e == 'r') {
            piece += '\r';
            q += 2;
          } else if (e == 'x') {
            q += 2;
            unsigned long code = 0;
            bool digits = false;
            while (q < size_ && IsHex(text_[q])) {
              // Once the code passes U+10FFFF, further digits are consumed but no longer
              // multiplied, so it can't overflow: \x110000 reaches 1114112 and becomes U+FFFD.
              if (code <= kMaxCode) code = code * 16 + HexValue(text_[q]);
              digits = true;
              ++q;
            }
            if (digits) AppendUtf8(piece, code);
          } else {
            if (static_cast<unsigned char>(e) < 32 && e != '\t') break;
            piece += e;
            q += 2;
          }
          continue;
        }
        if (static_cast<unsigned char>(d) < 32 && d != '\t') break;
        piece += d;
        ++q;
      }
      // Earlier complete pieces are kept, and Position is set to the start of the unclosed piece.
      if (!closed) break;  // no string: the position stays before this piece
      value += piece;
      p = q;
      any = true;
      continue;
    }
    // #65 and #$41 both append "A". A '#' without digits ends the string before it, and the hex
    // prefix here is compared with case.
    if (p < size_ && c == '#') {
      std::size_t q = p + 1;
      unsigned long code = 0;
      bool digits = false;
      if (!HexSequence.empty() && std::string_view(text_.data() + q, size_ - q).substr(0, HexSequence.size()) == HexSequence &&
          IsHex(At(q + HexSequence.size()))) {
        q += HexSequence.size();
        while (q < size_ && IsHex(text_[q])) {
          if (code <= kMaxCode) code = code * 16 + HexValue(text_[q]);
          digits = true;
          ++q;
        }
      } else {
        while (q < size_ && IsDigit(text_[q])) {
          if (code <= kMaxCode) code = code * 10 + (text_[q] - '0');
          digits = true;
          ++q;
        }
      }
      if (!digits) break;
      AppendUtf8(value, code);
      p = q;
      any = true;
      continue;
    }
    break;
  }
  if (!any) return {};
  Position = p;
  return "'" + value + "'";
}

// Position must already be past the opening '<', so depth starts at 1. '<' with '>' and '[' with
// ']' are counted together, and brackets inside "..." or '...' are ignored. The closing bracket
// isn't consumed, so `Dataset."Field">` yields `Dataset."Field"` with Position on '>'. Without a
// close, the rest of the text is returned.
std::string_view TqsParser::GetFRString() {
  std::size_t p = Position;
  int depth = 1;
  bool dq = false, sq = false;
  for (; p < size_; ++p) {
    char c = text_[p];
    if (c == '"' && !sq) {
      dq = !dq;
    } else if (c == '\'' && !dq) {
      sq = !sq;
    } else if (!dq && !sq) {
      if (c == '<' || c == '[') {
        ++depth;
      } else if (c == '>' || c == ']') {
        if (--depth == 0) break;
      }
    }
  }
  std::string_view s(text_.data() + Position, p - Position);
  Position = p;
  return s;
}

TextPos TqsParser::XY(std::size_t offset) const {
  if (offset > size_) offset = size_;
  auto it = std::upper_bound(lines_.begin(), lines_.end(), offset);
  std::size_t line = static_cast<std::size_t>(it - lines_.begin());  // 1-based
  std::size_t start = lines_[line - 1];
  return TextPos{static_cast<int>(line), static_cast<int>(CharsBefore(offset) - CharsBefore(start) + 1)};
}

std::size_t TqsParser::CharsBefore(std::size_t offset) const {
  std::size_t mark = offset / kCharStep;
  // Counting from the nearest lower mark scans at most 255 bytes, whatever the length of the line.
  std::size_t n = chars_[mark];
  for (std::size_t i = mark * kCharStep; i < offset; ++i)
    if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++n;
  return n;
}

long TqsParser::GetPlainPosition(TextPos p) const {
  if (p.line < 1 || static_cast<std::size_t>(p.line) > lines_.size() || p.column < 1) return -1;
  std::size_t i = lines_[p.line - 1];
  // Column - 1 characters are stepped over from the line start, skipping continuation bytes. Only
  // the end of the text stops the walk, not the end of the line.
  for (int col = 1; col < p.column && i < size_; ++col) {
    ++i;
    while (i < size_ && (static_cast<unsigned char>(text_[i]) & 0xC0) == 0x80) ++i;
  }
  return static_cast<long>(i);
}

}  // namespace qpx::script
