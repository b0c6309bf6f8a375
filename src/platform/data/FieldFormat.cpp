/*
 * Turns a cell into the text a field shows: null becomes empty, booleans True or False, numbers go
 * through the field's display format, falling back to plain text when the pattern is invalid,
 * date-times print in ISO form, and byte data prints as text only for memo and string fields.
 */
#include "platform/data/FieldFormat.h"

#include <cmath>

namespace qpx {

std::string FormatNumber(std::string_view format, double value) {
  // NaN and infinities are spelled out before the picture formatter sees them.
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  return FormatFloatPicture(value, format);
}

std::string FieldDisplayText(FieldKind kind, const std::string& displayFormat, const Cell& v) {
  switch (v.type) {
    case CellType::Null:
      return {};
    case CellType::Bool:
      return v.i ? "True" : "False";
    case CellType::Int:
    case CellType::Float:
    case CellType::Currency:
      if (!displayFormat.empty()) {
        try {
          return FormatNumber(displayFormat, v.AsDouble());
        } catch (const FormatPatternError&) {
          return v.AsText();
        }
      }
      // Currency values without a display format get a dollar pattern with thousands separators
      // and two decimals.
      if (v.type == CellType::Currency || kind == FieldKind::Currency)
        return FormatNumber("$#,##0.00;-$#,##0.00", v.AsDouble());
      return v.AsText();
    case CellType::DateTime:
      return FormatIsoDateTime(v.d);
    case CellType::Text:
      return std::string(v.s);
    case CellType::Bytes:
      if (kind == FieldKind::Memo || kind == FieldKind::String) return std::string(v.s);
      return kind == FieldKind::Graphic ? "(GRAPHIC)" : "(BLOB)";
  }
  return {};
}

}  // namespace qpx
