#pragma once
// Plain one-line text for barcodes and their error messages: measured with the font's advance
// table at one pixel size, drawn as glyph runs scaled from it.
#include <string>
#include <string_view>

#include "core/Font.h"
#include "platform/Canvas.h"

namespace qpx::barcode {

// Width of `text` in pixels of a font `pixelSize` pixels high.
double MeasureText(std::string_view text, const FontData& font, int pixelSize);
// Ascent of the font at that size, pixels.
double FontAscent(const FontData& font, int pixelSize);
double FontCellHeight(const FontData& font, int pixelSize);
// Draws `text` with its baseline at (x, baseline); coordinates and sizes are multiplied by
// `scale` (the font is measured at `pixelSize` and drawn at pixelSize * scale).
void DrawText(Canvas& canvas, std::string_view text, const FontData& font, int pixelSize, double scale, double x,
              double baseline, Color color);

}  // namespace qpx::barcode
