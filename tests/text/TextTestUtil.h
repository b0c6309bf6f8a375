/*
 * Helpers shared by the text tests: Options holds the layout settings, Layout builds a
 * TqpxDrawText from them and lays out the text, and FreeTypeRuler measures strings straight from
 * FreeType as an independent reference for the widths the layout computes.
 */
#pragma once
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/fonts/FontLocator.h"
#include "text/DrawText.h"

namespace qpx::test {

// width and height are report units, as passed to SetDimensions with scale 1. The defaults give a
// 10000-unit box, tags on, wrapping on, no hyphenation, and 2 units of line spacing.
struct Options {
  int width = 10000;   // report units
  int height = 10000;
  bool tags = true;
  bool wrap = true;
  bool wordBreak = false;
  int rotation = 0;
  long double lineSpacing = 2;
  long double charSpacing = 0;
  long double paragraphGap = 0;
  TqpxTextFont font{};
};

// Settings are applied before SetText so the text is laid out with them; a test that changes
// options afterwards must call SetText again.
inline std::unique_ptr<TqpxDrawText> Layout(const std::string& text, const Options& o = {}) {
  auto dt = std::make_unique<TqpxDrawText>();
  dt->SetFont(o.font);
  dt->SetOptions(o.wrap, o.tags, false, o.wordBreak, true, true, o.rotation);
  dt->SetGaps(o.paragraphGap, o.charSpacing, o.lineSpacing);
  TqpxIntRect r{0, 0, o.width, o.height};
  dt->SetDimensions(1, 1, 1, r, r);
  dt->SetText(text);
  return dt;
}

// Width of a plain string at 600 ppi straight from FreeType: unhinted advances summed, rounded.
class FreeTypeRuler {
public:
  // The pixel size is points at 600 ppi, rounded: 10 pt is 83.33 px, so 83. The font file is
  // located by family and style exactly as the layout locates it.
  FreeTypeRuler(const std::string& family, bool bold, bool italic, int points) {
    FT_Init_FreeType(&lib_);
    FontMatch m = LocateFont(family, bold, italic);
    FT_New_Face(lib_, m.file.c_str(), m.faceIndex, &face_);
    FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(std::nearbyint(points * 600.0L / 72)));
  }
  // The face is released before the library that created it.
  ~FreeTypeRuler() {
    FT_Done_Face(face_);
    FT_Done_FreeType(lib_);
  }
  // linearHoriAdvance is in 16.16 fixed point, hence the division by 65536; loading without
  // hinting keeps the advance unrounded.
  long double Advance(char32_t c) {
    FT_Load_Glyph(face_, FT_Get_Char_Index(face_, c), FT_LOAD_NO_HINTING);
    return face_->glyph->linearHoriAdvance / 65536.0L;
  }
  // Advances are summed unrounded and rounded once at the end, so rounding does not build up per
  // character.
  long Width(const std::u32string& s) {
    long double sum = 0;
    for (char32_t c : s) sum += Advance(c);
    return static_cast<long>(std::nearbyint(sum));
  }

private:
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
};

}  // namespace qpx::test
