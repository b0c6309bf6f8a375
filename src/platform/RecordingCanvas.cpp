/*
 * Records each Canvas call, in call order, as one Record value in records_, and can print or
 * replay them. Pen and brush are also kept in pen_ and brush_, so GetPen and GetBrush answer as a
 * drawing canvas would. PushClip and Save push them onto stack_, and PopClip and Restore pop them.
 * A pop on an empty stack_ is ignored and not recorded, so at every point in records_ the pops
 * never outnumber the pushes. DescribeRecord renders one record as a text line, and Replay visits
 * the records into a target canvas and closes any pushes left open.
 */
#include "platform/RecordingCanvas.h"

#include <cmath>
#include <cstdio>

#include "platform/Picture.h"

namespace qpx {

namespace {

// Prints at most 4 decimals with trailing zeros removed: 2.5 gives "2.5" and 3 gives "3".
// Assigning 0 when v == 0 turns -0.0 into 0.
std::string Num(double v) {
  if (v == 0) v = 0;  // no "-0"
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  // Small negatives that round to zero end here: -0.00001 prints "-0.0000", trims to "-0" and
  // becomes "0".
  if (s == "-0") s = "0";
  return s;
}

std::string Hex(Color c) {
  char buf[16];
  // Six upper-case hex digits, zero-padded: 255 gives "0000FF".
  std::snprintf(buf, sizeof buf, "%06X", c);
  return buf;
}

// Left, top, right and bottom, separated by spaces.
std::string Rect(const RectD& r) { return Num(r.left) + " " + Num(r.top) + " " + Num(r.right) + " " + Num(r.bottom); }

std::string Points(const std::vector<PointD>& pts) {
  std::string s;
  // Each point adds " x,y", so the list follows the record name directly, e.g. "Polyline 0,0
  // 10,5".
  for (const PointD& p : pts) s.append(" ").append(Num(p.x)).append(",").append(Num(p.y));
  return s;
}

// Each Name table returns "?" for a value outside its listed enumerators.
const char* Name(PenStyle s) {
  switch (s) {
    case PenStyle::Solid: return "solid";
    case PenStyle::Dash: return "dash";
    case PenStyle::Dot: return "dot";
    case PenStyle::DashDot: return "dashdot";
    case PenStyle::DashDotDot: return "dashdotdot";
    case PenStyle::Double: return "double";
    case PenStyle::AltDot: return "altdot";
    case PenStyle::Square: return "square";
    case PenStyle::Clear: return "clear";
  }
  return "?";
}

const char* Name(LineCap c) {
  switch (c) {
    case LineCap::Flat: return "flat";
    case LineCap::Square: return "square";
    case LineCap::Round: return "round";
  }
  return "?";
}

const char* Name(LineJoin j) {
  switch (j) {
    case LineJoin::Miter: return "miter";
    case LineJoin::Bevel: return "bevel";
    case LineJoin::Round: return "round";
  }
  return "?";
}

const char* Name(BrushStyle s) {
  switch (s) {
    case BrushStyle::Solid: return "solid";
    case BrushStyle::Clear: return "clear";
    case BrushStyle::Horizontal: return "horizontal";
    case BrushStyle::Vertical: return "vertical";
    case BrushStyle::FDiagonal: return "fdiagonal";
    case BrushStyle::BDiagonal: return "bdiagonal";
    case BrushStyle::Cross: return "cross";
    case BrushStyle::DiagCross: return "diagcross";
  }
  return "?";
}

const char* Name(PictureQuality q) {
  switch (q) {
    case PictureQuality::Fast: return "fast";
    case PictureQuality::Default: return "default";
    case PictureQuality::High: return "high";
    case PictureQuality::Print: return "print";
  }
  return "?";
}

// Merges the lambdas into one visitor whose call operator overloads on record type, so std::visit
// picks the lambda for the alternative held. The deduction guide lets Overload{...} be written
// without template arguments.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace

std::string DescribeRecord(const Record& r) {
  return std::visit(
      Overload{
          [](const rec::SetPen& x) {
            std::string s = "SetPen " + Hex(x.pen.color) + " " + Num(x.pen.width) + " " + Name(x.pen.style) + " " +
                            Name(x.pen.cap) + " " + Name(x.pen.join);
            // The dash unit is printed only when it is positive.
            if (x.pen.dashUnit > 0) s += " unit " + Num(x.pen.dashUnit);
            return s;
          },
          [](const rec::SetBrush& x) {
            std::string s = "SetBrush " + Hex(x.brush.color) + " " + Name(x.brush.style);
            // Hatch spacing is printed only when it is not 8.
            if (x.brush.hatchSpacing != 8) s += " " + Num(x.brush.hatchSpacing);
            return s;
          },
          [](const rec::Line& x) {
            return "Line " + Num(x.from.x) + "," + Num(x.from.y) + " " + Num(x.to.x) + "," + Num(x.to.y);
          },
          [](const rec::Polyline& x) { return "Polyline" + Points(x.points); },
          [](const rec::Arc& x) { return "Arc " + Rect(x.bounds) + " " + Num(x.start) + " " + Num(x.sweep); },
          [](const rec::Rectangle& x) { return "Rectangle " + Rect(x.rect); },
          [](const rec::RoundRect& x) {
            return "RoundRect " + Rect(x.rect) + " " + Num(x.cornerWidth) + " " + Num(x.cornerHeight);
          },
          [](const rec::Ellipse& x) { return "Ellipse " + Rect(x.bounds); },
          [](const rec::Polygon& x) { return "Polygon" + Points(x.points); },
          [](const rec::FillRect& x) {
            std::string s = "FillRect " + Rect(x.rect) + " " + Hex(x.color);
            // Opacity is printed only when it is not 1.
            if (x.opacity != 1) s += " opacity " + Num(x.opacity);
            return s;
          },
          [](const rec::DrawPicture& x) {
            // A null picture prints as "none" instead of a size.
            std::string size = x.picture ? std::to_string(x.picture->Width()) + "x" + std::to_string(x.picture->Height())
                                         : std::string("none");
            return "DrawPicture " + size + " " + Rect(x.dest) + " " + Name(x.quality);
          },
          [](const rec::DrawGlyphs& x) {
            const GlyphRun& g = x.run;
            // The font is printed as file#index, then the size with a pt or px unit, the style and
            // the color. Each glyph follows as id@x,y.
            std::string s = "DrawGlyphs " + g.face.file + "#" + std::to_string(g.face.index) + " " + Num(g.size) +
                            (g.sizeInPoints ? "pt" : "px") + " style " + std::to_string(g.style) + " " + Hex(g.color);
            if (g.advance != 0) s += " advance " + Num(g.advance);
            for (const Glyph& gl : g.glyphs)
              s.append(" ").append(std::to_string(gl.id)).append("@").append(Num(gl.x)).append(",").append(Num(gl.y));
            return s;
          },
          [](const rec::PushClip& x) { return "PushClip " + Rect(x.rect); },
          [](const rec::PopClip&) { return std::string("PopClip"); },
          [](const rec::Save&) { return std::string("Save"); },
          [](const rec::Restore&) { return std::string("Restore"); },
          [](const rec::Translate& x) { return "Translate " + Num(x.dx) + " " + Num(x.dy); },
          [](const rec::Scale& x) { return "Scale " + Num(x.sx) + " " + Num(x.sy); },
          [](const rec::Rotate& x) { return "Rotate " + Num(x.degrees); },
      },
      r);
}

RecordingCanvas::RecordingCanvas(double dpi, double width, double height)
    : dpi_(dpi > 0 ? dpi : kReportDpi), width_(width), height_(height) {}

void RecordingCanvas::SetPen(const Pen& pen) {
  // pen_ is updated as well as recorded, so GetPen reports the new pen at once.
  pen_ = pen;
  records_.push_back(rec::SetPen{pen});
}

void RecordingCanvas::SetBrush(const Brush& brush) {
  brush_ = brush;
  records_.push_back(rec::SetBrush{brush});
}

void RecordingCanvas::Line(PointD from, PointD to) { records_.push_back(rec::Line{from, to}); }

void RecordingCanvas::Polyline(std::span<const PointD> points) {
  // The span is copied into the record, because a span does not own the caller's points.
  records_.push_back(rec::Polyline{{points.begin(), points.end()}});
}

void RecordingCanvas::Arc(const RectD& bounds, double start, double sweep) {
  records_.push_back(rec::Arc{bounds, start, sweep});
}

void RecordingCanvas::Rectangle(const RectD& r) { records_.push_back(rec::Rectangle{r}); }

void RecordingCanvas::RoundRect(const RectD& r, double cw, double ch) { records_.push_back(rec::RoundRect{r, cw, ch}); }

void RecordingCanvas::Ellipse(const RectD& bounds) { records_.push_back(rec::Ellipse{bounds}); }

void RecordingCanvas::Polygon(std::span<const PointD> points) {
  records_.push_back(rec::Polygon{{points.begin(), points.end()}});
}

void RecordingCanvas::FillRect(const RectD& r, Color color, double opacity) {
  records_.push_back(rec::FillRect{r, color, opacity});
}

void RecordingCanvas::DrawPicture(const std::shared_ptr<const Picture>& picture, const RectD& dest,
                                  PictureQuality quality) {
  records_.push_back(rec::DrawPicture{picture, dest, quality});
}

void RecordingCanvas::DrawGlyphs(const GlyphRun& run) { records_.push_back(rec::DrawGlyphs{run}); }

void RecordingCanvas::PushClip(const RectD& r) {
  // PushClip and Save share one stack, so either PopClip or Restore closes whichever was pushed
  // last.
  stack_.push_back(State{pen_, brush_});
  records_.push_back(rec::PushClip{r});
}

void RecordingCanvas::PopClip() {
  // With nothing pushed, the pop is dropped entirely, which keeps Replay's depth from going below
  // zero.
  if (stack_.empty()) return;
  // Pen and brush return to their values at the matching push, and GetPen and GetBrush then report
  // those.
  pen_ = stack_.back().pen;
  brush_ = stack_.back().brush;
  stack_.pop_back();
  records_.push_back(rec::PopClip{});
}

void RecordingCanvas::Save() {
  stack_.push_back(State{pen_, brush_});
  records_.push_back(rec::Save{});
}

void RecordingCanvas::Restore() {
  // Same rule as PopClip: an unmatched Restore is neither applied nor recorded.
  if (stack_.empty()) return;
  pen_ = stack_.back().pen;
  brush_ = stack_.back().brush;
  stack_.pop_back();
  records_.push_back(rec::Restore{});
}

// Transformations are only recorded. Nothing here tracks them, and Dpi and the device size ignore
// them.
void RecordingCanvas::Translate(double dx, double dy) { records_.push_back(rec::Translate{dx, dy}); }
void RecordingCanvas::Scale(double sx, double sy) { records_.push_back(rec::Scale{sx, sy}); }
void RecordingCanvas::Rotate(double degrees) { records_.push_back(rec::Rotate{degrees}); }

void RecordingCanvas::Clear() {
  // Returns the canvas to its constructed state except for dpi and device size.
  records_.clear();
  stack_.clear();
  pen_ = Pen{};
  brush_ = Brush{};
}

std::string RecordingCanvas::Describe() const {
  std::string s;
  // Every line ends in "\n", so an empty recording gives an empty string.
  for (const Record& r : records_) s += DescribeRecord(r) + "\n";
  return s;
}

void RecordingCanvas::Replay(Canvas& t) const {
  // depth counts the PushClip and Save records not yet closed by a PopClip or Restore.
  std::size_t depth = 0;
  for (const Record& r : records_) {
    // Each alternative calls the target method of the same name with the stored arguments; pushes
    // and pops also adjust depth.
    std::visit(Overload{
                   [&](const rec::SetPen& x) { t.SetPen(x.pen); },
                   [&](const rec::SetBrush& x) { t.SetBrush(x.brush); },
                   [&](const rec::Line& x) { t.Line(x.from, x.to); },
                   [&](const rec::Polyline& x) { t.Polyline(x.points); },
                   [&](const rec::Arc& x) { t.Arc(x.bounds, x.start, x.sweep); },
                   [&](const rec::Rectangle& x) { t.Rectangle(x.rect); },
                   [&](const rec::RoundRect& x) { t.RoundRect(x.rect, x.cornerWidth, x.cornerHeight); },
                   [&](const rec::Ellipse& x) { t.Ellipse(x.bounds); },
                   [&](const rec::Polygon& x) { t.Polygon(x.points); },
                   [&](const rec::FillRect& x) { t.FillRect(x.rect, x.color, x.opacity); },
                   [&](const rec::DrawPicture& x) { t.DrawPicture(x.picture, x.dest, x.quality); },
                   [&](const rec::DrawGlyphs& x) { t.DrawGlyphs(x.run); },
                   [&](const rec::PushClip& x) { t.PushClip(x.rect), ++depth; },
                   [&](const rec::PopClip&) { t.PopClip(), --depth; },
                   [&](const rec::Save&) { t.Save(), ++depth; },
                   [&](const rec::Restore&) { t.Restore(), --depth; },
                   [&](const rec::Translate& x) { t.Translate(x.dx, x.dy); },
                   [&](const rec::Scale& x) { t.Scale(x.sx, x.sy); },
                   [&](const rec::Rotate& x) { t.Rotate(x.degrees); },
               },
               r);
  }
  // A recording left open must not leave its clip or transformation on the target.
  for (; depth > 0; --depth) t.Restore();
}

}  // namespace qpx
