/*
 * These tests cover the two canvas backends. RecordingCanvas turns each drawing call into a text
 * line that Describe() returns and Replay() sends to another canvas. CairoCanvas rasterises, and
 * ToPicture() reads its pixels back. The recording tests compare exact call logs, including which
 * surplus pops are dropped. The raster tests probe chosen pixels on a 120 by 100 canvas whose
 * untouched pixels read as white. One test checks that a replayed recording and direct drawing
 * give identical pixels.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/CairoCanvas.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/Picture.h"
#include "platform/RecordingCanvas.h"

namespace {

using namespace qpx;

// Four distinct colours, one per corner, show whether a stretched picture keeps its orientation
// when one point per quadrant is sampled.
std::shared_ptr<const Picture> Quad() {
  auto p = std::make_shared<Picture>(2, 2);
  p->SetPixel(0, 0, clRed);
  p->SetPixel(1, 0, clLime);
  p->SetPixel(0, 1, clBlue);
  p->SetPixel(1, 1, clWhite);
  return p;
}

const char* kFont = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

// ---- Recording

TEST(RecordingCanvas, RecordsEveryCallInOrder) {
  // Colours print as the six hex digits of the packed Color, where red is the lowest byte. So
  // clRed logs as 0000FF and RGBColor(1, 2, 3) as 030201.
  struct Case {
    const char* name;
    std::function<void(Canvas&)> draw;
    const char* expected;
  };
  std::vector<PointD> tri{{0, 10}, {5, 0}, {10, 10}};
  std::vector<Case> cases = {
      {"pen and line",
       [](Canvas& c) {
         c.SetPen(Pen{clRed, 2, PenStyle::Dash, LineCap::Flat, LineJoin::Round});
         c.Line({1, 2}, {3.25, 4});
       },
       "SetPen 0000FF 2 dash flat round\nLine 1,2 3.25,4\n"},
      {"brush and shapes",
       [&](Canvas& c) {
         c.SetBrush(Brush{clTransparent, BrushStyle::Cross, 6});
         c.Rectangle({10, 20, 110, 70});
         c.RoundRect({0, 0, 40, 20}, 8, 6);
         c.Ellipse({1, 1, 9, 5});
         c.Polygon(tri);
         c.Polyline(tri);
         c.Arc({0, 0, 10, 10}, 90, -45);
         c.FillRect({0, 0, 1, 1}, RGBColor(1, 2, 3));
         c.FillRect({0, 0, 2, 2}, clAqua, 0.25);
       },
       "SetBrush 1FFFFFFF cross 6\nRectangle 10 20 110 70\nRoundRect 0 0 40 20 8 6\nEllipse 1 1 9 5\n"
       "Polygon 0,10 5,0 10,10\nPolyline 0,10 5,0 10,10\nArc 0 0 10 10 90 -45\nFillRect 0 0 1 1 030201\n"
       "FillRect 0 0 2 2 FFFF00 opacity 0.25\n"},
      {"clip and transforms; surplus pops are not recorded",
       [](Canvas& c) {
         // This pop has no matching push, and the final Restore below has no matching Save. The
         // expected log shows neither.
         c.PopClip();
         c.PushClip({0, 0, 50.5, 60});
         c.Save();
         c.Translate(5, -6);
         c.Scale(2, 0.5);
         c.Rotate(30);
         c.Restore();
         c.PopClip();
         c.Restore();
       },
       "PushClip 0 0 50.5 60\nSave\nTranslate 5 -6\nScale 2 0.5\nRotate 30\nRestore\nPopClip\n"},
      {"picture and glyphs",
       [](Canvas& c) {
         c.DrawPicture(Quad(), {0, 0, 20, 10}, PictureQuality::High);
         GlyphRun run;
         run.face = FontFace{"/f/a.ttf", 1};
         run.size = 10.5;
         run.sizeInPoints = true;
         run.style = kGlyphBold | kGlyphUnderline;
         run.color = clBlue;
         run.glyphs = {{43, 1, 20}, {72, 8.5, 20}};
         run.advance = 15;
         // The style prints as the number made from its flags, and each glyph as id@x,y.
         c.DrawGlyphs(run);
       },
       "DrawPicture 2x2 0 0 20 10 high\nDrawGlyphs /f/a.ttf#1 10.5pt style 5 FF0000 advance 15 43@1,20 72@8.5,20\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingCanvas rec;
    c.draw(rec);
    EXPECT_EQ(rec.Describe(), c.expected);
  }
}

// Restore brings back both pen and brush as they were at Save, so the brush set afterwards returns
// to the default Brush{}.
TEST(RecordingCanvas, PopsRestorePenAndBrush) {
  RecordingCanvas rec;
  rec.SetPen(Pen{clRed});
  rec.Save();
  rec.SetPen(Pen{clBlue, 3});
  rec.SetBrush(Brush{clLime});
  EXPECT_EQ(rec.GetPen().color, clBlue);
  rec.Restore();
  EXPECT_EQ(rec.GetPen(), Pen{clRed});
  EXPECT_EQ(rec.GetBrush(), Brush{});
}

// The clip pushed before drawing is still open at the end. The replayed log matches the original
// plus one closing Restore, and the first record compares equal after the round trip.
TEST(RecordingCanvas, ReplayReproducesTheCallsAndClosesOpenStates) {
  RecordingCanvas rec;
  rec.SetPen(Pen{clRed, 2});
  rec.PushClip({0, 0, 10, 10});
  rec.Translate(1, 1);
  rec.Line({0, 0}, {5, 5});
  RecordingCanvas copy;
  rec.Replay(copy);
  EXPECT_EQ(copy.Describe(), rec.Describe() + "Restore\n");
  EXPECT_EQ(copy.Records().front(), rec.Records().front());
}

// ---- Raster

class Raster : public ::testing::Test {
protected:
  CairoCanvas canvas{120, 100};
  Picture Pixels() { return canvas.ToPicture(); }
};

// The rectangle's right and bottom edges are exclusive: {10, 10, 20, 20} fills pixels 10 to 19.
TEST_F(Raster, FilledRectangleCoversExactlyItsPixels) {
  canvas.SetPen(Pen{clBlack, 1, PenStyle::Clear});
  canvas.SetBrush(Brush{clRed});
  canvas.Rectangle({10, 10, 20, 20});
  Picture p = Pixels();
  EXPECT_EQ(p.PixelColor(10, 10), clRed);
  EXPECT_EQ(p.PixelColor(19, 19), clRed);
  EXPECT_EQ(p.PixelColor(9, 10), clWhite);
  EXPECT_EQ(p.PixelColor(20, 10), clWhite);
  EXPECT_EQ(p.PixelColor(10, 20), clWhite);
}

// A one-pixel horizontal line at y = 30 lights that row only, and both end points are included (x
// = 25 is black, 26 is not).
TEST_F(Raster, OnePixelLineLightsOneRow) {
  canvas.SetPen(Pen{clBlack, 1});
  canvas.Line({5, 30}, {25, 30});
  Picture p = Pixels();
  for (int x : {5, 15, 25}) EXPECT_EQ(p.PixelColor(x, 30), clBlack) << x;
  EXPECT_EQ(p.PixelColor(15, 29), clWhite);
  EXPECT_EQ(p.PixelColor(15, 31), clWhite);
  EXPECT_EQ(p.PixelColor(4, 30), clWhite);
  EXPECT_EQ(p.PixelColor(26, 30), clWhite);
}

// The one-pixel outline lies on the first and last pixels inside the rectangle, 10 and 19, and
// leaves the interior and pixel 20 untouched.
TEST_F(Raster, RectangleOutlineLiesOnTheBorderPixels) {
  canvas.SetPen(Pen{clBlack, 1});
  canvas.SetBrush(Brush{clWhite, BrushStyle::Clear});
  canvas.Rectangle({10, 60, 20, 70});
  Picture p = Pixels();
  for (auto [x, y] : {std::pair{10, 60}, {19, 69}, {10, 65}, {19, 60}}) EXPECT_EQ(p.PixelColor(x, y), clBlack) << x << "," << y;
  for (auto [x, y] : {std::pair{20, 60}, {15, 65}, {10, 70}, {9, 60}}) EXPECT_EQ(p.PixelColor(x, y), clWhite) << x << "," << y;
}

TEST_F(Raster, TranslucentFillBlends) {
  canvas.FillRect({0, 0, 10, 10}, clBlack);
  canvas.FillRect({0, 0, 20, 10}, clWhite, 0.5);
  Picture p = Pixels();
  // Half-opaque white over black blends to about 128 per channel, while white over the white
  // background stays white.
  EXPECT_NEAR(ColorRed(p.PixelColor(5, 5)), 128, 2);
  EXPECT_EQ(p.PixelColor(15, 5), clWhite);
}

TEST_F(Raster, ClipLimitsDrawingUntilPopped) {
  canvas.PushClip({0, 0, 15, 100});
  canvas.FillRect({10, 40, 30, 50}, clBlue);
  canvas.PopClip();
  canvas.FillRect({20, 52, 25, 55}, clBlue);
  Picture p = Pixels();
  EXPECT_EQ(p.PixelColor(12, 45), clBlue);
  EXPECT_EQ(p.PixelColor(14, 45), clBlue);
  // The clip's right edge is exclusive like a rectangle's: x = 14 is drawn and x = 15 is not.
  EXPECT_EQ(p.PixelColor(15, 45), clWhite);
  // After PopClip a fill outside the old clip is drawn again.
  EXPECT_EQ(p.PixelColor(22, 53), clBlue);
}

// The screen's y axis points down, so a positive angle turns the bar's +x half up and to the
// right. The point (14, -15) from the centre lies about 20.5 along the bar and about 0.7 off its
// axis, inside the 4-pixel-wide bar. (14, 14) lies about 20 off the axis.
TEST_F(Raster, RotationIsCounterClockwise) {
  canvas.Save();
  canvas.Translate(50, 50);
  canvas.Rotate(45);
  canvas.FillRect({-30, -2, 30, 2}, clRed);
  canvas.Restore();
  canvas.FillRect({0, 0, 2, 2}, clBlue);  // the transformation is gone after Restore
  Picture p = Pixels();
  EXPECT_EQ(p.PixelColor(50 + 14, 50 - 15), clRed);  // up and to the right
  EXPECT_EQ(p.PixelColor(50 - 15, 50 + 14), clRed);
  EXPECT_EQ(p.PixelColor(50 + 14, 50 + 14), clWhite);
  EXPECT_EQ(p.PixelColor(60, 50), clWhite);
  EXPECT_EQ(p.PixelColor(1, 1), clBlue);
}

// Under even-odd filling, a region crossed by an even number of edges stays unfilled.
TEST_F(Raster, SelfIntersectingPolygonFillsEvenOdd) {
  canvas.SetPen(Pen{clBlack, 1, PenStyle::Clear});
  canvas.SetBrush(Brush{clRed});
  // A square traced twice: the covered area is crossed twice and stays empty.
  std::vector<PointD> twice{{10, 10}, {50, 10}, {50, 50}, {10, 50}, {10, 10}, {50, 10}, {50, 50}, {10, 50}};
  canvas.Polygon(twice);
  std::vector<PointD> star{{60, 90}, {80, 30}, {100, 90}, {55, 52}, {105, 52}};
  // The five-pointed star crosses itself, so its inner pentagon is enclosed twice and stays empty,
  // while the points are filled.
  canvas.Polygon(star);
  Picture p = Pixels();
  EXPECT_EQ(p.PixelColor(30, 30), clWhite);
  EXPECT_EQ(p.PixelColor(80, 62), clWhite);  // the star's pentagon centre
  EXPECT_EQ(p.PixelColor(80, 40), clRed);    // a point of the star
}

TEST_F(Raster, EllipseFillsItsCentreNotItsCorners) {
  canvas.SetPen(Pen{clBlack, 1, PenStyle::Clear});
  canvas.SetBrush(Brush{clLime});
  canvas.Ellipse({60, 60, 100, 80});
  Picture p = Pixels();
  EXPECT_EQ(p.PixelColor(80, 70), clLime);
  EXPECT_EQ(p.PixelColor(61, 70), clLime);
  // (61, 61) is inside the bounding box but outside the ellipse's curve near the corner.
  EXPECT_EQ(p.PixelColor(61, 61), clWhite);
  EXPECT_EQ(p.PixelColor(98, 78), clWhite);
}

// A horizontal hatch with spacing 8 over 40 rows gives five one-pixel lines. The other 35 rows
// keep the yellow beneath, which shows that the hatch has no background of its own.
TEST_F(Raster, HatchDrawsLinesOnATransparentBackground) {
  canvas.FillRect({0, 0, 40, 40}, clYellow);
  canvas.SetPen(Pen{clBlack, 1, PenStyle::Clear});
  canvas.SetBrush(Brush{clBlue, BrushStyle::Horizontal, 8});
  canvas.Rectangle({0, 0, 40, 40});
  Picture p = Pixels();
  int blueRows = 0, yellowRows = 0;
  for (int y = 0; y < 40; ++y) {
    if (p.PixelColor(20, y) == clBlue) ++blueRows;
    if (p.PixelColor(20, y) == clYellow) ++yellowRows;
  }
  EXPECT_EQ(blueRows, 5);
  EXPECT_EQ(yellowRows, 35);
  EXPECT_EQ(p.PixelColor(45, 0), clWhite);  // nothing outside the rectangle
}

TEST_F(Raster, DashedPenLeavesGaps) {
  canvas.SetPen(Pen{clBlack, 1, PenStyle::Dash});
  canvas.Line({0, 5}, {100, 5});
  Picture p = Pixels();
  int on = 0;
  // A bool adds as 0 or 1, so this counts the black pixels along the line.
  for (int x = 0; x < 100; ++x) on += p.PixelColor(x, 5) == clBlack;
  // Requiring between 30 and 70 inked pixels out of 100 tests that gaps exist without tying the
  // test to a dash pattern.
  EXPECT_GT(on, 30);
  EXPECT_LT(on, 70);
}

TEST_F(Raster, PictureIsStretchedIntoItsRectangle) {
  // Each source pixel becomes a 10 by 10 block, and the samples sit well inside each block, clear
  // of smoothing at block edges.
  canvas.DrawPicture(Quad(), {0, 0, 20, 20}, PictureQuality::Fast);
  // A null picture is ignored rather than treated as an error.
  canvas.DrawPicture(nullptr, {0, 0, 20, 20});  // nothing to draw
  Picture p = Pixels();
  EXPECT_EQ(p.PixelColor(2, 2), clRed);
  EXPECT_EQ(p.PixelColor(17, 2), clLime);
  EXPECT_EQ(p.PixelColor(2, 17), clBlue);
  EXPECT_EQ(p.PixelColor(21, 2), clWhite);
}

TEST_F(Raster, GlyphsAndUnderlineAreDrawnWhereTheRunSays) {
  if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "font not installed";
  GlyphRun run;
  run.face = FontFace{kFont, 0};
  run.size = 40;
  // The glyph's origin is on the baseline at (10, 60), so its ink lies above y = 60 and below y =
  // 25 for a 40-pixel capital.
  run.glyphs = {{43, 10, 60}};  // a capital letter
  run.style = kGlyphUnderline;
  run.advance = 60;
  canvas.DrawGlyphs(run);
  Picture p = Pixels();
  int inkAbove = 0, inkInside = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 120; ++x) {
      // A red channel under 128 counts as ink, which tolerates antialiased edges.
      bool ink = ColorRed(p.PixelColor(x, y)) < 128;
      if (ink && y < 25) ++inkAbove;
      if (ink && y >= 25 && y < 60 && x >= 10 && x < 45) ++inkInside;
    }
  EXPECT_EQ(inkAbove, 0);
  EXPECT_GT(inkInside, 100);
  // The underline: a few pixels below the baseline, past the letter, ending with the advance.
  auto darkestBelowBaseline = [&](int x) {
    int darkest = 255;
    for (int y = 60; y < 68; ++y) darkest = std::min(darkest, ColorRed(p.PixelColor(x, y)));
    return darkest;
  };
  // x = 60 is past the letter but inside the advance (10 + 60 = 70), so only the underline can
  // darken it. x = 75 lies beyond the advance.
  EXPECT_LT(darkestBelowBaseline(60), 64);
  EXPECT_EQ(darkestBelowBaseline(75), 255);
  // Just above the baseline at x = 60 there is neither glyph nor underline.
  EXPECT_EQ(ColorRed(p.PixelColor(60, 58)), 255);

  run.face.file = "/nonexistent/font.ttf";
  // A face file that cannot be opened throws when drawing rather than drawing nothing.
  EXPECT_THROW(canvas.DrawGlyphs(run), Exception);
}

// The scene mixes a rounded rectangle, a clip, a translation and rotation, a hatched polygon and a
// picture, so replay must carry state as well as shapes.
TEST_F(Raster, ReplayDrawsTheSamePixelsAsDirectDrawing) {
  auto scene = [](Canvas& c) {
    c.SetPen(Pen{clNavy, 3});
    c.SetBrush(Brush{clAqua});
    c.RoundRect({5, 5, 60, 40}, 12, 12);
    c.PushClip({0, 0, 80, 80});
    c.Translate(70, 60);
    c.Rotate(30);
    c.SetBrush(Brush{clMaroon, BrushStyle::DiagCross});
    c.Polygon(std::vector<PointD>{{0, 0}, {30, 0}, {15, -20}});
    c.DrawPicture(Quad(), {-20, -20, -10, -10});
  };
  RecordingCanvas rec(96, 120, 100);
  scene(rec);
  CairoCanvas direct(120, 100);
  scene(direct);
  // The replay goes onto the fixture's canvas, whose size matches the direct one, so the pixel
  // buffers can be compared whole.
  rec.Replay(canvas);
  EXPECT_EQ(canvas.ToPicture().Pixels(), direct.ToPicture().Pixels());
}

TEST(CairoCanvas, SizesPngOutputAndTransparency) {
  // A zero width, an over-wide canvas and an oversized area are each refused when constructed.
  EXPECT_THROW(CairoCanvas(0, 10), Exception);
  EXPECT_THROW(CairoCanvas(40000, 10), Exception);
  EXPECT_THROW(CairoCanvas(30000, 30000), Exception);
  auto page = CairoCanvas::ForReportSize(794, 1123, 96);
  EXPECT_EQ(page->PixelWidth(), 794);
  EXPECT_EQ(page->PixelHeight(), 1123);
  // Report sizes are in units of 1/96 inch, so 96 by 48 at 300 dpi becomes 96 * 300 / 96 = 300 by
  // 48 * 300 / 96 = 150 pixels.
  auto hires = CairoCanvas::ForReportSize(96, 48, 300);
  EXPECT_EQ(hires->PixelWidth(), 300);
  EXPECT_EQ(hires->PixelHeight(), 150);

  // A transparent background leaves undrawn pixels with alpha 0, and the written PNG keeps the 200
  // dpi setting.
  CairoCanvas clear(4, 3, 200, clTransparent);
  clear.FillRect({0, 0, 1, 1}, clRed);
  TempFolder dir;
  std::string path = (dir.Path() / "page.png").string();
  clear.WritePng(path);
  Picture p = DecodePictureFile(path);
  EXPECT_EQ(p.Width(), 4);
  EXPECT_EQ(p.Height(), 3);
  EXPECT_NEAR(p.DpiX(), 200, 0.1);
  EXPECT_EQ(p.PixelAlpha(0, 0), 255);
  EXPECT_EQ(p.PixelAlpha(3, 2), 0);
}

TEST(CairoCanvas, DegenerateInputDrawsNothingAndKeepsWorking) {
  CairoCanvas c(20, 20);
  // A Restore without a Save is ignored and does not break later drawing.
  c.Restore();  // surplus: ignored
  c.Save();
  c.Scale(0, 0);  // would otherwise leave the raster context in an error state for good
  c.SetBrush(Brush{clRed});
  // Under zero scale the rectangle covers nothing, which is why (12, 12) stays white.
  c.Rectangle({0, 0, 10, 10});
  c.Restore();
  // A zero-width ellipse, a NaN end point, a zero-sweep arc and a one-point polygon are each
  // skipped. The final FillRect shows that the canvas still draws afterwards.
  c.Ellipse({5, 5, 5, 15});
  c.Line({std::nan(""), 0}, {5, 5});
  c.Arc({0, 0, 10, 10}, 0, 0);
  c.Polygon(std::vector<PointD>{{1, 1}});
  c.FillRect({2, 2, 4, 4}, clRed);
  Picture p = c.ToPicture();
  EXPECT_EQ(p.PixelColor(3, 3), clRed);
  EXPECT_EQ(p.PixelColor(12, 12), clWhite);
}

}  // namespace
