#pragma once
// A canvas whose drawing calls become the operators of one page's content stream. Views draw on
// it exactly as they draw on the preview, so the PDF shows the same lines, glyph positions and
// shapes; report units are its pixels (96 per inch), 0.75 point each.
#include <memory>
#include <string>
#include <vector>

#include "platform/Canvas.h"

namespace qpx {

class TqpxPDFFont;

// What a page needs from its document: fonts, images and transparency states by resource name.
class PdfResources {
public:
  virtual ~PdfResources() = default;
  virtual TqpxPDFFont& FontFor(const FontFace& face) = 0;
  // Resource names ("Im1", "GS1") of an image and of a fill opacity.
  virtual std::string ImageFor(const Picture& picture) = 0;
  virtual std::string OpacityFor(double opacity) = 0;
  // An image XObject holding JPEG bytes as they are (DCTDecode).
  virtual std::string JpegFor(const std::string& jpeg, int width, int height) = 0;
};

class PdfCanvas : public Canvas {
public:
  // A page of `widthPt` x `heightPt` points.
  PdfCanvas(PdfResources& resources, double widthPt, double heightPt);
  ~PdfCanvas() override;

  double Dpi() const override { return kReportDpi; }
  bool WantsGlyphText() const override { return true; }
  double DeviceWidth() const override { return width_ / kPointsPerPixel; }
  double DeviceHeight() const override { return height_ / kPointsPerPixel; }

  void SetPen(const Pen& pen) override { state_.pen = pen; }
  void SetBrush(const Brush& brush) override { state_.brush = brush; }
  const Pen& GetPen() const override { return state_.pen; }
  const Brush& GetBrush() const override { return state_.brush; }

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
  void DrawGlyphs(const GlyphRun& run) override;
  void PushClip(const RectD& r) override;
  void PopClip() override;
  void Save() override;
  void Restore() override;
  void Translate(double dx, double dy) override;
  void Scale(double sx, double sy) override;
  void Rotate(double degreesCounterClockwise) override;

  // While set, drawing exactly this picture writes these JPEG bytes instead of its pixels: the
  // source a picture view decoded, drawn whole.
  void SetJpegSource(const Picture* picture, const std::string* jpeg) {
    jpegPicture_ = picture;
    jpeg_ = jpeg;
  }

  // The content stream so far; every "q" is closed by the time the page is finished.
  std::string TakeContent();

  static constexpr double kPointsPerPixel = 0.75;

private:
  struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;  // x' = a x + c y + e, y' = b x + d y + f
  };
  struct State {
    Pen pen;
    Brush brush;
    Matrix m;
    bool pushedQ = false;
  };
  // Writes a point of the current coordinates in page points.
  std::string P(double x, double y) const;
  void Op(const std::string& text);
  void StrokeSetup();
  void FillColor(Color c);
  void StrokeColor(Color c);
  double Scale() const;
  double StrokeOffset() const;
  bool Strokes() const;
  bool Fills() const;
  void EllipsePath(const RectD& r, double inset, double startRad, double sweepRad, bool move, bool close);
  void RectPath(const RectD& r);
  void RoundRectPath(const RectD& r, double cw, double ch);
  // Fills the path `path` writes with the brush (colour or hatch lines clipped to it).
  template <class PathFn>
  void FillWithBrush(const RectD& bounds, bool evenOdd, PathFn path);
  void ForgetGraphicsState();

  PdfResources& res_;
  const Picture* jpegPicture_ = nullptr;
  const std::string* jpeg_ = nullptr;
  double width_, height_;
  State state_;
  std::vector<State> stack_;
  std::string out_;
  // What the content stream has set, so unchanged settings are not written again.
  std::string fillColor_, strokeColor_, lineWidth_, dash_, cap_, join_;
};

}  // namespace qpx
