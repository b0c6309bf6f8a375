#pragma once
// The drawing surface every view draws on: raster pages (CairoCanvas), recordings for vector
// output and tests (RecordingCanvas), and later printers. Coordinates are device pixels as
// doubles; pixel (i, j) covers [i, i+1) x [j, j+1). Fills cover their rectangle exactly. Strokes
// of odd whole widths are moved to pixel centres while no rotation or scaling is in force, so
// that a 1-pixel line from (x, y) lights exactly row y, and a rectangle's outline lies on the
// border pixels of the area its fill would cover.
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/Color.h"

namespace qpx {

class Picture;

struct PointD {
  double x = 0, y = 0;
  bool operator==(const PointD&) const = default;
};

struct RectD {
  double left = 0, top = 0, right = 0, bottom = 0;
  double Width() const { return right - left; }
  double Height() const { return bottom - top; }
  bool operator==(const RectD&) const = default;
};

enum class PenStyle { Solid, Dash, Dot, DashDot, DashDotDot, Double, AltDot, Square, Clear };
enum class LineCap { Flat, Square, Round };
enum class LineJoin { Miter, Bevel, Round };

// Double strokes as Solid: frames and shapes place their two lines themselves. AltDot and
// Square are the round dots and square dashes of frames (on and off as long as the width).
// Dashes and dots are as long as the width unless `dashUnit` gives their unit (a wide frame
// line keeps the pattern of a 1-pixel one).
struct Pen {
  Color color = clBlack;
  double width = 1;
  PenStyle style = PenStyle::Solid;
  LineCap cap = LineCap::Square;
  LineJoin join = LineJoin::Miter;
  double dashUnit = 0;
  bool operator==(const Pen&) const = default;
};

enum class BrushStyle { Solid, Clear, Horizontal, Vertical, FDiagonal, BDiagonal, Cross, DiagCross };

// Hatch styles draw their lines in `color` on a transparent background, `hatchSpacing` device
// pixels apart.
struct Brush {
  Color color = clWhite;
  BrushStyle style = BrushStyle::Solid;
  double hatchSpacing = 8;
  bool operator==(const Brush&) const = default;
};

// A face in a font file: path plus the face's index in a collection.
struct FontFace {
  std::string file;
  int index = 0;
  bool operator==(const FontFace&) const = default;
  bool operator<(const FontFace& o) const { return file != o.file ? file < o.file : index < o.index; }
};

enum GlyphStyle : unsigned {
  kGlyphBold = 1,       // synthetic emboldening (the face itself is regular)
  kGlyphItalic = 2,     // synthetic slant
  kGlyphUnderline = 4,  // drawn from the run's origin over `advance`
  kGlyphStrikeOut = 8,
};

struct Glyph {
  std::uint32_t id = 0;  // glyph index in the face
  double x = 0, y = 0;   // baseline origin, device pixels
  bool operator==(const Glyph&) const = default;
};

// Positioned glyphs of one face, size and colour. The text layout shapes and places them; the
// canvas only paints.
struct GlyphRun {
  FontFace face;
  double size = 12;           // em size
  bool sizeInPoints = false;  // size in points (converted with the canvas's DPI) instead of pixels
  unsigned style = 0;         // GlyphStyle bits
  Color color = clBlack;
  std::vector<Glyph> glyphs;
  double advance = 0;  // width of the run along the baseline, for underline and strike-out
  // For canvases that ask (WantsGlyphText): the characters each glyph stands for, parallel to
  // `glyphs`; a ligature carries all of its characters, a mark inside a cluster none.
  std::vector<std::u32string> texts;
  bool operator==(const GlyphRun&) const = default;
};

enum class PictureQuality { Fast, Default, High, Print };

// Largest device coordinate any conversion gives: sums and differences of a few of them stay far
// inside every integer type the drawing code uses (int included).
inline constexpr long kDeviceLimit = 1'000'000'000;

// The one conversion of report units and scaled values to device integers: halves to even,
// saturating at +-kDeviceLimit (NaN gives 0), so that no geometry, however absurd, overflows.
inline long ToDeviceInt(long double v) {
  if (!(v == v)) return 0;
  if (v >= kDeviceLimit) return kDeviceLimit;
  if (v <= -kDeviceLimit) return -kDeviceLimit;
  return std::lrint(static_cast<double>(v));
}

// Report units (1/96 inch) to device pixels and back.
constexpr double kReportDpi = 96.0;
inline double UnitsToPixels(long double units, double dpi) { return static_cast<double>(units * dpi / kReportDpi); }
inline long double PixelsToUnits(double pixels, double dpi) { return static_cast<long double>(pixels) * kReportDpi / dpi; }
inline double PointsToPixels(double points, double dpi) { return points * dpi / 72.0; }

class Canvas {
public:
  virtual ~Canvas() = default;

  // Device resolution (pixels per inch).
  virtual double Dpi() const = 0;
  // Printer canvases lay text out with the printer's resolution (text layout's printer path).
  virtual bool IsPrinter() const { return false; }
  // Text extraction needs to know which characters a glyph shows (PDF's ToUnicode map).
  virtual bool WantsGlyphText() const { return false; }
  // Size of the drawing surface in device pixels (0 for unbounded recordings).
  virtual double DeviceWidth() const = 0;
  virtual double DeviceHeight() const = 0;

  virtual void SetPen(const Pen& pen) = 0;
  virtual void SetBrush(const Brush& brush) = 0;
  virtual const Pen& GetPen() const = 0;
  virtual const Brush& GetBrush() const = 0;

  // Strokes with the pen.
  virtual void Line(PointD from, PointD to) = 0;
  virtual void Polyline(std::span<const PointD> points) = 0;
  // Elliptic arc inside `bounds`, from `startDegrees` (0 = 3 o'clock, counter-clockwise) over
  // `sweepDegrees`.
  virtual void Arc(const RectD& bounds, double startDegrees, double sweepDegrees) = 0;
  // Filled with the brush, outlined with the pen. Self-intersecting polygons fill by the
  // even-odd rule (the desktop platform's "alternate" mode).
  virtual void Rectangle(const RectD& r) = 0;
  virtual void RoundRect(const RectD& r, double cornerWidth, double cornerHeight) = 0;
  virtual void Ellipse(const RectD& bounds) = 0;
  virtual void Polygon(std::span<const PointD> points) = 0;
  // Paints a rectangle in one colour, ignoring pen and brush (clTransparent paints nothing);
  // an opacity below 1 blends it over what is there (highlights).
  virtual void FillRect(const RectD& r, Color color, double opacity = 1.0) = 0;

  // The picture stretched into `dest`; alpha is honoured.
  virtual void DrawPicture(const std::shared_ptr<const Picture>& picture, const RectD& dest,
                           PictureQuality quality = PictureQuality::Default) = 0;
  virtual void DrawGlyphs(const GlyphRun& run) = 0;

  // One stack serves clipping and transformations: PopClip and Restore each undo everything
  // since their matching PushClip or Save (clip, transformation, pen and brush). Surplus pops
  // are ignored.
  virtual void PushClip(const RectD& r) = 0;
  virtual void PopClip() = 0;
  virtual void Save() = 0;
  virtual void Restore() = 0;
  virtual void Translate(double dx, double dy) = 0;
  virtual void Scale(double sx, double sy) = 0;
  virtual void Rotate(double degreesCounterClockwise) = 0;
};

}  // namespace qpx
