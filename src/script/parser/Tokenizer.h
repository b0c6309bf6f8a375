#pragma once
// TqsParser: the tokeniser every script language shares; a grammar only changes its settings.
// All readers work in place on the source text. Positions are 0-based byte offsets internally;
// TextPos gives the 1-based line:column users see (columns count UTF-8 characters).
#include <bitset>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "script/parser/SyntaxTree.h"

namespace qpx::script {

class TqsParser {
public:
  TqsParser();

  // Back to the default settings (the text stays).
  void ResetSettings();
  // Sets the source; the position goes to 0 and the line table is rebuilt.
  void SetText(std::string_view text);
  std::string_view Text() const { return std::string_view(text_.data(), size_); }
  std::size_t Size() const { return size_; }

  std::size_t Position = 0;      // next character
  std::size_t LastPosition = 0;  // start of the token being read (after white space)

  // Settings (see SelectLanguage): markers are "start,end" for block comments.
  std::string CommentLine1 = "//", CommentLine2;
  std::string CommentBlock1 = "{,}", CommentBlock2 = "(*,*)";
  char StringQuote = '\'';
  std::string HexSequence = "$";
  char SkipChar = 0;  // line continuation, 0 for none
  bool SkipEOL = true;
  bool SkipSpace = true;
  bool SpecStrChar = false;
  bool CaseSensitive = false;
  // Call after changing the comment settings.
  void ApplySettings();
  void SetIdentifierCharset(std::string_view chars);  // replaces the default set
  void SetKeywords(const std::vector<std::string>& words);
  bool IsKeyWord(std::string_view word) const;

  // Skips white space and comments and sets LastPosition.
  void SkipSpaces();
  // Where SkipSpaces would stop when started at `from`; changes nothing.
  std::size_t SkipFrom(std::size_t from) const;
  // A line end (LF, CR, CR LF, runs of them) or the end of the text.
  bool GetEOL();
  // Token readers: empty when the text does not continue with such a token (position unchanged).
  std::string_view GetChar();
  std::string_view GetWord();
  std::string_view GetIdent();
  std::string GetNumber();
  std::string GetString();          // the value in single quotes, e.g. 'it's'
  std::string_view GetFRString();   // the text after a `<` up to its matching `>`

  TextPos XY(std::size_t offset) const;
  std::string GetXYPosition() const { return XY(Position).ToString(); }
  // Offset of a line:column, or -1 when the line is outside the text.
  long GetPlainPosition(TextPos p) const;

  bool IsIdentChar(unsigned char c) const { return c >= 127 || ident_[c]; }

private:
  char At(std::size_t p) const { return p < size_ ? text_[p] : '\0'; }
  bool MarkerAt(std::size_t p, std::string_view marker) const;
  std::size_t SkipLineEnd(std::size_t p) const;

  std::string text_;   // the source plus a terminating NUL
  std::size_t size_ = 0;
  std::vector<std::size_t> lines_;  // offset of the first character of every line
  // Characters (lead bytes) before every multiple of kCharStep bytes, so that a column is counted
  // from the nearest mark instead of the line start: positions on a long line stay cheap.
  static constexpr std::size_t kCharStep = 256;
  std::vector<std::size_t> chars_;
  std::size_t CharsBefore(std::size_t offset) const;
  std::bitset<256> ident_;
  std::vector<std::string> keywords_;  // sorted; lower-cased unless CaseSensitive
  std::size_t maxKeyword_ = 0;
  struct Block {
    std::string open, close;
  };
  Block block1_, block2_;
};

// Appends the UTF-8 form of a code point (invalid ones become U+FFFD).
void AppendUtf8(std::string& out, unsigned long code);

}  // namespace qpx::script
