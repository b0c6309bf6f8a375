/*
 * Measures and draws one line of barcode text by decoding UTF-8 into code points and summing each
 * glyph's advance from one font instance, chosen by name, bold, italic and pixel size. Advances
 * are 16.16 fixed point and are summed in a 64-bit pen with a single division, so MeasureText and
 * DrawText place the same text identically. DrawText batches primary-face glyphs into one run and
 * gives each fallback-face glyph its own run.
 */
#include "addins/barcode/BarcodeText.h"

#include <vector>

#include "platform/fonts/FontService.h"

namespace qpx::barcode {

namespace {

// Sizes below 1 become 1, matching the clamp in DrawText.
const FontInstance& Instance(const FontData& font, int px) {
  return FontInstance::Get(font.name, font.style.Contains(fsBold), font.style.Contains(fsItalic), px < 1 ? 1 : px);
}

// Next code point of UTF-8 text; malformed bytes stand for themselves.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
  const auto c0 = static_cast<unsigned char>(s[i]);
  // Also checks bounds, so a sequence cut off at the end of the text falls back to single bytes.
  auto cont = [&](std::size_t k) { return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80; };
  if (c0 >= 0xF0 && c0 < 0xF8 && cont(1) && cont(2) && cont(3)) {
    char32_t cp = ((c0 & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) | (s[i + 3] & 0x3Fu);
    i += 4;
    return cp;
  }
  if (c0 >= 0xE0 && c0 < 0xF0 && cont(1) && cont(2)) {
    char32_t cp = ((c0 & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
    i += 3;
    return cp;
  }
  // E.g. C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
  if (c0 >= 0xC0 && c0 < 0xE0 && cont(1)) {
    char32_t cp = ((c0 & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
    i += 2;
    return cp;
  }
  // Stray continuation bytes, lead bytes of 0xF8 and above, and incomplete sequences return their
  // own byte value and advance by one.
  ++i;
  return c0;
}

}  // namespace

double MeasureText(std::string_view text, const FontData& font, int pixelSize) {
  const FontInstance& f = Instance(font, pixelSize);
  std::int64_t pen = 0;
  for (std::size_t i = 0; i < text.size();) pen += f.Map(NextCodePoint(text, i)).advance;
  // E.g. three advances of 655360 give 30 pixels.
  return pen / 65536.0;
}

double FontAscent(const FontData& font, int pixelSize) { return Instance(font, pixelSize).Ascent(); }
double FontCellHeight(const FontData& font, int pixelSize) { return Instance(font, pixelSize).CellHeight(); }

void DrawText(Canvas& canvas, std::string_view text, const FontData& font, int pixelSize, double scale, double x,
              double baseline, Color color) {
  const FontInstance& f = Instance(font, pixelSize);
  GlyphRun run;
  run.face = FontFace{f.Match().file, f.Match().faceIndex};
  run.size = (pixelSize < 1 ? 1 : pixelSize) * scale;
  run.color = color;
  if (font.style.Contains(fsBold) && f.Match().syntheticBold) run.style |= kGlyphBold;
  const bool wantText = canvas.WantsGlyphText();
  std::vector<GlyphRun> others;
  std::int64_t pen = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t cp = NextCodePoint(text, i);
    const GlyphRef g = f.Map(cp);
    const double gx = (x + pen / 65536.0) * scale;
    if (g.glyph != 0) {
      // Slot-0 glyphs join the shared run, and glyphs from other slots get a run with that slot's
      // face.
      if (g.slot == 0) {
        run.glyphs.push_back(Glyph{g.glyph, gx, baseline * scale});
        if (wantText) run.texts.push_back(std::u32string(1, cp));
      } else {
        const LoadedFont& face = f.Face(g.slot);
        // The copy keeps size, colour and style; its texts are cleared because it carries the
        // texts gathered so far.
        GlyphRun o = run;
        o.face = FontFace{face.File(), face.FaceIndex()};
        o.glyphs = {Glyph{g.glyph, gx, baseline * scale}};
        o.texts.clear();
        if (wantText) o.texts.push_back(std::u32string(1, cp));
        others.push_back(std::move(o));
      }
    }
    // An unmapped glyph draws nothing, but its advance still moves the pen.
    pen += g.advance;
  }
  run.advance = pen / 65536.0 * scale;
  // The primary run is drawn before the fallback runs and is skipped when empty.
  if (!run.glyphs.empty()) canvas.DrawGlyphs(run);
  for (const GlyphRun& o : others) canvas.DrawGlyphs(o);
}

}  // namespace qpx::barcode
