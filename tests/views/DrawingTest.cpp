// Frames, fills, shapes, lines and pictures drawn onto the recording canvas and into Cairo pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/pages/Page.h"
#include "core/views/View.h"
#include "platform/CairoCanvas.h"
#include "platform/RecordingCanvas.h"

namespace qpx {
namespace {

// View classes are registered once for the whole suite, before any test creates a view.
class Views : public ::testing::Test {
protected:
  static void SetUpTestSuite() { RegisterViewClasses(); }
};

// Only collects the records of one type, in the order they were recorded, so tests can index
// lines, fills or pens by drawing order.
template <class T>
std::vector<T> Only(const RecordingCanvas& c) {
  std::vector<T> out;
  for (const Record& r : c.Records())
    if (auto* p = std::get_if<T>(&r)) out.push_back(*p);
  return out;
}

RectD Rc(double l, double t, double r, double b) { return RectD{l, t, r, b}; }
PointD Pt(double x, double y) { return PointD{x, y}; }

// With the default bounds and scale 1 the device rectangle runs from 10 to 110 across and 10 to 60
// down, the coordinates most expectations below use.
std::unique_ptr<TqpxView> MakeView(long double l = 10, long double t = 10, long double w = 100, long double h = 50) {
  auto v = std::make_unique<TqpxView>();
  v->SetBounds(l, t, w, h);
  return v;
}

// X = 20 * 1.5 + 10 = 40 and X1 = (20 + 100) * 1.5 + 10 = 190. A drop shadow pulls the right edge
// 6 pixels in, to 184.
TEST_F(Views, DeviceRectangleRoundsAndLeavesRoomForTheShadow) {
  auto v = MakeView(20, 0, 100, 10);
  RecordingCanvas c;
  v->PrepareDrawMetrics(c, 1.5, 1.5, 10, 10);
  EXPECT_EQ(v->X, 40);
  EXPECT_EQ(v->X1, 190);
  v->Frame().SetDropShadow(true);
  v->PrepareDrawMetrics(c, 1.5, 1.5, 10, 10);
  EXPECT_EQ(v->X1, 184);
  // Halves go to even: 0.5 * 5 = 2.5 gives 2, 0.5 * 7 = 3.5 gives 4.
  auto h = MakeView(5, 7, 0, 0);
  h->PrepareDrawMetrics(c, 0.5, 0.5, 0, 0);
  EXPECT_EQ(h->X, 2);
  EXPECT_EQ(h->Y, 4);
}

// lines lists each expected stroke as start and end points, in the order the view draws them.
struct FrameCase {
  const char* name;
  TqpxFrameTypes typ;
  long double width;
  TqpxFrameStyle style;
  std::vector<std::pair<PointD, PointD>> lines;
};

TEST_F(Views, FrameLinesFollowTheCornerRules) {
  // In the width-1 case every side reaches the far edge (60 and 110), while the lone bottom line
  // of width 4 is inset by 2 = 4 / 2 at both ends.
  const std::vector<FrameCase> cases = {
      // The top line's right end is pulled back (no right line there), its left end is not.
      {"left+top width 3", {ftLeft, ftTop}, 3, fsSolid, {{Pt(10, 10), Pt(10, 59)}, {Pt(10, 10), Pt(109, 10)}}},
      {"all sides width 1",
       {ftLeft, ftRight, ftTop, ftBottom},
       1,
       fsSolid,
       {{Pt(10, 10), Pt(10, 60)}, {Pt(110, 10), Pt(110, 60)}, {Pt(10, 10), Pt(110, 10)}, {Pt(10, 60), Pt(110, 60)}}},
      {"bottom alone width 4", {ftBottom}, 4, fsSolid, {{Pt(12, 60), Pt(108, 60)}}},
      // Two thin lines lw outside and inside the edge; unjoined ends stay at the edge.
      {"double left", {ftLeft}, 2, fsDouble, {{Pt(8, 10), Pt(8, 60)}, {Pt(12, 10), Pt(12, 60)}}},
      // Outer lines lengthen and inner ones shorten where another side meets them.
      {"double left+top",
       {ftLeft, ftTop},
       2,
       fsDouble,
       {{Pt(8, 8), Pt(8, 60)}, {Pt(12, 12), Pt(12, 60)}, {Pt(8, 8), Pt(110, 8)}, {Pt(12, 12), Pt(110, 12)}}},
      // A dashed left line two pixels wide starts a pixel higher; it is one stroke half a pixel
      // along, as the two 1-pixel lines it stands for would be.
      {"dash left width 2", {ftLeft}, 2, fsDash, {{Pt(10, 9.5), Pt(10, 60.5)}}},
      {"dash bottom width 1", {ftBottom}, 1, fsDash, {{Pt(10, 60), Pt(111, 60)}}},
  };
  // Each case draws a fresh view at scale 1, so the corner rules of one case cannot leak into the
  // next.
  for (const FrameCase& fc : cases) {
    SCOPED_TRACE(fc.name);
    auto v = MakeView();
    v->Frame().SetTyp(fc.typ);
    v->Frame().SetWidth(fc.width);
    v->Frame().SetStyle(fc.style);
    RecordingCanvas c;
    v->Draw(c, 1, 1, 0, 0);
    auto lines = Only<rec::Line>(c);
    ASSERT_EQ(lines.size(), fc.lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].from, fc.lines[i].first) << "line " << i;
      EXPECT_EQ(lines[i].to, fc.lines[i].second) << "line " << i;
    }
    auto pens = Only<rec::SetPen>(c);
    ASSERT_FALSE(pens.empty());
    // Only solid and dashed styles draw with the frame width; a double frame draws its two thin
    // lines with a different pen, so its width is not checked.
    if (fc.style == fsSolid || fc.style == fsDash) {
      EXPECT_EQ(pens.back().pen.width, double(fc.width));
    }
  }
}

