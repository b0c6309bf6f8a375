#pragma once
// The font of report objects: a value (FontData) and the published object around it (TqpxFont)
// that tells its holder about every change, so that children inheriting the font can follow.
#include <cstdint>
#include <functional>
#include <string>

#include "meta/Object.h"
#include "meta/SetOf.h"
#include "platform/Color.h"

namespace qpx {

enum TqpxFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TqpxFontStyles = SetOf<TqpxFontStyle>;  // bit mask: bold 1, italic 2, underline 4, strike-out 8

inline constexpr int DEFAULT_CHARSET = 1;

struct FontData {
  std::string name = "Arial";
  int size = 10;  // points
  Color color = clBlack;
  TqpxFontStyles style;
  int charset = DEFAULT_CHARSET;
  bool operator==(const FontData&) const = default;
};

class TqpxFont : public Object {
public:
  TqpxFont() = default;
  explicit TqpxFont(FontData data) : data_(std::move(data)) {}
  // Copies the value only; the change callback stays with its holder.
  TqpxFont(const TqpxFont& other) : Object(other), data_(other.data_) {}
  TqpxFont& operator=(const TqpxFont& other) {
    Assign(other.data_);
    return *this;
  }
  std::string_view ClassName() const override { return "TFont"; }

  const FontData& Data() const noexcept { return data_; }
  // Takes the whole value; reports one change when anything differs.
  void Assign(const FontData& data);

  const std::string& GetName() const noexcept { return data_.name; }
  void SetName(const std::string& v);
  int GetSize() const noexcept { return data_.size; }
  void SetSize(int v);
  Color GetColor() const noexcept { return data_.color; }
  void SetColor(Color v);
  TqpxFontStyles GetStyle() const noexcept { return data_.style; }
  void SetStyle(TqpxFontStyles v);
  int GetCharset() const noexcept { return data_.charset; }
  void SetCharset(int v);
  // The size as a pixel height at 96 pixels per inch, negative as fonts give character heights.
  int GetHeight() const noexcept;
  void SetHeight(int v);

  // Called after every change of the value.
  std::function<void()> OnChange;

private:
  void Changed() {
    if (OnChange) OnChange();
  }
  FontData data_;
};

}  // namespace qpx
