#include "core/Font.h"

#include <cmath>

namespace qpx {

// Setting a part reports a change even when the value stays: writing a font part means the holder
// has a font of its own (ParentFont goes off), as templates rely on when they are read.

void TqpxFont::Assign(const FontData& data) {
  if (data == data_) return;
  data_ = data;
  Changed();
}

void TqpxFont::SetName(const std::string& v) {
  if (v.empty()) return;  // a font always has a face name
  data_.name = v;
  Changed();
}

void TqpxFont::SetSize(int v) {
  data_.size = v;
  Changed();
}

void TqpxFont::SetColor(Color v) {
  data_.color = v;
  Changed();
}

void TqpxFont::SetStyle(TqpxFontStyles v) {
  data_.style = v;
  Changed();
}

void TqpxFont::SetCharset(int v) {
  data_.charset = v;
  Changed();
}

int TqpxFont::GetHeight() const noexcept {
  return -static_cast<int>(std::nearbyint(static_cast<double>(data_.size) * 96.0 / 72.0));
}

void TqpxFont::SetHeight(int v) {
  // A negative height is a character height in pixels at 96 per inch; a positive one a cell height,
  // taken the same way here.
  int pixels = v < 0 ? -v : v;
  SetSize(static_cast<int>(std::nearbyint(pixels * 72.0 / 96.0)));
}

}  // namespace qpx
