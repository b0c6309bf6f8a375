#pragma once
// The small tag language of texts (<b>, <i>, <u>, <strike>, <sub>, <sup>, <nowrap>,
// <font color=...>) and the attributes it gives every character.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Color.h"

namespace qpx {

// Font style bits.
inline constexpr std::uint8_t kTextStyleBold = 1;
inline constexpr std::uint8_t kTextStyleItalic = 2;
inline constexpr std::uint8_t kTextStyleUnderline = 4;
inline constexpr std::uint8_t kTextStyleStrikeOut = 8;

enum TSubStyle : std::uint8_t { ssNormal, ssSubscript, ssSuperscript };

// The attributes of one output character.
struct TqpxHTMLTag {
  int Position = 0;       // 1-based position in the source text, tags and line ends counted
  int Size = 0;           // points
  int AddY = 0;           // 1 for subscript characters
  std::uint8_t Style = 0; // kTextStyleBold | kTextStyleItalic | kTextStyleUnderline | kTextStyleStrikeOut
  qpx::Color Color = clBlack;
  bool Default = false;   // same attributes as the character before
  bool Small = false;     // Size differs from the default size
  bool DontWRAP = false;  // inside a no-wrap run
  TSubStyle SubType = ssNormal;

  bool SameLook(const TqpxHTMLTag& o) const {
    return Style == o.Style && Color == o.Color && Size == o.Size && AddY == o.AddY && SubType == o.SubType;
  }
};

// Parses tags line by line; the running state (style, colour, size...) carries over from one
// source line to the next until SetDefaults.
class TqpxHTMLTagsList {
public:
  bool AllowTags = true;

  void SetDefaults(Color defColor, int defSize, std::uint8_t defStyle);

  // Parses one source line: the kept characters go to `chars`, their attributes to `tags`
  // (appended). A line that held only tags becomes one blank.
  void ExpandHTMLTags(std::u32string_view line, std::u32string& chars, std::vector<TqpxHTMLTag>& tags);

  int Position() const { return position_; }
  Color DefColor() const { return defColor_; }
  int DefSize() const { return defSize_; }
  std::uint8_t DefStyle() const { return defStyle_; }

private:
  struct Open {
    std::u32string name;   // upper case
    std::u32string attrs;  // "COLOR = " + value for FONT
  };
  // Tries a tag at text[i] ('<'); returns its length, 0 when it is no recognised tag.
  std::size_t TryTag(std::u32string& text, std::size_t i, std::vector<Open>& stack);
  void Apply(const std::u32string& name, bool opening, Color color);
  TqpxHTMLTag CurrentTag() const;

  Color defColor_ = clBlack, color_ = clBlack;
  int defSize_ = 10, size_ = 10;
  std::uint8_t defStyle_ = 0, style_ = 0;
  int addY_ = 0;
  bool dontWrap_ = false;
  TSubStyle subStyle_ = ssNormal;
  int position_ = 1;
  bool havePrev_ = false;
  TqpxHTMLTag prev_;
};

// Looks up a colour name as the platform knows it ("red" -> clRed); false when unknown.
bool ColorFromName(std::u32string_view name, Color& out);

// The text with its recognised tags removed (lines kept, separated by CR LF).
std::string DeleteTags(std::string_view text);

}  // namespace qpx
