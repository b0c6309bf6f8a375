/*
 * Converts one dataset cell into a report Value by its cell type, with the field kind deciding
 * only the width of integers.
 */
#include "demodata/FieldValue.h"

#include <limits>

namespace qpx {

Value CellToValue(const Cell& c, FieldKind kind) {
  switch (c.type) {
    case CellType::Null: return Value::Null();
    case CellType::Bool: return Value(c.i != 0);
    case CellType::Int:
      // Int32 only when the value fits: 3000000000 becomes Int64 even in an Integer field, and a
      // LargeInt field gives Int64 for every value, 5 included.
      if (kind != FieldKind::LargeInt && c.i >= std::numeric_limits<std::int32_t>::min() &&
          c.i <= std::numeric_limits<std::int32_t>::max())
        return Value(static_cast<std::int32_t>(c.i));
      return Value(static_cast<std::int64_t>(c.i));
    case CellType::Float: return Value(c.d);
    case CellType::Currency: return Value(Currency::FromScaled(c.i));
    case CellType::DateTime: return Value(DateTime{c.d});
    case CellType::Text: case CellType::Bytes: return Value(std::string(c.s));
  }
  return Value::Null();
}

}  // namespace qpx
