#pragma once
// Attribute text of a variant value, for every writer of templates and prepared reports.
#include <string>

#include "meta/Value.h"

namespace qpx {

// Integers in decimal; doubles and currency in the general format with 15 significant digits and "."
// as separator (whatever the locale); date-times as FormatDateTime gives them; strings escaped with
// EscapeXMLValue; Booleans "1"/"0"; empty, null, arrays and objects as empty text.
std::string VariantToXMLValue(const Value& v);

}  // namespace qpx
