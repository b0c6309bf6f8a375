#pragma once
// The tables of a TrueType font that subsetting reads or rewrites, each checked once when it is
// loaded so that later use can trust its fields.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "export/pdf/TTF_Helpers.h"

namespace qpx {

// One entry of the table directory.
class TrueTypeTable {
public:
  virtual ~TrueTypeTable() = default;
  std::uint32_t tag = 0;
  std::uint32_t checkSum = 0;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  std::string TAGLINE() const;
};

std::uint32_t MakeTag(const char name[5]);

class FontHeaderClass : public TrueTypeTable {
public:
  void Load(const ttf::Span& s);
  std::uint32_t version = 0, revision = 0, checkSumAdjustment = 0, magicNumber = 0;
  std::uint16_t flags = 0, unitsPerEm = 0;
  std::int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  std::uint16_t macStyle = 0;
  std::int16_t indexToLocFormat = 0, glyphDataFormat = 0;
  static constexpr std::size_t kAdjustmentOffset = 8;
  static constexpr std::size_t kLocFormatOffset = 50;
};

class HorizontalHeaderClass : public TrueTypeTable {
public:
  void Load(const ttf::Span& s, std::uint16_t numGlyphs);
  std::int16_t ascender = 0, descender = 0, lineGap = 0;
  std::uint16_t advanceWidthMax = 0;
  std::uint16_t numberOfHMetrics = 0;
};

class MaximumProfileClass : public TrueTypeTable {
public:
  void Load(const ttf::Span& s);
  std::uint32_t version = 0;
  std::uint16_t numGlyphs = 0;
  std::uint16_t maxComponentDepth = 0;  // version 1.0 only
};

class HorizontalMetrixClass : public TrueTypeTable {
public:
  void Load(const ttf::Span& s, std::uint16_t numberOfHMetrics);
  // Glyphs beyond numberOfHMetrics take the last advance.
  std::uint16_t Advance(std::uint32_t glyph) const;
  std::vector<std::uint16_t> advances;
};

class IndexToLocationClass : public TrueTypeTable {
public:
  // Offsets of numGlyphs + 1 entries, checked to rise and to stay inside glyf.
  void Load(const ttf::Span& s, int format, std::uint16_t numGlyphs, std::uint32_t glyfLength);
  std::vector<std::uint32_t> offsets;
  int format = 0;
};

class GlyphTableClass : public TrueTypeTable {
public:
  ttf::Span data;
  // Component glyph ids of a composite glyph (empty for a simple or empty glyph).
  std::vector<std::uint16_t> Components(std::uint32_t glyph, const IndexToLocationClass& loca) const;
};

class CmapTableClass : public TrueTypeTable {
public:
  // Picks the best Unicode subtable; a picked subtable in a format we cannot read is an error.
  void Load(const ttf::Span& s);
  std::uint32_t GlyphOf(char32_t c) const;
  // Every character mapped to each glyph, for glyphs that the shaper gave without text.
  std::multimap<std::uint32_t, char32_t> Reverse() const;
  bool HasUnicode() const { return format_ != 0; }
  int Format() const { return format_; }

private:
  int format_ = 0;
  std::map<char32_t, std::uint32_t> small_;  // formats 0 and 6
  struct Segment {
    std::uint16_t end = 0, start = 0, delta = 0, rangeOffset = 0;
  };
  std::vector<Segment> segments_;           // format 4
  std::vector<std::uint16_t> glyphArray_;   // format 4, with the range offsets' base folded in
  struct Group {
    std::uint32_t start = 0, end = 0, glyph = 0;
  };
  std::vector<Group> groups_;  // format 12
  ttf::Span span_;
};

class NameTableClass : public TrueTypeTable {
public:
  void Load(const ttf::Span& s);
  // The first Windows Unicode record with that id (else a Macintosh Roman one), as UTF-8.
  std::string get_Item(int id) const;

private:
  struct Record {
    std::uint16_t platform = 0, encoding = 0, language = 0, id = 0;
    std::string text;  // UTF-8
  };
  std::vector<Record> records_;
};

class PostScriptClass : public TrueTypeTable {
public:
  void Load(const ttf::Span& s);
  std::uint32_t version = 0;
  std::int32_t italicAngle = 0;
  std::int16_t underlinePosition = 0, underlineThickness = 0;
  std::uint32_t isFixedPitch = 0;
  // The table as version 3.0: the same fields, no glyph names.
  std::string Version3() const;
};

class OS2WindowsMetricsClass : public TrueTypeTable {
public:
  void Load(const ttf::Span& s);
  std::uint16_t version = 0;
  std::int16_t xAvgCharWidth = 0;
  std::uint16_t usWeightClass = 400;
  std::uint16_t fsType = 0;
  std::int16_t sTypoAscender = 0, sTypoDescender = 0, sTypoLineGap = 0;
  std::uint16_t usWinAscent = 0, usWinDescent = 0;
  std::int16_t sCapHeight = 0;
};

}  // namespace qpx
