#pragma once
// Cells of the dataset layer as report values.
#include "meta/Value.h"
#include "platform/data/DataTypes.h"

namespace qpx {

// Null cells become Null values; integers of Integer-sized fields Int32, others Int64; currency stays
// fixed point; text and blob bytes become strings.
Value CellToValue(const Cell& cell, FieldKind kind);

}  // namespace qpx
