#pragma once
// Display texts of field values.
#include <string>
#include <string_view>

#include "platform/NumberFormat.h"
#include "platform/data/DataTypes.h"

namespace qpx {

// A number in a picture format (see FormatFloatPicture): "#0.#%" gives "12.5%" for 12.5. NaN and
// infinities give "NAN", "INF", "-INF". Throws FormatPatternError for a malformed format.
std::string FormatNumber(std::string_view format, double value);

// The text a field shows for a value: its display format for numbers, currency as "$1,234.50",
// dates as "YYYY-MM-DD[ HH:MM:SS]" (a number whose display format is malformed shows its plain text), Booleans "True"/"False", blobs "(BLOB)"/"(GRAPHIC)", null "".
std::string FieldDisplayText(FieldKind kind, const std::string& displayFormat, const Cell& value);

}  // namespace qpx
