#pragma once
// The linear barcode encoder: turns a text into a module string (one character per bar or space,
// naming its width class and line type) and draws that string through a Canvas.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Font.h"
#include "meta/Object.h"
#include "platform/Canvas.h"
#include "platform/Color.h"
#include "platform/Error.h"

namespace qpx {

// A fixed underlying type: templates and scripts may hand in any number, refused when drawn.
enum TqpxBarcodeType : int {
  bcCode_2_5_interleaved,
  bcCode_2_5_industrial,
  bcCode_2_5_matrix,
  bcCode_ITF_14,
  bcCode39,
  bcCode39Extended,
  bcCode128,
  bcCode128A,
  bcCode128B,
  bcCode128C,
  bcCode93,
  bcCode93Extended,
  bcCodeMSI,
  bcCodePostNet,
  bcCodeCodabar,
  bcCodeEAN8,
  bcCodeEAN13,
  bcCodeUPC_A,
  bcCodeUPC_E0,
  bcCodeUPC_E1,
  bcCodeUPC_Supp2,
  bcCodeUPC_Supp5,
  bcCodeEAN128,
  bcCodeEAN128A,
  bcCodeEAN128B,
  bcCodeEAN128C,
  bcCodeUSPSIntelligentMail,
  bcGS1Code128,
  bcPharmacode,
  bcDeutsche_Post_Identcode,
  bcDeutsche_Post_Leitcode,
};
inline constexpr int kBarcodeTypeCount = 31;

enum TqpxCheckSumMethod { csmNone, csmModulo10 };

// An encoding failure; its text is what the object shows in place of the bars.
class EBarcodeError : public Exception {
public:
  using Exception::Exception;
};

// Display names of the types, in declaration order ("Code39 Extended", "UPC Supp2", ...).
const char* BarcodeTypeDisplayName(TqpxBarcodeType t);
const char* BarcodeTypeName(TqpxBarcodeType t);  // "bcCode39"
bool IsNumericBarcode(TqpxBarcodeType t);
// Types whose widths are fixed by their tables (1, 2, 3 and 4 modules whatever the ratio).
bool IsWidthCodedBarcode(TqpxBarcodeType t);
bool IsEanUpcBarcode(TqpxBarcodeType t);  // EAN-8, EAN-13, UPC-A, UPC-E0, UPC-E1
bool IsCode128Family(TqpxBarcodeType t);

// Texts longer than this are refused: no symbol of these types carries more.
inline constexpr std::size_t kMaxBarcodeText = 1000;

// What an encoding gives: the module string and the text shown under the bars.
struct BarcodeSymbol {
  std::string modules;
  std::string shown;
};

// The check digit helpers (digits only; callers have checked).
int Modulo10CheckDigit(std::string_view digits);  // weights 3, 1 from the right
int AddOnCheckDigit(std::string_view digits);     // weights 3, 9 from the right
int MsiCheckDigit(std::string_view digits);       // Luhn, rightmost digit doubled
int DeutschePostCheckDigit(std::string_view digits);  // weights 4, 9 from the left
// The UPC-A number of a UPC-E code (number system 0 or 1, six digits).
std::string ExpandUpcE(char numberSystem, std::string_view six);

// Code 128: the text the automatic set selection writes (escape tokens "&A;" ...), and the
// element string of a bracketed GS1 text (empty when malformed).
std::string Code128AutoSets(std::string_view text);
std::string GS1ElementString(std::string_view text);
// The symbol values (start, data, check, no stop) of a prepared Code 128 text; throws
// "Invalid Barcode".
std::vector<int> Code128Values(std::string_view prepared);

class TqpxBarcode : public Object {
public:
  TqpxBarcode();
  std::string_view ClassName() const override { return "TqpxBarcode"; }

  const std::string& GetText() const noexcept { return text_; }
  void SetText(const std::string& v) { text_ = v; }
  int GetModul() const noexcept { return modul_; }
  void SetModul(int v) { modul_ = v < 1 ? 1 : (v > 16 ? 16 : v); }
  double GetRatio() const noexcept { return ratio_; }
  void SetRatio(double v) { ratio_ = v; }
  TqpxBarcodeType GetTyp() const noexcept { return typ_; }
  // Throws "%s: wrong BarcodeType" for a value outside the enumeration.
  void SetTyp(TqpxBarcodeType v);
  bool GetChecksum() const noexcept { return checksum_; }
  void SetChecksum(bool v) { checksum_ = v; }
  TqpxCheckSumMethod GetCheckSumMethod() const noexcept { return checkSumMethod_; }
  void SetCheckSumMethod(TqpxCheckSumMethod v) { checkSumMethod_ = v; }
  double GetAngle() const noexcept { return angle_; }
  void SetAngle(double v) { angle_ = v; }
  int GetHeight() const noexcept { return height_; }
  void SetHeight(int v) { height_ = v; }
  Color GetColor() const noexcept { return color_; }
  void SetColor(Color v) { color_ = v; }
  Color GetColorBar() const noexcept { return colorBar_; }
  void SetColorBar(Color v) { colorBar_ = v; }
  FontData& Font() noexcept { return font_; }
  const FontData& Font() const noexcept { return font_; }
  long Left = 0, Top = 0;

  // Encodes the current settings (cached until one changes); throws EBarcodeError.
  const BarcodeSymbol& Encode();
  const std::string& Modules() { return Encode().modules; }
  const std::string& ShownText() { return Encode().shown; }
  // Length of the symbol in module units: the sum of the element widths.
  long Width();
  // Module widths m0..m3 of the last encoding (after the ratio is clamped).
  int ModuleWidth(int cls) const { return m_[cls & 3]; }

  void Assign(const TqpxBarcode& src);

  // Encodes and draws into `r` (device pixels): the bars scaled to the rectangle's length, and the
  // text under them. Edges are snapped to whole pixels when `snap` is set (raster output).
  void DrawBarcode(Canvas& canvas, const RectD& r, bool showText, bool snap);

private:
  BarcodeSymbol EncodeNow();
  void ComputeModuleWidths();

  std::string text_;
  int modul_ = 1;
  double ratio_ = 2.0;
  TqpxBarcodeType typ_ = bcCodeEAN13;
  bool checksum_ = false;
  TqpxCheckSumMethod checkSumMethod_ = csmModulo10;
  double angle_ = 0;
  int height_ = 0;
  Color color_ = clWhite;
  Color colorBar_ = clBlack;
  FontData font_;
  int m_[4] = {1, 2, 3, 4};

  // Cache key of the last encoding.
  bool cached_ = false;
  std::string cText_;
  TqpxBarcodeType cTyp_ = bcCodeEAN13;
  bool cChecksum_ = false;
  TqpxCheckSumMethod cMethod_ = csmModulo10;
  int cModul_ = 1;
  double cRatio_ = 2;
  BarcodeSymbol symbol_;
};

// Width of a module-string element in modules (m0..m3 given).
int ModuleElementWidth(char c, const int m[4]);

// USPS Intelligent Mail.
class TOneCode {
public:
  // 65 bars: "A" ascender, "D" descender, "F" full, "T" tracker; empty for invalid input.
  static std::string Bars(std::string_view source);
  // Why Bars refused `source` (empty when it is valid).
  static std::string Problem(std::string_view source);
};

}  // namespace qpx
