/*
 * These tests cover the Color value and its helpers. A Color packs red in the low byte, then
 * green, then blue. Channel arithmetic clamps each channel on its own, and lightening and
 * interpolation round halves to even. The unit conversions use 96 report units per inch and 72
 * points per inch.
 */
#include <gtest/gtest.h>

#include "platform/Canvas.h"
#include "platform/Color.h"

namespace {

using namespace qpx;

TEST(Color, ChannelsAndPacking) {
  Color c = RGBColor(1, 2, 3);
  EXPECT_EQ(c, 0x030201u);
  EXPECT_EQ(ColorRed(c), 1);
  EXPECT_EQ(ColorGreen(c), 2);
  EXPECT_EQ(ColorBlue(c), 3);
  // Out-of-range channels clamp to 0..255: -5 becomes 0 and 300 becomes 255, packing to 0x80FF00.
  EXPECT_EQ(RGBColor(-5, 300, 128), 0x80FF00u);
  EXPECT_EQ(ToRGB(clBtnFace), (RGB8{0xD4, 0xD0, 0xC8}));
  // A transparent colour resolves to black when a concrete colour is needed.
  EXPECT_EQ(ResolveColor(clTransparent), clBlack);
  EXPECT_EQ(ColorToHtml(clRed), "#FF0000");
}

TEST(Color, ArithmeticClampsEachChannel) {
  struct Case {
    Color a, b, sum, difference;
  } cases[] = {
      // Subtracting 06 06 06 from a colour with a zero channel must not borrow from its neighbour.
      {RGBColor(0, 10, 200), RGBColor(6, 6, 6), RGBColor(6, 16, 206), RGBColor(0, 4, 194)},
      {RGBColor(250, 3, 255), RGBColor(10, 6, 1), RGBColor(255, 9, 255), RGBColor(240, 0, 254)},
      {clBlack, clWhite, clWhite, clBlack},
  };
  // Each channel saturates independently in both directions, as the first case's comment shows for
  // subtraction.
  for (const Case& c : cases) {
    EXPECT_EQ(ColorAdd(c.a, c.b), c.sum);
    EXPECT_EQ(ColorSubtract(c.a, c.b), c.difference);
  }
}

TEST(Color, LightenAndInterpolateRoundHalvesToEven) {
  // 100 + round(155 * 0.5 = 77.5) = 178.
  EXPECT_EQ(ColorLighten(RGBColor(100, 100, 100), 0.5L), RGBColor(178, 178, 178));
  EXPECT_EQ(ColorLighten(RGBColor(255, 0, 1), 1.0L), clWhite);
  // Step 127 of 255 from white to black: 255 - 127 = 128 exactly.
  EXPECT_EQ(ColorInterpolate(clWhite, clBlack, 127, 255), RGBColor(128, 128, 128));
  // 0 + 1 * 5 / 2 = 2.5 rounds to 2; 0 + 3 * 5 / 2 = 7.5 rounds to 8.
  EXPECT_EQ(ColorInterpolate(clBlack, RGBColor(5, 5, 5), 1, 2), RGBColor(2, 2, 2));
  EXPECT_EQ(ColorInterpolate(clBlack, RGBColor(5, 5, 5), 3, 2), RGBColor(8, 8, 8));
  // A zero denominator returns the first colour instead of dividing by zero.
  EXPECT_EQ(ColorInterpolate(clRed, clBlue, 5, 0), clRed);
}

TEST(Units, ReportUnitsToDevicePixels) {
  // 96 report units are one inch, so at 300 dpi they span 300 pixels, and at 96 dpi units and
  // pixels coincide.
  EXPECT_DOUBLE_EQ(UnitsToPixels(96, 300), 300);
  EXPECT_DOUBLE_EQ(UnitsToPixels(794, 96), 794);
  EXPECT_DOUBLE_EQ(static_cast<double>(PixelsToUnits(600, 600)), 96);
  // 12 points is 12/72 = 1/6 inch, which is 16 pixels at 96 dpi.
  EXPECT_DOUBLE_EQ(PointsToPixels(12, 96), 16);
}

}  // namespace