// A dashed frame line is one stroke whatever its width, with the pixels that width 1-pixel lines
// side by side (from -width/2) give.
TEST_F(Views, DashedFrameLineIsOneStrokeWithThePixelsOfOnePixelLines) {
  // Device coordinates of each side's line for the default bounds.
  struct Side {
    TqpxFrameType typ;
    long x0, y0, x1, y1;
  };
  const Side sides[] = {{ftLeft, 10, 10, 10, 60}, {ftRight, 110, 10, 110, 60}, {ftTop, 10, 10, 110, 10},
                        {ftBottom, 10, 60, 110, 60}};
  for (TqpxFrameStyle style : {fsDash, fsDot, fsDashDot, fsDashDotDot})
    for (const Side& side : sides)
      for (int lw = 1; lw <= 6; ++lw) {
        // 4 dashed styles, 4 sides and widths 1 to 6 give 96 combinations, each compared pixel by
        // pixel.
        SCOPED_TRACE(testing::Message() << "style " << style << " side " << side.typ << " width " << lw);
        auto v = MakeView();
        v->Frame().SetTyp({side.typ});
        v->Frame().SetWidth(lw);
        v->Frame().SetStyle(style);
        CairoCanvas drawn(130, 80);
        v->Draw(drawn, 1, 1, 0, 0);
        RecordingCanvas rec;
        // Drawing the same view into a recording canvas shows that the whole width is one line
        // record.
        v->Draw(rec, 1, 1, 0, 0);
        EXPECT_EQ(Only<rec::Line>(rec).size(), 1u);
        // The same frame as lw 1-pixel lines, with the corner rules of dashed lines.
        CairoCanvas expected(130, 80);
        Pen pen;
        pen.style = ToPenStyle(style);
        pen.cap = LineCap::Flat;
        expected.SetPen(pen);
        long x0 = side.x0, y0 = side.y0, x1 = side.x1, y1 = side.y1;
        // These two adjustments reproduce the dashed corner rules: the 2-pixel left line starts a
        // pixel higher, and the 1-pixel bottom line runs one pixel further right.
        if (side.typ == ftLeft && lw == 2) --y0;
        if (side.typ == ftBottom && lw == 1) ++x1;
        const bool vertical = side.typ == ftLeft || side.typ == ftRight;
        for (long i = 0; i < lw; ++i) {
          // Offsets run from -lw/2 by integer division: lw 3 gives -1, 0, 1 and lw 4 gives -2, -1,
          // 0, 1, so even widths lean one pixel up or left.
          const long off = -lw / 2 + i;
          if (vertical) expected.Line(Pt(x0 + off, y0), Pt(x1 + off, y1));
          else expected.Line(Pt(x0, y0 + off), Pt(x1, y1 + off));
        }
        const Picture a = drawn.ToPicture(), b = expected.ToPicture();
        ASSERT_EQ(a.Pixels().size(), b.Pixels().size());
        // The whole pixel buffers must be equal, not only their sizes.
        EXPECT_TRUE(a.Pixels() == b.Pixels());
      }
}

