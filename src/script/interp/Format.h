#pragma once
// Text formatting of the script library.
#include <string>
#include <vector>

#include "meta/Value.h"

namespace qpx::script {

// Format("%d items at %.2f", [3, 1.5]): d u x s f n m e g with index, width, precision, "-", "*".
// A pattern that is malformed or does not fit its arguments raises qsBadFormat.
std::string FormatText(const std::string& fmt, const std::vector<Value>& args);
// FormatFloat("#,##0.00", 1234.5): 0 # . , E+ E- placeholders, quoted literals, ";" sections.
// NaN and the infinities give their plain text; an unclosed quote raises qsBadFormat.
std::string FormatFloatText(const std::string& fmt, double value);
// FormatMaskText("(000) 000-0000;0;_", "1234567890").
std::string FormatMask(const std::string& editMask, const std::string& value);

}  // namespace qpx::script
