#pragma once
// Colours as the report objects store them: 32-bit 00BBGGRR (red in the low byte), with one
// value meaning "no colour" and a block of special values for the desktop's system colours.
#include <cstdint>
#include <string>

namespace qpx {

using Color = std::uint32_t;

inline constexpr Color clTransparent = 0x1FFFFFFF;  // no colour: nothing is painted
inline constexpr Color clBlack = 0x000000;
inline constexpr Color clMaroon = 0x000080;
inline constexpr Color clGreen = 0x008000;
inline constexpr Color clOlive = 0x008080;
inline constexpr Color clNavy = 0x800000;
inline constexpr Color clPurple = 0x800080;
inline constexpr Color clTeal = 0x808000;
inline constexpr Color clGray = 0x808080;
inline constexpr Color clSilver = 0xC0C0C0;
inline constexpr Color clRed = 0x0000FF;
inline constexpr Color clLime = 0x00FF00;
inline constexpr Color clYellow = 0x00FFFF;
inline constexpr Color clBlue = 0xFF0000;
inline constexpr Color clFuchsia = 0xFF00FF;
inline constexpr Color clAqua = 0xFFFF00;
inline constexpr Color clWhite = 0xFFFFFF;

// System colours: the high byte 0xFF and the colour's index in the low byte.
inline constexpr Color clSystemColor = 0xFF000000;
inline constexpr Color clWindow = clSystemColor | 5;
inline constexpr Color clWindowText = clSystemColor | 8;
inline constexpr Color clBtnFace = clSystemColor | 15;
inline constexpr Color clBtnShadow = clSystemColor | 16;
inline constexpr Color clGrayText = clSystemColor | 17;
inline constexpr Color clHighlight = clSystemColor | 13;
inline constexpr Color clHighlightText = clSystemColor | 14;
inline constexpr Color clInfoBk = clSystemColor | 24;

constexpr int ColorRed(Color c) { return static_cast<int>(c & 0xFF); }
constexpr int ColorGreen(Color c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int ColorBlue(Color c) { return static_cast<int>((c >> 16) & 0xFF); }

// Packs three channels, each clamped to 0..255.
constexpr Color RGBColor(int r, int g, int b) {
  auto clamp = [](int v) { return static_cast<Color>(v < 0 ? 0 : v > 255 ? 255 : v); };
  return clamp(r) | (clamp(g) << 8) | (clamp(b) << 16);
}

constexpr bool IsTransparent(Color c) { return c == clTransparent; }
constexpr bool IsSystemColor(Color c) { return (c & 0xFF000000) == clSystemColor; }

struct RGB8 {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const RGB8&) const = default;
};

// An explicit colour for any value: system colours take their light-theme values, unknown
// special values and clTransparent give black (callers test IsTransparent first).
Color ResolveColor(Color c);
RGB8 ToRGB(Color c);

// Channel-wise arithmetic, each channel clamped to 0..255: no borrow or carry between channels.
Color ColorAdd(Color a, Color b);
Color ColorSubtract(Color a, Color b);

// Each channel c becomes c + round((255 - c) * blend), at most 255 (halves to even).
Color ColorLighten(Color c, long double blend);

// Per channel start + step * (end - start) / steps, rounded to nearest with halves to even;
// steps <= 0 gives the start colour.
Color ColorInterpolate(Color start, Color end, long step, long steps);

// "#RRGGBB" (upper-case) as used in texts and tags.
std::string ColorToHtml(Color c);

}  // namespace qpx