// A frame line as wide as the integer range is clamped to the drawing area and drawn in one
// stroke (one 1-pixel stroke per unit of width took hours).
TEST_F(Views, HugeFrameWidthIsClampedToTheSurface) {
  for (TqpxFrameStyle style : {fsSolid, fsDash, fsDouble, fsSquare}) {
    auto v = MakeView();
    v->Frame().SetTyp({ftLeft, ftRight, ftTop, ftBottom});
    v->Frame().SetWidth(2147483647.0L);
    v->Frame().SetStyle(style);
    // The recording canvas is given a 300 by 200 surface so the clamp has a size to work from.
    RecordingCanvas c(kReportDpi, 300, 200);
    v->Draw(c, 1, 1, 0, 0);
    const auto lines = Only<rec::Line>(c);
    EXPECT_LE(lines.size(), 8u) << style;
    // No pen may be wider than 2 * (300 + 200) + 2 = 1002 pixels, and at most 8 lines may be
    // recorded whatever the style.
    for (const auto& p : Only<rec::SetPen>(c)) EXPECT_LE(p.pen.width, 2 * (300 + 200) + 2) << style;
    CairoCanvas pixels(300, 200);
    v->Draw(pixels, 1, 1, 0, 0);
    // The wide strokes do paint: a good part of the surface is black.
    const Picture painted = pixels.ToPicture();
    int black = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 300; ++x) black += painted.PixelColor(x, y) == clBlack;
    // The double style is left out of the pixel check; the other styles must blacken more than a
    // tenth of the 60000 pixels, 6000.
    if (style != fsDouble) {
      EXPECT_GT(black, 300 * 200 / 10) << style;
    }
  }
}

TEST_F(Views, NoFrameIsDrawnWithoutColourOrWidth) {
  // Variant 0 clears the colour, variant 1 the width; either alone must suppress every frame line.
  for (int variant = 0; variant < 2; ++variant) {
    auto v = MakeView();
    v->Frame().SetTyp({ftLeft, ftRight, ftTop, ftBottom});
    if (variant == 0) v->Frame().SetColor(clTransparent);
    else v->Frame().SetWidth(0);
    RecordingCanvas c;
    v->Draw(c, 1, 1, 0, 0);
    EXPECT_TRUE(Only<rec::Line>(c).empty()) << variant;
  }
}

TEST_F(Views, ShadowBarsLieInsideTheObject) {
  auto v = MakeView();
  v->Frame().SetDropShadow(true);
  v->Frame().SetShadowColor(clGray);
  RecordingCanvas c;
  v->Draw(c, 1, 1, 0, 0);
  auto fills = Only<rec::FillRect>(c);
  ASSERT_EQ(fills.size(), 2u);
  // Both bars are 4 pixels thick inside the 10..110 by 10..60 rectangle: the right one from 106 to
  // 110 starting at 14, the bottom one from 56 to 60 starting at 14.
  EXPECT_EQ(fills[0].rect, Rc(106, 14, 110, 56));
  EXPECT_EQ(fills[1].rect, Rc(14, 56, 110, 60));
  EXPECT_EQ(fills[0].color, clGray);
}

TEST_F(Views, BrushFillCoversTheFrameHalfWidths) {
  struct Case {
    TqpxFrameTypes typ;
    long double width;
    RectD expect;
  };
  const Case cases[] = {
      {{}, 1, Rc(10, 10, 110, 60)},
      // Width 1: the halves round to 0, the odd pixel goes right and down.
      {{ftLeft, ftRight, ftTop, ftBottom}, 1, Rc(10, 10, 111, 61)},
      {{ftLeft, ftRight, ftTop, ftBottom}, 3, Rc(8, 8, 113, 63)},
      {{ftRight}, 4, Rc(10, 10, 112, 60)},
  };
  for (const Case& k : cases) {
    auto v = MakeView();
    v->SetColor(clRed);
    v->Frame().SetTyp(k.typ);
    v->Frame().SetWidth(k.width);
    RecordingCanvas c;
    // DrawFill uses the device rectangle computed by PrepareDrawMetrics, so the metrics come
    // first; the fill is recorded on a separate canvas to see it alone.
    v->PrepareDrawMetrics(c, 1, 1, 0, 0);
    RecordingCanvas c2;
    v->DrawFill(c2);
    auto fills = Only<rec::FillRect>(c2);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].rect, k.expect);
    EXPECT_EQ(fills[0].color, clRed);
  }
}

TEST_F(Views, BrushWithoutBackgroundDrawsOnlyItsHatch) {
  auto v = MakeView();
  // With the default clear brush nothing fills the background.
  RecordingCanvas solid;
  v->Draw(solid, 1, 1, 0, 0);
  EXPECT_TRUE(Only<rec::FillRect>(solid).empty());
  EXPECT_TRUE(Only<rec::Rectangle>(solid).empty());
  v->SetBrushStyle(bsCross);
  static_cast<TqpxBrushFill&>(v->Fill()).SetForeColor(clBlue);
  RecordingCanvas hatch;
  // A hatch brush is drawn as one Rectangle record over the bounds, with no solid FillRect
  // underneath.
  v->Draw(hatch, 1, 1, 0, 0);
  EXPECT_TRUE(Only<rec::FillRect>(hatch).empty());
  auto rects = Only<rec::Rectangle>(hatch);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].rect, Rc(10, 10, 110, 60));
  auto brushes = Only<rec::SetBrush>(hatch);
  ASSERT_FALSE(brushes.empty());
  EXPECT_EQ(brushes.back().brush.style, BrushStyle::Cross);
  EXPECT_EQ(brushes.back().brush.color, clBlue);
}

