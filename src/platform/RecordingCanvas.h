#pragma once
// Keeps every drawing call in order as plain records: the vector form of a view that exports
// replay into PDF, and the exact witness of what a drawing did in tests.
#include <string>
#include <variant>
#include <vector>

#include "platform/Canvas.h"

namespace qpx {

namespace rec {
struct SetPen { Pen pen; bool operator==(const SetPen&) const = default; };
struct SetBrush { Brush brush; bool operator==(const SetBrush&) const = default; };
struct Line { PointD from, to; bool operator==(const Line&) const = default; };
struct Polyline { std::vector<PointD> points; bool operator==(const Polyline&) const = default; };
struct Arc { RectD bounds; double start = 0, sweep = 0; bool operator==(const Arc&) const = default; };
struct Rectangle { RectD rect; bool operator==(const Rectangle&) const = default; };
struct RoundRect { RectD rect; double cornerWidth = 0, cornerHeight = 0; bool operator==(const RoundRect&) const = default; };
struct Ellipse { RectD bounds; bool operator==(const Ellipse&) const = default; };
struct Polygon { std::vector<PointD> points; bool operator==(const Polygon&) const = default; };
struct FillRect {
  RectD rect;
  Color color = 0;
  double opacity = 1;
  bool operator==(const FillRect&) const = default;
};
struct DrawPicture {
  std::shared_ptr<const Picture> picture;
  RectD dest;
  PictureQuality quality = PictureQuality::Default;
  bool operator==(const DrawPicture&) const = default;
};
struct DrawGlyphs { GlyphRun run; bool operator==(const DrawGlyphs&) const = default; };
struct PushClip { RectD rect; bool operator==(const PushClip&) const = default; };
struct PopClip { bool operator==(const PopClip&) const = default; };
struct Save { bool operator==(const Save&) const = default; };
struct Restore { bool operator==(const Restore&) const = default; };
struct Translate { double dx = 0, dy = 0; bool operator==(const Translate&) const = default; };
struct Scale { double sx = 1, sy = 1; bool operator==(const Scale&) const = default; };
struct Rotate { double degrees = 0; bool operator==(const Rotate&) const = default; };
}  // namespace rec

using Record = std::variant<rec::SetPen, rec::SetBrush, rec::Line, rec::Polyline, rec::Arc, rec::Rectangle,
                            rec::RoundRect, rec::Ellipse, rec::Polygon, rec::FillRect, rec::DrawPicture,
                            rec::DrawGlyphs, rec::PushClip, rec::PopClip, rec::Save, rec::Restore,
                            rec::Translate, rec::Scale, rec::Rotate>;

// One line of text per record, e.g. "Rectangle 10 20 110 70", "SetPen 0000FF 2 dash square miter".
// Numbers are written with up to 4 decimals and no trailing zeros.
std::string DescribeRecord(const Record& r);

class RecordingCanvas : public Canvas {
public:
  // A recording made for a device of this resolution and size (0 x 0: unbounded).
  explicit RecordingCanvas(double dpi = kReportDpi, double width = 0, double height = 0);

  double Dpi() const override { return dpi_; }
  double DeviceWidth() const override { return width_; }
  double DeviceHeight() const override { return height_; }

  void SetPen(const Pen& pen) override;
  void SetBrush(const Brush& brush) override;
  const Pen& GetPen() const override { return pen_; }
  const Brush& GetBrush() const override { return brush_; }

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
  void Rotate(double degrees) override;

  const std::vector<Record>& Records() const { return records_; }
  void Clear();
  // All records, one DescribeRecord line each, "\n"-terminated.
  std::string Describe() const;
  // Plays the records into another canvas, in order; unbalanced pops were never recorded, so
  // the target's stack comes back to where it was.
  void Replay(Canvas& target) const;

private:
  struct State {
    Pen pen;
    Brush brush;
  };
  double dpi_, width_, height_;
  Pen pen_;
  Brush brush_;
  std::vector<State> stack_;
  std::vector<Record> records_;
};

}  // namespace qpx
