#pragma once
// A raster canvas: an image surface of any size and resolution, glyphs from FreeType faces.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "platform/Picture.h"

namespace qpx {

class CairoCanvas : public Canvas {
public:
  // Largest surface: 32767 pixels a side (the raster library's limit) and 256 megapixels.
  static constexpr int kMaxSide = 32767;
  static constexpr std::uint64_t kMaxPixels = 256ull * 1024 * 1024;

  // A page of width x height device pixels at `dpi`, filled with `background` (clTransparent
  // leaves it transparent). Throws an Exception for sizes out of range.
  CairoCanvas(int width, int height, double dpi = kReportDpi, Color background = clWhite);
  ~CairoCanvas() override;
  CairoCanvas(const CairoCanvas&) = delete;
  CairoCanvas& operator=(const CairoCanvas&) = delete;

  // A page of the given size in report units, rendered at `dpi` (sizes rounded half to even).
  static std::unique_ptr<CairoCanvas> ForReportSize(long double widthUnits, long double heightUnits, double dpi,
                                                    Color background = clWhite);

  int PixelWidth() const;
  int PixelHeight() const;
  // Anti-aliasing of shapes and lines (on by default); glyphs are always smoothed.
  void SetAntialias(bool on);

  // The pixels drawn so far (straight alpha), carrying the canvas's DPI.
  Picture ToPicture() const;
  // PNG file written through a temporary file and renamed into place.
  void WritePng(const std::string& path) const;

  double Dpi() const override;
  double DeviceWidth() const override { return PixelWidth(); }
  double DeviceHeight() const override { return PixelHeight(); }
  void SetPen(const Pen& pen) override;
  void SetBrush(const Brush& brush) override;
  const Pen& GetPen() const override;
  const Brush& GetBrush() const override;
  void Line(PointD from, PointD to) override;
  void Polyline(std::span<const PointD> points) override;
  void Arc(const RectD& bounds, double startDegrees, double sweepDegrees) override;
  void Rectangle(const RectD& r) override;
  void RoundRect(const RectD& r, double cornerWidth, double cornerHeight) override;
  void Ellipse(const RectD& bounds) override;
  void Polygon(std::span<const PointD> points) override;
  void FillRect(const RectD& r, Color color, double opacity = 1.0) override;
  void DrawPicture(const std::shared_ptr<const Picture>& picture, const RectD& dest,
                   PictureQuality quality = PictureQuality::Default) override;
  // Throws an Exception naming the file when the face cannot be loaded.
  void DrawGlyphs(const GlyphRun& run) override;
  void PushClip(const RectD& r) override;
  void PopClip() override;
  void Save() override;
  void Restore() override;
  void Translate(double dx, double dy) override;
  void Scale(double sx, double sy) override;
  void Rotate(double degrees) override;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qpx