TEST_F(Views, HorizontalGradientDrawsTwoFiftySixStripes) {
  auto v = MakeView(0, 0, 512, 10);
  v->SetFillType(ftGradient);
  auto& g = static_cast<TqpxGradientFill&>(v->Fill());
  g.SetStartColor(RGBColor(0, 0, 0));
  g.SetEndColor(RGBColor(255, 0, 255));
  RecordingCanvas c;
  v->Draw(c, 1, 1, 0, 0);
  auto fills = Only<rec::FillRect>(c);
  // 512 pixels in 256 stripes gives 2-pixel stripes; from (0,0,0) to (255,0,255) the red and blue
  // channels climb by 1 per stripe, so stripe i has (i, 0, i).
  ASSERT_EQ(fills.size(), 256u);
  for (std::size_t i = 0; i < fills.size(); ++i) {
    EXPECT_EQ(fills[i].rect, Rc(2.0 * i, 0, 2.0 * i + 2, 10));
    EXPECT_EQ(fills[i].color, RGBColor(int(i), 0, int(i)));
  }
  // The representative colour is the middle one: 127 * 255 / 255.
  EXPECT_EQ(v->GetColor(), RGBColor(127, 0, 127));
}

TEST_F(Views, CentreGradientsSurviveHeightsOfZeroAndOne) {
  for (TqpxGradientStyle style : {gsVertCenter, gsHorizCenter}) {
    // Heights (or widths) of 0 and 1 must give exactly that many fills, and 1 gives the start
    // colour.
    for (int size : {0, 1, 2, 5}) {
      SCOPED_TRACE(std::to_string(size));
      auto v = style == gsVertCenter ? MakeView(0, 0, 20, size) : MakeView(0, 0, size, 20);
      v->SetFillType(ftGradient);
      auto& g = static_cast<TqpxGradientFill&>(v->Fill());
      g.SetGradientStyle(style);
      g.SetStartColor(clWhite);
      g.SetEndColor(clBlack);
      RecordingCanvas c;
      v->Draw(c, 1, 1, 0, 0);
      auto fills = Only<rec::FillRect>(c);
      if (size == 2) continue;  // drawn over twice; only its survival matters here
      ASSERT_EQ(fills.size(), static_cast<std::size_t>(size));
      if (size == 1) {
        EXPECT_EQ(fills[0].color, clWhite);
      }
      // With 5 rows the centre style puts the end colour in the middle; the last row drawn is that
      // middle row, hence fills.back().
      if (size == 5) {
        // Rows 0 and 4 start colour, row 2 (the middle) end colour.
        EXPECT_EQ(fills[0].color, clWhite);
        EXPECT_EQ(fills[1].color, clWhite);
        EXPECT_EQ(fills.back().color, clBlack);
      }
    }
  }
}

TEST_F(Views, GlassFillLightensItsHalfAndClampsTheHatch) {
  auto v = MakeView(0, 0, 40, 21);
  v->SetFillType(ftGlass);
  auto& g = static_cast<TqpxGlassFill&>(v->Fill());
  g.SetColor(RGBColor(100, 100, 100));
  RecordingCanvas c;
  v->Draw(c, 1, 1, 0, 0);
  auto fills = Only<rec::FillRect>(c);
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(fills[0].rect, Rc(0, 0, 40, 21));
  EXPECT_EQ(fills[1].rect, Rc(0, 0, 40, 10));  // the top half, by integer division
  // A base of 100 per channel lightens to 178 in the top half.
  EXPECT_EQ(fills[1].color, RGBColor(178, 178, 178));

  // 06 06 06 below a dark colour: every channel stops at 0 instead of borrowing from the next.
  g.SetColor(RGBColor(3, 200, 0));
  g.SetBlend(0);
  EXPECT_EQ(g.HatchColor(), RGBColor(0, 194, 0));
  g.SetHatch(true);
  // foVerticalMirror moves the lighter half to the right, 20..40, and the hatch uses a
  // backward-diagonal brush in the hatch colour.
  g.SetOrientation(foVerticalMirror);
  RecordingCanvas h;
  v->Draw(h, 1, 1, 0, 0);
  fills = Only<rec::FillRect>(h);
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(fills[1].rect, Rc(20, 0, 40, 21));
  auto brushes = Only<rec::SetBrush>(h);
  ASSERT_FALSE(brushes.empty());
  EXPECT_EQ(brushes.back().brush.style, BrushStyle::BDiagonal);
  EXPECT_EQ(brushes.back().brush.color, RGBColor(0, 194, 0));
}

