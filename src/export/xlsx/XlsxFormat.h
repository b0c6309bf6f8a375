#pragma once
// The small conversions a spreadsheet cell needs: references, number-format codes, numbers and
// dates read back from their display texts, colours and text rotation.
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/views/DisplayFormat.h"
#include "platform/Color.h"

namespace qpx {

inline constexpr int kXlsxMaxColumns = 16384;
inline constexpr int kXlsxMaxRows = 1048576;
inline constexpr std::size_t kXlsxMaxCellChars = 32767;

// 0-based column to letters: A..Z, AA..ZZ, AAA..XFD.
std::string XlsxColumnName(int column);
// "B3" for column 1, row 2 (both 0-based).
std::string XlsxCellRef(int column, int row);

// The number-format code for a display format of the numeric or date kind; empty means General.
std::string XlsxNumberFormatCode(TqpxFormatKind kind, const std::string& formatStr);

// The number a numeric display text shows: separators removed, "(12.00)" and "12.00-" negative.
// Nothing for texts that are no finite number.
std::optional<double> XlsxParseNumber(const std::string& text, const std::string& thousandSep,
                                      const std::string& decimalSep);
// The day serial (days since 1899-12-30) of a date display text read with the date pattern of
// `formatStr`; nothing for texts that are no date or lie before 1 March 1900.
std::optional<long long> XlsxParseDate(const std::string& text, const std::string& formatStr);
// Shortest text that reads back as the same double, "." as decimal point.
std::string XlsxNumberText(double v);

// "FFRRGGBB" (upper case) of a report colour; system colours resolved, "no colour" as white.
std::string XlsxArgb(Color c);
// The textRotation value of a report rotation in degrees (0 when none).
int XlsxTextRotation(int degrees);

// Up to 56 indexed colours: the eight basic ones first, then colours as they come.
class XlsxPalette {
public:
  XlsxPalette();
  // The index of the colour, appended while there is room; -1 when the palette is full.
  int IndexOf(Color c);
  const std::vector<std::uint32_t>& Entries() const noexcept { return rgb_; }  // 0xRRGGBB

private:
  std::vector<std::uint32_t> rgb_;
};

// A list of XML fragments that hands back the index of an equal entry instead of a duplicate.
class XlsxUniqueList {
public:
  int Add(const std::string& item);
  const std::vector<std::string>& Items() const noexcept { return items_; }
  int Count() const noexcept { return static_cast<int>(items_.size()); }

private:
  std::vector<std::string> items_;
  std::unordered_map<std::string, int> index_;
};

}  // namespace qpx
