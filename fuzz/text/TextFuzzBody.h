#pragma once
// One fuzz input through the whole layout: options from the first bytes, the rest as text.
// Shared by the fuzz target and the test that replays the kept inputs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/RecordingCanvas.h"
#include "text/DrawText.h"

namespace qpx::fuzz {

inline void RunTextLayout(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return;
  const std::uint8_t* o = data;
  std::string_view text(reinterpret_cast<const char*>(data + 6), size - 6);
  TqpxDrawText dt;
  TqpxTextFont font;
  static const char* const kFamilies[] = {"Arial", "Times New Roman", "Courier New", "Tahoma"};
  font.Name = kFamilies[o[0] & 3];
  font.Size = static_cast<int>(o[1]) - 16;  // also zero and negative sizes
  font.Style = o[0] >> 4;
  dt.SetFont(font);
  dt.SetOptions(o[2] & 1, o[2] & 2, o[2] & 4, o[2] & 8, o[2] & 16, o[2] & 32, static_cast<int>(o[5]) * 15 - 90);
  dt.SetGaps(static_cast<int>(o[3] & 15) - 4, static_cast<int>(o[3] >> 4) - 4, static_cast<int>(o[4] & 31) - 16);
  int width = static_cast<int>(o[4]) * 2 - 20, height = static_cast<int>(o[3]) * 2;
  TqpxIntRect r{0, 0, width, height};
  dt.SetDimensions(1.5L, 1.5L, 1, r, TqpxIntRect{0, 0, width * 3 / 2, height * 3 / 2});
  dt.SetText(text, o[2] & 64);
  dt.SetParaBreaks(o[2] & 64, o[2] & 128);
  (void)dt.CalcHeight();
  (void)dt.CalcWidth();
  (void)dt.UnusedSpace();
  (void)dt.WrappedText();
  RecordingCanvas canvas(144);
  dt.DrawText(canvas, static_cast<THAlign>(o[5] & 3), static_cast<TqpxVAlign>((o[5] >> 2) % 3),
              static_cast<TqpxUnderlinesTextMode>((o[5] >> 4) & 3));
  bool paraBreak = false;
  std::string rest = dt.GetOutBoundsText(paraBreak);
  (void)dt.GetInBoundsText();
  (void)DeleteTags(rest);
}

}  // namespace qpx::fuzz