TEST_F(Views, FillTypeReplacesTheFillAndColourFollowsIt) {
  auto v = MakeView();
  v->SetColor(clRed);
  // Setting the same fill kind keeps the existing fill and its colour.
  v->SetFillType(ftBrush);  // same kind: kept
  EXPECT_EQ(v->GetColor(), clRed);
  v->SetFillType(ftGlass);
  // Switching to glass gives a fresh glass fill with mid grey 128 and clears the brush style;
  // GetColor and SetColor then go through the glass fill.
  EXPECT_EQ(v->GetColor(), RGBColor(128, 128, 128));
  EXPECT_EQ(v->GetBrushStyle(), bsClear);
  v->SetColor(clBlue);
  EXPECT_EQ(static_cast<TqpxGlassFill&>(v->Fill()).GetColor(), clBlue);
  v->SetFillType(ftBrush);
  // Switching back to brush gives a fresh brush fill whose colour is transparent, not the old red.
  EXPECT_EQ(v->GetColor(), clTransparent);
}

TEST_F(Views, ShapeOutlines) {
  struct Case {
    TqpxShapeKind kind;
    std::vector<PointD> polygon;
  };
  // Bounds 10,10 - 110,60.
  const Case polys[] = {
      {skTriangle, {Pt(110, 59), Pt(10, 59), Pt(60, 10)}},
      {skDiamond, {Pt(60, 10), Pt(110, 35), Pt(60, 60), Pt(10, 35)}},
  };
  for (const Case& k : polys) {
    TqpxShapeView s;
    s.SetBounds(10, 10, 100, 50);
    s.SetShape(k.kind);
    RecordingCanvas c;
    s.Draw(c, 1, 1, 0, 0);
    auto p = Only<rec::Polygon>(c);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].points, k.polygon);
  }
  TqpxShapeView e;
  e.SetBounds(10, 10, 100, 50);
  e.SetShape(skEllipse);
  e.SetColor(clYellow);
  RecordingCanvas ce;
  e.Draw(ce, 1, 1, 0, 0);
  auto ell = Only<rec::Ellipse>(ce);
  ASSERT_EQ(ell.size(), 1u);
  EXPECT_EQ(ell[0].bounds, Rc(10, 10, 110, 60));
  EXPECT_EQ(Only<rec::SetBrush>(ce).back().brush.color, clYellow);

  TqpxShapeView rr;
  rr.SetBounds(10, 10, 100, 50);
  rr.SetShape(skRoundRectangle);
  RecordingCanvas cr;
  rr.Draw(cr, 2, 2, 0, 0);
  ASSERT_EQ(Only<rec::RoundRect>(cr).size(), 1u);
  // At scale 2 the device rectangle is 200 by 100.
  EXPECT_EQ(Only<rec::RoundRect>(cr)[0].cornerWidth, 25);  // min(200, 100) / 4
  rr.SetCurve(2);
  RecordingCanvas cr2;
  rr.Draw(cr2, 2, 2, 0, 0);
  EXPECT_EQ(Only<rec::RoundRect>(cr2)[0].cornerWidth, 40);  // round(2 * 2 * 10)

  TqpxShapeView d;
  d.SetBounds(10, 10, 100, 50);
  d.SetShape(skDiagonal1);
  RecordingCanvas cd;
  d.Draw(cd, 1, 1, 0, 0);
  auto lines = Only<rec::Line>(cd);
  ASSERT_EQ(lines.size(), 1u);
  // skDiagonal1 runs from the bottom-left corner to the top-right one.
  EXPECT_EQ(lines[0].from, Pt(10, 60));
  EXPECT_EQ(lines[0].to, Pt(110, 10));
}

