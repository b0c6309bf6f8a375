#include "platform/Color.h"

#include <cmath>
#include <cstdio>
#include <iterator>

namespace qpx {

namespace {

// Light-theme values of the desktop's system colours, by index.
constexpr Color kSystemColors[] = {
    0xC8D0D4,  // 0 scroll bar
    0xA56E3A,  // 1 background
    0x6A240A,  // 2 active caption
    0x808080,  // 3 inactive caption
    0xC8D0D4,  // 4 menu
    0xFFFFFF,  // 5 window
    0x000000,  // 6 window frame
    0x000000,  // 7 menu text
    0x000000,  // 8 window text
    0xFFFFFF,  // 9 caption text
    0xC8D0D4,  // 10 active border
    0xC8D0D4,  // 11 inactive border
    0x808080,  // 12 application workspace
    0x6A240A,  // 13 highlight
    0xFFFFFF,  // 14 highlight text
    0xC8D0D4,  // 15 button face
    0x808080,  // 16 button shadow
    0x808080,  // 17 grey text
    0x000000,  // 18 button text
    0xC8D0D4,  // 19 inactive caption text
    0xFFFFFF,  // 20 button highlight
    0x404040,  // 21 3-D dark shadow
    0xC8D0D4,  // 22 3-D light
    0x000000,  // 23 info text
    0xE1FFFF,  // 24 info background
    0xB5B5B5,  // 25 (unused)
    0x800000,  // 26 hot light
    0xF0CAA6,  // 27 gradient active caption
    0xC0C0C0,  // 28 gradient inactive caption
    0x6A240A,  // 29 menu highlight
    0xC8D0D4,  // 30 menu bar
};

int ClampChannel(long v) { return v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v); }

}  // namespace

Color ResolveColor(Color c) {
  if (c == clTransparent) return clBlack;
  if (IsSystemColor(c)) {
    unsigned index = c & 0xFF;
    return index < std::size(kSystemColors) ? kSystemColors[index] : clBlack;
  }
  if (c & 0xFF000000) return clBlack;
  return c;
}

RGB8 ToRGB(Color c) {
  Color e = ResolveColor(c);
  return RGB8{static_cast<std::uint8_t>(ColorRed(e)), static_cast<std::uint8_t>(ColorGreen(e)),
              static_cast<std::uint8_t>(ColorBlue(e))};
}

Color ColorAdd(Color a, Color b) {
  return RGBColor(ColorRed(a) + ColorRed(b), ColorGreen(a) + ColorGreen(b), ColorBlue(a) + ColorBlue(b));
}

Color ColorSubtract(Color a, Color b) {
  return RGBColor(ColorRed(a) - ColorRed(b), ColorGreen(a) - ColorGreen(b), ColorBlue(a) - ColorBlue(b));
}

Color ColorLighten(Color c, long double blend) {
  auto ch = [blend](int v) { return ClampChannel(v + std::lrint(static_cast<double>((255 - v) * blend))); };
  return RGBColor(ch(ColorRed(c)), ch(ColorGreen(c)), ch(ColorBlue(c)));
}

Color ColorInterpolate(Color start, Color end, long step, long steps) {
  if (steps <= 0) return start & 0xFFFFFF;
  auto ch = [&](int s, int e) {
    return ClampChannel(s + std::lrint(static_cast<double>(step) * (e - s) / static_cast<double>(steps)));
  };
  return RGBColor(ch(ColorRed(start), ColorRed(end)), ch(ColorGreen(start), ColorGreen(end)),
                  ch(ColorBlue(start), ColorBlue(end)));
}

std::string ColorToHtml(Color c) {
  RGB8 v = ToRGB(c);
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", v.r, v.g, v.b);
  return buf;
}

}  // namespace qpx
