#pragma once
// Display texts of field values.
#include <string>
#include <string_view>

#include "platform/data/DataTypes.h"

namespace qpx {

// A number in a picture format: "0" a digit always shown, "#" a digit shown when significant, "." the
// decimal point (dropped when no decimals follow), "," thousands grouping, text in quotes literal,
// up to three sections "positive;negative;zero". Anything else is copied: "#0.#%" gives "12.5%".
std::string FormatNumber(std::string_view format, double value);

// The text a field shows for a value: its display format for numbers, currency as "$1,234.50",
// dates as "YYYY-MM-DD[ HH:MM:SS]", Booleans "True"/"False", blobs "(BLOB)"/"(GRAPHIC)", null "".
std::string FieldDisplayText(FieldKind kind, const std::string& displayFormat, const Cell& value);

}  // namespace qpx