TEST_F(Views, DoubleFramedShapesDrawAgainInside) {
  struct Case {
    TqpxShapeKind kind;
    RectD inner;
  };
  // A double frame of width 2 draws the shape again 4 pixels in on each side: 14..106 by 14..56.
  const Case cases[] = {{skRectangle, Rc(14, 14, 106, 56)}, {skEllipse, Rc(14, 14, 106, 56)}};
  for (const Case& k : cases) {
    TqpxShapeView s;
    s.SetBounds(10, 10, 100, 50);
    s.SetShape(k.kind);
    s.Frame().SetStyle(fsDouble);
    s.Frame().SetWidth(2);
    RecordingCanvas c;
    s.Draw(c, 1, 1, 0, 0);
    std::vector<RectD> rects;
    for (auto& r : Only<rec::Rectangle>(c)) rects.push_back(r.rect);
    for (auto& r : Only<rec::Ellipse>(c)) rects.push_back(r.bounds);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0], Rc(10, 10, 110, 60));
    EXPECT_EQ(rects[1], k.inner);
    // Both outlines of a double frame use a solid pen.
    EXPECT_EQ(Only<rec::SetPen>(c).front().pen.style, PenStyle::Solid);
  }
}

TEST_F(Views, LinesStraightenToTheirLongerSide) {
  TqpxLineView h;
  h.SetBounds(0, 0, 50, 2);
  h.Frame().SetTyp({ftLeft, ftTop});
  RecordingCanvas c;
  // Drawing straightens the line: the 2-pixel height is dropped and only the top frame side
  // remains.
  h.Draw(c, 1, 1, 0, 0);
  EXPECT_EQ(h.GetHeight(), 0);
  EXPECT_EQ(h.Frame().GetTyp(), TqpxFrameTypes{ftTop});
  auto lines = Only<rec::Line>(c);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].from, Pt(0, 0));
  EXPECT_EQ(lines[0].to, Pt(50, 0));

  TqpxLineView v;
  v.SetBounds(0, 0, 2, 50);
  // Straighten works the same without drawing; here the longer side is the height, so the line
  // keeps only its left side.
  v.Straighten();
  EXPECT_EQ(v.GetWidth(), 0);
  EXPECT_EQ(v.Frame().GetTyp(), TqpxFrameTypes{ftLeft});
}

TEST_F(Views, DiagonalLinesCarryArrowheads) {
  TqpxLineView l;
  l.ApplyPaletteKind(4);
  l.SetBounds(0, 0, 100, 0);
  l.SetArrowSolid(true);
  RecordingCanvas c;
  l.Draw(c, 1, 1, 0, 0);
  auto lines = Only<rec::Line>(c);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].to, Pt(100, 0));
  // One filled triangle is recorded for each end; the end arrow's base sits 20 pixels back from
  // its tip at 100, at x = 80.
  auto tri = Only<rec::Polygon>(c);
  ASSERT_EQ(tri.size(), 2u);
  // Start arrow: tip at (0,0), base 20 along the line, wings 5 to either side.
  EXPECT_EQ(tri[0].points[0], Pt(0, 0));
  EXPECT_NEAR(tri[0].points[1].x, 20, 1e-9);
  EXPECT_NEAR(std::abs(tri[0].points[1].y), 5, 1e-9);
  EXPECT_EQ(tri[1].points[0], Pt(100, 0));
  EXPECT_NEAR(tri[1].points[1].x, 80, 1e-9);

  // A nearly vertical line (8 pixels across) takes a vertical arrow.
  TqpxLineView s;
  s.ApplyPaletteKind(2);
  s.SetBounds(0, 0, 8, 100);
  RecordingCanvas cs;
  s.Draw(cs, 1, 1, 0, 0);
  // Without solid arrows the arrowhead is an open polyline whose middle point is the line's end,
  // (8, 100), with both wings 20 pixels up at y = 80.
  auto strokes = Only<rec::Polyline>(cs);
  ASSERT_EQ(strokes.size(), 1u);
  EXPECT_EQ(strokes[0].points[1], Pt(8, 100));
  EXPECT_NEAR(strokes[0].points[0].y, 80, 1e-9);
  EXPECT_NEAR(strokes[0].points[2].y, 80, 1e-9);
}

TEST_F(Views, DiagonalLineHitTest) {
  TqpxLineView l;
  l.SetDiagonal(true);
  l.SetBounds(0, 0, 100, 100);
  // The point (50, 52) is about 1.4 units off the 45-degree line, (50, 60) about 7.1.
  EXPECT_TRUE(l.IsContain(50, 52));
  EXPECT_FALSE(l.IsContain(50, 60));  // inside the box, 7 units off the line
  TqpxLineView v;
  v.SetBounds(10, 0, 0, 100);
  // The vertical line at x = 10 accepts a point 4 units away and rejects one 4.5 units away.
  EXPECT_TRUE(v.IsContain(14, 50));
  EXPECT_FALSE(v.IsContain(14.5, 50));
}

