#pragma once
// Fonts at one pixel size, ready for measuring and drawing: the face that fontconfig chose for a
// family and style, followed by a fixed chain of fallback faces for characters it lacks, with the
// advance tables of all of them. Instances are created once (under one lock) and are read-only
// afterwards, so measuring reads them without locks and never calls FreeType.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fonts/LoadedFont.h"
#include "platform/fonts/FontLocator.h"

namespace qpx {

// One character mapped to a glyph of one face of the chain.
struct GlyphRef {
  std::uint32_t glyph = 0;    // glyph id, 0 when no face of the chain has the character
  std::uint16_t slot = 0;     // index of the face in the chain
  std::int64_t advance = 0;   // unhinted advance, 1/65536 pixel
};

// One glyph of a shaped run, in visual (left-to-right) order.
struct ShapedGlyph {
  std::uint32_t glyph = 0;
  std::uint16_t slot = 0;
  std::uint32_t cluster = 0;  // index of the first character of its cluster in the run
  std::int64_t xAdvance = 0;  // 1/65536 pixel
  std::int64_t xOffset = 0;
  std::int64_t yOffset = 0;   // upwards positive, as in the font
};

class FontInstance {
public:
  // The instance for a family, style and pixel size; created on first use and kept for the
  // life of the process. Throws qpx::Exception when no font can be loaded at all.
  static const FontInstance& Get(std::string_view family, bool bold, bool italic, int pixelSize);

  ~FontInstance();
  FontInstance(const FontInstance&) = delete;
  FontInstance& operator=(const FontInstance&) = delete;

  int PixelSize() const { return pixelSize_; }
  const FontMatch& Match() const { return match_; }
  std::size_t FaceCount() const { return faces_.size(); }
  LoadedFont& Face(std::size_t slot = 0) const { return *faces_[slot].face; }

  // The glyph and advance of a character: the first face of the chain that has it.
  GlyphRef Map(char32_t c) const {
    if (c < kDirect) return direct_[c];
    return Resolve(c);
  }

  // Cell height (ascent + descent of the primary face, from its OS/2 metrics) in pixels.
  int CellHeight() const { return cellHeight_; }
  int Ascent() const { return ascent_; }    // pixels, positive
  int Descent() const { return descent_; }  // pixels, positive

  // Shapes a run of one direction with HarfBuzz in the first face of the chain that has the
  // run's first letter. Glyphs come back in visual order.
  std::vector<ShapedGlyph> Shape(const char32_t* text, std::size_t length, bool rightToLeft) const;
  // The same into a caller's vector (cleared first), so hot loops reuse one allocation.
  void Shape(const char32_t* text, std::size_t length, bool rightToLeft, std::vector<ShapedGlyph>& out) const;

private:
  static constexpr char32_t kDirect = 0x800;
  struct Slot {
    LoadedFont* face = nullptr;
    const AdvanceTable* advances = nullptr;
    void* hbFont = nullptr;
  };
  FontInstance() = default;
  GlyphRef Resolve(char32_t c) const;

  int pixelSize_ = 0;
  FontMatch match_;
  std::vector<Slot> faces_;
  std::vector<GlyphRef> direct_;
  int cellHeight_ = 0, ascent_ = 0, descent_ = 0;
};

// Characters whose runs need shaping (right-to-left and complex scripts, combining marks).
// Plain Latin, Greek and Cyrillic never do.
bool NeedsShapingSlow(char32_t c);
inline bool NeedsShaping(char32_t c) { return c >= 0x0300 && NeedsShapingSlow(c); }
// Strong right-to-left characters (Hebrew, Arabic, Syriac, Thaana, N'Ko and their forms).
bool IsRightToLeft(char32_t c);

}  // namespace qpx
