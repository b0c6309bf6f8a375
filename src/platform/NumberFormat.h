#pragma once
// Number pictures ("#,##0.00", "0.00E+00", "pos;neg;zero"), shared by dataset display formats, the
// script library and text objects. Patterns come from templates and scripts, so they are parsed
// here and never reach the C library as a format string.
#include <string>
#include <string_view>

#include "platform/Error.h"

namespace qpx {

// A pattern that is malformed or does not fit the value.
class FormatPatternError : public Exception {
public:
  using Exception::Exception;
};

// "0" a digit always shown, "#" a digit shown when significant, "." the decimal point (dropped when
// no decimals follow), "," anywhere before the point groups thousands, "E+00"/"E-00" scientific
// notation, text in quotes literal, anything else copied where it stands ("%" included: the value
// is not scaled). Up to three sections "positive;negative;zero": the negative section shows the
// absolute value, the zero section is used for an exact zero, further sections are ignored. A
// section without digit placeholders shows its literals only. Separators are "." and ",".
// Throws FormatPatternError for an unclosed quote or a value that is not finite.
std::string FormatFloatPicture(double value, std::string_view pattern);

}  // namespace qpx