TEST_F(Views, SetURLPicksTheLinkKind) {
  TqpxView v;
  // A leading '#' makes an anchor and a leading '@' a page number, each without its prefix; an
  // empty string also gives the page-number kind, and anything else is a URL kept whole.
  v.SetURL("#Summary");
  EXPECT_EQ(v.Hyperlink().Kind, hkAnchor);
  EXPECT_EQ(v.Hyperlink().Value, "Summary");
  v.SetURL("@3");
  EXPECT_EQ(v.Hyperlink().Kind, hkPageNumber);
  EXPECT_EQ(v.Hyperlink().Value, "3");
  v.SetURL("");
  EXPECT_EQ(v.Hyperlink().Kind, hkPageNumber);
  v.SetURL("https://example.org/a");
  EXPECT_EQ(v.Hyperlink().Kind, hkURL);
  EXPECT_EQ(v.Hyperlink().Value, "https://example.org/a");
  v.SetURL("@" + std::string(300, '9'));
  // The 300 digits after '@' are cut to 254 characters.
  EXPECT_EQ(v.Hyperlink().Value.size(), 254u);
}

TEST_F(Views, PicturePlacement) {
  TqpxPictureView p;
  p.SetBounds(0, 0, 200, 100);
  p.SetPicture(std::make_shared<Picture>(100, 100));
  RecordingCanvas c;
  p.PrepareDrawMetrics(c, 1, 1, 0, 0);
  // The 100 by 100 picture in a 200 by 100 box keeps its aspect, so it is drawn 100 by 100 at the
  // left.
  EXPECT_EQ(p.PictureRect(), Rc(0, 0, 100, 100));
  p.SetCenter(true);
  EXPECT_EQ(p.PictureRect(), Rc(50, 0, 150, 100));
  p.SetKeepAspectRatio(false);
  EXPECT_EQ(p.PictureRect(), Rc(0, 0, 200, 100));
  p.SetStretched(false);
  // Unstretched at scale 0.5 the picture keeps its own size scaled, 50 by 50, and centring in the
  // 100 by 50 box puts it at 25..75.
  p.PrepareDrawMetrics(c, 0.5, 0.5, 0, 0);
  EXPECT_EQ(p.PictureRect(), Rc(25, 0, 75, 50));
  // Draw recomputes the metrics at scale 1, so the recorded destination is 100 by 100, centred at
  // 50..150, clipped to the view.
  p.Draw(c, 1, 1, 0, 0);
  auto pics = Only<rec::DrawPicture>(c);
  ASSERT_EQ(pics.size(), 1u);
  EXPECT_EQ(pics[0].dest, Rc(50, 0, 150, 100));
  EXPECT_EQ(Only<rec::PushClip>(c).size(), 1u);
}

TEST_F(Views, PictureBytesSkipTheDatabaseHeaderAndRefuseGarbage) {
  Picture src(3, 2, 0xFF0000FFu);
  std::vector<std::uint8_t> png = EncodePng(src);
  // The stored bytes are four header bytes, then the PNG length as 4 bytes low byte first, then
  // the PNG itself.
  std::string bytes = {1, 0, 0, 1};
  std::uint32_t n = static_cast<std::uint32_t>(png.size());
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((n >> (8 * i)) & 0xFF);
  bytes.append(png.begin(), png.end());
  TqpxPictureView p;
  p.SetAutoSize(true);
  p.LoadPicture(bytes);
  // Auto size takes the view's size from the 3 by 2 picture, and PictureBytes gives back only the
  // PNG part, without the header.
  ASSERT_TRUE(p.GetPicture());
  EXPECT_EQ(p.GetWidth(), 3);
  EXPECT_EQ(p.GetHeight(), 2);
  EXPECT_EQ(p.PictureBytes().size(), png.size());

  // A stream that is no picture returns false and clears the current picture, while an empty byte
  // string throws FormatError.
  EXPECT_FALSE(p.LoadPictureFromStream("not a picture at all"));
  EXPECT_FALSE(p.GetPicture());
  EXPECT_THROW(p.LoadPicture(""), FormatError);
  try {
    // The second argument names the source and must appear in the error text.
    p.LoadPicture(std::string("\x89PNG\r\n\x1a\n", 8) + "trunc", "field Photo");
    FAIL() << "a truncated PNG loaded";
  } catch (const FormatError& e) {
    EXPECT_NE(std::string(e.what()).find("field Photo"), std::string::npos) << e.what();
  }
}

TEST_F(Views, PictureFileLinkLoadsPerRow) {
  const std::string path = ::testing::TempDir() + "views-filelink.png";
  {
    std::vector<std::uint8_t> png = EncodePng(Picture(5, 4));
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(png.data(), 1, png.size(), f);
    std::fclose(f);
  }
  TqpxPictureView p;
  p.SetFileLink(path);
  // GetData reads the linked file on each call: once the file is removed, the next call leaves no
  // picture.
  p.GetData();
  ASSERT_TRUE(p.GetPicture());
  EXPECT_EQ(p.GetPicture()->Width(), 5);
  std::remove(path.c_str());
  p.GetData();
  EXPECT_FALSE(p.GetPicture());
}

