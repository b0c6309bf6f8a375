#pragma once
// One fuzz input through the TrueType reader and subsetter: every face is prepared and packed with
// a few glyphs, and a subset must read back as a sound font. Shared with the seed replay test.
#include <cstddef>
#include <cstdint>
#include <string>

#include "export/pdf/TrueTypeFont.h"

namespace qpx::fuzz {

inline void TrueTypeOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    TrueTypeCollection col;
    col.Initialize(std::string(reinterpret_cast<const char*>(data), size), "fuzz.ttf");
    for (std::size_t i = 0; i < col.Count() && i < 4; ++i) {
      TrueTypeFont& f = col.LoadFont(static_cast<int>(i));
      if (!f.HasOutlines() || f.IsCFF()) continue;
      f.SetUsedGlyphs({f.GlyphOfChar(U'A') % f.NumGlyphs(), f.SpaceGlyph() % f.NumGlyphs(),
                       static_cast<std::uint32_t>(f.NumGlyphs() - 1)});
      std::string subset = f.PackFont();
      TrueTypeCollection again;
      again.Initialize(subset, "subset.ttf");
      TrueTypeFont& g = again.LoadFont(0);
      g.SetUsedGlyphs(f.UsedGlyphs());
      if (g.PackFont() != subset) __builtin_trap();  // a subset of a subset is itself
    }
  } catch (const qpx::Exception&) {
  }
}

}  // namespace qpx::fuzz
