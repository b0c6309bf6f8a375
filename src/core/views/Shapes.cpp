// Shapes and lines: outlines, double frames, straightening, arrowheads, line hit tests.
#include <algorithm>
#include <cmath>

#include "core/views/View.h"
#include "meta/Value.h"

namespace qpx {

namespace {

// Converts computed long double coordinates to a canvas point.
PointD P(long double x, long double y) { return PointD{double(x), double(y)}; }

// Text form for boolean attributes in Diff output.
const char* Bool(bool b) { return b ? "True" : "False"; }

}  // namespace

// ---- shape ------------------------------------------------------------------------------------------

TqpxShapeView::TqpxShapeView() { componentStyle_.Exclude(csDefaultDiff); }

// Draws with whatever pen and brush the caller has set; nothing is chosen here.
void TqpxShapeView::DrawOutline(Canvas& canvas, long x, long y, long x1, long y1) {
  const long dx = x1 - x, dy = y1 - y;
  switch (shape_) {
    case skRectangle: canvas.Rectangle(RectD{double(x), double(y), double(x1), double(y1)}); break;
    case skRoundRectangle: {
      // With no curve set, the corner is a quarter of the smaller side, e.g. an 80x40 box gives
      // 10; otherwise curve_ is scaled by ScaleX * 10.
      long c = curve_ != 0 ? RoundHalfEven(curve_ * ScaleX * 10) : std::min(dx, dy) / 4;
      canvas.RoundRect(RectD{double(x), double(y), double(x1), double(y1)}, double(c), double(c));
      break;
    }
    case skEllipse: canvas.Ellipse(RectD{double(x), double(y), double(x1), double(y1)}); break;
    case skTriangle: {
      // Base one pixel above y1, apex at the top middle.
      const PointD pts[] = {P(x1, y1 - 1), P(x, y1 - 1), P(x + dx / 2, y)};
      canvas.Polygon(pts);
      break;
    }
    case skDiamond: {
      const PointD pts[] = {P(x + dx / 2, y), P(x1, y + dy / 2), P(x + dx / 2, y1), P(x, y + dy / 2)};
      canvas.Polygon(pts);
      break;
    }
    // skDiagonal1 runs from the bottom-left to the top-right; skDiagonal2 runs from the top-left
    // to the bottom-right.
    case skDiagonal1: canvas.Line(P(x, y1), P(x1, y)); break;
    case skDiagonal2: canvas.Line(P(x, y), P(x1, y1)); break;
  }
}

void TqpxShapeView::Draw(Canvas& canvas, long double scaleX, long double scaleY, long double offsetX,
                         long double offsetY) {
  PrepareDrawMetrics(canvas, scaleX, scaleY, offsetX, offsetY);
  const TqpxFrame& f = Frame();
  const bool diagonal = shape_ == skDiagonal1 || shape_ == skDiagonal2;
  canvas.Save();
  Pen pen;
  pen.color = f.GetColor();
  pen.width = double(FrameWidth);
  // A transparent frame colour or a zero device width means no outline at all.
  pen.style = (IsTransparent(f.GetColor()) || FrameWidth <= 0) ? PenStyle::Clear : ToPenStyle(f.GetStyle());
  // The canvas gets a single solid stroke; the double look comes from the second, inset drawAt
  // pass below.
  if (pen.style == PenStyle::Double) pen.style = PenStyle::Solid;
  // Square caps let a diagonal reach its corners fully; closed outlines use flat caps.
  pen.cap = diagonal ? LineCap::Square : LineCap::Flat;
  const Brush clear{clWhite, BrushStyle::Clear};

  // Three fill routes: a solid or clear brush in one pass, a hatch in up to two passes, and any
  // other fill kind drawn clipped to the bounds before a plain outline.
  auto drawAt = [&](long x, long y, long x1, long y1) {
    const TqpxCustomFill& fill = Fill();
    if (fill.Kind() == ftBrush) {
      const auto& b = static_cast<const TqpxBrushFill&>(fill);
      if (b.GetStyle() == bsSolid || b.GetStyle() == bsClear) {
        canvas.SetPen(pen);
        canvas.SetBrush(b.GetStyle() == bsSolid && !IsTransparent(b.GetBackColor())
                            ? Brush{b.GetBackColor(), BrushStyle::Solid}
                            : clear);
        DrawOutline(canvas, x, y, x1, y1);
      } else {
        // Hatch: the shape in the fill colour first, then the pattern in the frame colour.
        canvas.SetPen(pen);
        // A diagonal has no area to fill, so the background pass is skipped for it.
        if (!IsTransparent(b.GetBackColor()) && !diagonal) {
          canvas.SetBrush(Brush{b.GetBackColor(), BrushStyle::Solid});
          DrawOutline(canvas, x, y, x1, y1);
        }
        // The hatch pattern takes the frame colour, or black when the frame is transparent.
        canvas.SetBrush(Brush{IsTransparent(f.GetColor()) ? clBlack : f.GetColor(), ToCanvasBrushStyle(b.GetStyle())});
        DrawOutline(canvas, x, y, x1, y1);
      }
    } else {
      if (!diagonal) {
        // The canvas clips to rectangles only: the fill is clipped to the shape's bounds.
        canvas.PushClip(RectD{double(x), double(y), double(x1), double(y1)});
        fill.Draw(canvas, DeviceRect{x, y, x1, y1});
        canvas.PopClip();
      }
      canvas.SetPen(pen);
      canvas.SetBrush(clear);
      DrawOutline(canvas, x, y, x1, y1);
    }
  };

  drawAt(X, Y, X1, Y1);
  // Double frame: the same shape is drawn again, inset. E.g. a 100x60 rectangle with fw 2 moves in
  // by 4 on every side, giving 92x52 at X+4, Y+4. Triangles and diamonds are inset more, and
  // diagonals are only shifted and shortened horizontally.
  if (f.GetStyle() == fsDouble && pen.style != PenStyle::Clear) {
    const long fw = FrameWidth;
    long x = X, y = Y, w = DX, h = DY;
    switch (shape_) {
      case skRectangle:
      case skRoundRectangle:
      case skEllipse: x += 2 * fw; y += 2 * fw; w -= 4 * fw; h -= 4 * fw; break;
      case skTriangle: x += 4 * fw; y += 4 * fw; w -= 8 * fw; h -= 6 * fw; break;
      case skDiamond: x += 3 * fw; y += 3 * fw; w -= 6 * fw; h -= 6 * fw; break;
      case skDiagonal1:
      case skDiagonal2: x += 2 * fw; w -= 2 * fw; break;
    }
    // When the inset uses up the width, or leaves a negative height, there is no inner shape to
    // draw.
    if (w > 0 && h >= 0) drawAt(x, y, x + w, y + h);
  }
  canvas.Restore();
  DrawDesignCorners(canvas);
}

std::string TqpxShapeView::Diff(const TqpxComponent& other) const {
  std::string s = TqpxView::Diff(other);
  // Only the shape kind is added here, and only when the other component is also a shape view.
  if (auto* o = dynamic_cast<const TqpxShapeView*>(&other); o && o->shape_ != shape_)
    AppendDiffAttr(s, "Shape", std::to_string(static_cast<int>(shape_)));
  return s;
}

// ---- lines ------------------------------------------------------------------------------------------

TqpxCustomLineView::TqpxCustomLineView() {
  componentStyle_.Exclude(csDefaultDiff);
  // Line views start with a brush fill, whatever the base view default was.
  SetFillType(ftBrush);
}

// Collapses the smaller dimension to zero and keeps the single frame side along the line. E.g.
// 5x100 becomes a vertical line drawn by its left frame side; a square becomes vertical too, since
// ties go to the width.
void TqpxCustomLineView::Straighten() {
  if (diagonal_) return;
  TqpxFrame& f = Frame();
  if (GetWidth() <= GetHeight()) {
    SetWidth(0);
    f.SetTyp(TqpxFrameTypes{ftLeft});
  } else {
    SetHeight(0);
    f.SetTyp(TqpxFrameTypes{ftTop});
  }
}

void TqpxCustomLineView::ApplyPaletteKind(int kind) {
  // Kinds 1 to 4 are diagonal: 2 adds an end arrow, 3 a start arrow, 4 both. Any other kind is a
  // straight line without arrows.
  diagonal_ = kind >= 1 && kind <= 4;
  arrowEnd_ = kind == 2 || kind == 4;
  arrowStart_ = kind == 3 || kind == 4;
}

// The base lies L along the line from the tip, and the two wings lie Wd to either side of it. E.g.
// tip (0,0), from (100,0), L 10, Wd 4 gives u (1,0), base (10,0), w1 (10,4) and w2 (10,-4).
void TqpxCustomLineView::DrawArrow(Canvas& canvas, long tipX, long tipY, long fromX, long fromY) {
  const TqpxFrame& f = Frame();
  const long double L = arrowLength_ * ScaleX, Wd = arrowWidth_ * ScaleX;
  long double ux, uy;  // unit vector from the tip towards the other end
  // Within 8 pixels horizontally the line counts as vertical. This also keeps len below well above
  // zero.
  if (std::labs(tipX - fromX) <= 8) {
    ux = 0;
    uy = fromY >= tipY ? 1 : -1;
  } else {
    const long double dx = fromX - tipX, dy = fromY - tipY;
    const long double len = std::sqrt(dx * dx + dy * dy);
    ux = dx / len;
    uy = dy / len;
  }
  const long double bx = tipX + ux * L, by = tipY + uy * L;
  const PointD tip = P(tipX, tipY), w1 = P(bx - uy * Wd, by + ux * Wd), w2 = P(bx + uy * Wd, by - ux * Wd);
  canvas.Save();
  Pen pen;
  pen.color = f.GetColor();
  pen.width = double(SurfaceStrokeWidth(canvas, RoundHalfEven(f.GetWidth() * ScaleX)));
  pen.cap = LineCap::Round;
  pen.join = LineJoin::Round;
  canvas.SetPen(pen);
  // Solid draws a filled triangle; otherwise an open V through the tip.
  if (arrowSolid_) {
    canvas.SetBrush(Brush{f.GetColor(), BrushStyle::Solid});
    const PointD pts[] = {tip, w1, w2};
    canvas.Polygon(pts);
  } else {
    const PointD pts[] = {w1, tip, w2};
    canvas.Polyline(pts);
  }
  canvas.Restore();
}

void TqpxCustomLineView::Draw(Canvas& canvas, long double scaleX, long double scaleY, long double offsetX,
                              long double offsetY) {
  const TqpxFrame& f = Frame();
  if (!diagonal_) {
    // Straight lines are normalized on every draw, changing the stored geometry, and are then
    // drawn by the base border code as a single frame side.
    Straighten();
    PrepareDrawMetrics(canvas, scaleX, scaleY, offsetX, offsetY);
    DrawBorder(canvas);
  } else {
    PrepareDrawMetrics(canvas, scaleX, scaleY, offsetX, offsetY);
    if (!IsTransparent(f.GetColor()) && f.GetWidth() != 0) {
      canvas.Save();
      Pen pen;
      pen.color = f.GetColor();
      pen.width = double(FrameWidth);
      pen.style = f.GetStyle() == fsDouble ? PenStyle::Solid : ToPenStyle(f.GetStyle());
      pen.cap = LineCap::Square;
      canvas.SetPen(pen);
      canvas.SetBrush(IsTransparent(lineColor_) ? Brush{clWhite, BrushStyle::Clear} : Brush{lineColor_, BrushStyle::Solid});
      canvas.Line(P(X, Y), P(X1, Y1));
      canvas.Restore();
    }
  }
  // Arrows are drawn only when the frame itself is visible, for straight and diagonal lines alike.
  if (!IsTransparent(f.GetColor()) && f.GetWidth() != 0) {
    if (arrowStart_) DrawArrow(canvas, X, Y, X1, Y1);
    if (arrowEnd_) DrawArrow(canvas, X1, Y1, X, Y);
  }
}

// Straight lines use the bounding-box test alone. Diagonals must also lie within 5 units of the
// line and of its box grown by 5. E.g. a segment from (0,0) to (100,100) and the point (50,53)
// give dist 300 / 141.4, about 2.1, which is a hit.
bool TqpxCustomLineView::IsContain(long double x, long double y) {
  if (!TqpxComponent::IsContain(x, y)) return false;
  if (!diagonal_) return true;
  const long double l = AbsLeft(), t = AbsTop(), r = l + GetWidth(), b = t + GetHeight();
  const long double minX = std::min(l, r) - 5, maxX = std::max(l, r) + 5;
  const long double minY = std::min(t, b) - 5, maxY = std::max(t, b) + 5;
  if (x < minX || x > maxX || y < minY || y > maxY) return false;
  const long double dx = r - l, dy = b - t, len = std::sqrt(dx * dx + dy * dy);
  // A zero-length diagonal is tested as a point, with radius 5.
  if (len == 0) return std::hypot(double(x - l), double(y - t)) <= 5;
  const long double dist = std::fabs(dy * (x - l) - dx * (y - t)) / len;
  return dist <= 5;
}

std::string TqpxCustomLineView::Diff(const TqpxComponent& other) const {
  std::string s = TqpxView::Diff(other);
  auto* o = dynamic_cast<const TqpxCustomLineView*>(&other);
  // Line attributes are compared only when the other component is also a line view.
  if (!o) return s;
  if (diagonal_ != o->diagonal_) AppendDiffAttr(s, "Diagonal", Bool(diagonal_));
  if (arrowEnd_ != o->arrowEnd_) AppendDiffAttr(s, "ArrowEnd", Bool(arrowEnd_));
  if (arrowLength_ != o->arrowLength_) AppendDiffAttr(s, "ArrowLength", FormatGeneralFloat(double(arrowLength_)));
  if (arrowSolid_ != o->arrowSolid_) AppendDiffAttr(s, "ArrowSolid", Bool(arrowSolid_));
  if (arrowStart_ != o->arrowStart_) AppendDiffAttr(s, "ArrowStart", Bool(arrowStart_));
  if (arrowWidth_ != o->arrowWidth_) AppendDiffAttr(s, "ArrowWidth", FormatGeneralFloat(double(arrowWidth_)));
  return s;
}

}  // namespace qpx
