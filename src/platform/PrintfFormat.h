#pragma once
// Printf-like patterns ("%d items at %.2f", "%-8s|", "%1:s"), shared by the script library's
// Format and text objects. Parsed here, conversion by conversion; the pattern never reaches the C
// library.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qpx {

// The values a pattern formats. Each accessor throws FormatPatternError (platform/NumberFormat.h)
// when the value does not suit the conversion.
class PrintfArguments {
public:
  virtual ~PrintfArguments() = default;
  virtual std::size_t Count() const = 0;
  // For d u x and "*". `narrow` tells whether a negative value shows as a 32-bit two's complement
  // under u and x (else 64-bit).
  virtual std::int64_t Integer(std::size_t index, bool& narrow) const = 0;
  // For e f g n m.
  virtual double Real(std::size_t index) const = 0;
  // For s.
  virtual std::string Text(std::size_t index) const = 0;
  // The general (shortest) text of a real with at most `digits` significant digits, for g and
  // for values that are not finite.
  virtual std::string General(double value, int digits) const = 0;
};

// %[index:][-][width][.precision]type with type d u x e f g n m s (any case), "*" for a width or
// precision taken from the next value, "%%" a percent sign. The precision is the minimum digit count
// for d u x, the decimals for f n m (default 2), the significant digits for e g (default 15) and
// the maximum length for s; n and m group thousands with ",". Widths and precisions count
// characters. Throws FormatPatternError for a malformed pattern, a missing value, or a width,
// precision or index beyond 1024.
std::string FormatPrintfPattern(std::string_view pattern, const PrintfArguments& args);

}  // namespace qpx