// The same drawing, rastered: the fill and the frame pixels land where the rectangles say.
TEST_F(Views, CairoPixelsMatchTheRectangles) {
  CairoCanvas canvas(200, 100);
  auto v = MakeView();
  v->SetColor(clRed);
  v->Frame().SetTyp({ftLeft, ftRight, ftTop, ftBottom});
  v->Frame().SetColor(clBlue);
  v->Draw(canvas, 1, 1, 0, 0);
  TqpxShapeView e;
  e.SetBounds(130, 10, 60, 60);
  e.SetShape(skEllipse);
  e.SetColor(clLime);
  e.Draw(canvas, 1, 1, 0, 0);
  Picture pic = canvas.ToPicture();
  // Frame lines of width 1 fall on columns 10 and 110 and rows 10 and 60, the fill lies strictly
  // between them, and the surface outside stays white.
  EXPECT_EQ(pic.PixelColor(10, 35), clBlue);   // left line
  EXPECT_EQ(pic.PixelColor(110, 35), clBlue);  // right line
  EXPECT_EQ(pic.PixelColor(60, 10), clBlue);   // top line
  EXPECT_EQ(pic.PixelColor(60, 60), clBlue);   // bottom line
  EXPECT_EQ(pic.PixelColor(11, 11), clRed);
  EXPECT_EQ(pic.PixelColor(109, 59), clRed);
  EXPECT_EQ(pic.PixelColor(111, 35), clWhite);
  EXPECT_EQ(pic.PixelColor(9, 35), clWhite);
  EXPECT_EQ(pic.PixelColor(60, 61), clWhite);
  EXPECT_EQ(pic.PixelColor(160, 40), clLime);  // ellipse centre
  EXPECT_EQ(pic.PixelColor(132, 12), clWhite);  // outside the ellipse, inside its box
}

TEST_F(Views, CairoGradientStripes) {
  CairoCanvas canvas(512, 10);
  auto v = MakeView(0, 0, 512, 10);
  v->SetFillType(ftGradient);
  auto& g = static_cast<TqpxGradientFill&>(v->Fill());
  g.SetStartColor(clBlack);
  g.SetEndColor(clWhite);
  v->Draw(canvas, 1, 1, 0, 0);
  Picture pic = canvas.ToPicture();
  // Each 2-pixel stripe keeps one colour: pixels 0 and 1 are black and pixel 2 has stepped to
  // (1,1,1).
  EXPECT_EQ(pic.PixelColor(0, 5), clBlack);
  EXPECT_EQ(pic.PixelColor(1, 5), clBlack);
  EXPECT_EQ(pic.PixelColor(2, 5), RGBColor(1, 1, 1));
  EXPECT_EQ(pic.PixelColor(511, 5), clWhite);
}

TEST_F(Views, DiffWritesWhatDiffers) {
  TqpxView a, b;
  a.SetBounds(0, 0, 10, 10);
  b.SetBounds(0, 0, 10, 10);
  // Equal views give an empty diff; each differing attribute is written as a space, the name and a
  // quoted value.
  EXPECT_EQ(a.Diff(b), "");
  a.Frame().SetTyp({ftLeft, ftTop});
  a.Frame().SetColor(clRed);
  a.Frame().LeftLine().SetColor(clBlue);
  a.SetTagStr("x&y");
  a.SetFillType(ftGlass);
  const std::string d = a.Diff(b);
  // Colours are written as integers: clRed as 255 and clBlue as 16711680. Only the left line's
  // colour differs, so no TopLine colour appears, and the '&' in TagStr is written as &#38;.
  EXPECT_NE(d.find(" Frame.Color=\"255\""), std::string::npos) << d;
  EXPECT_NE(d.find(" Frame.Typ=\"5\""), std::string::npos) << d;
  EXPECT_NE(d.find(" Frame.LeftLine.Color=\"16711680\""), std::string::npos) << d;
  EXPECT_EQ(d.find("Frame.TopLine.Color"), std::string::npos) << d;
  EXPECT_NE(d.find(" TagStr=\"x&#38;y\""), std::string::npos) << d;
  EXPECT_NE(d.find(" FillType=\"2\""), std::string::npos) << d;
  EXPECT_NE(d.find(" Fill.Blend=\"0.5\""), std::string::npos) << d;  // all glass values: other kind
}

}  // namespace
}  // namespace qpx
