/*
 * Turns values into the text that text objects show. ParseInlineFormat builds a TqpxFormat from
 * inline text. FormatValue picks the formatter by kind: picture or printf-like for numbers,
 * date-time patterns, or a two-part text for Booleans. Numbers are then given the format's own
 * separators. Errors from the platform formatters (FormatPatternError) are rethrown as
 * EFormatPatternError. FormatValue catches any std::exception and falls back to the value's plain
 * text, and Null always gives empty text.
 */
#include "core/views/DisplayFormat.h"

#include <cstdint>

#include "platform/PrintfFormat.h"

namespace qpx {

// ---- format items -----------------------------------------------------------------------------------

void TqpxFormat::Assign(const TqpxFormat& src) {
  decimalSeparator_ = src.decimalSeparator_;
  thousandSeparator_ = src.thousandSeparator_;
  formatStr_ = src.formatStr_;
  kind_ = src.kind_;
}

TqpxFormat& TqpxFormatCollection::Add() {
  items_.push_back(std::make_unique<TqpxFormat>());
  return *items_.back();
}

void TqpxFormatCollection::Assign(const TqpxFormatCollection& src) {
  // Self-assignment must stop here: clearing items_ would destroy the source's items before they
  // are copied.
  if (&src == this) return;
  items_.clear();
  for (const auto& f : src.items_) Add().Assign(*f);
}

void ParseInlineFormat(std::string_view text, TqpxFormat& out) {
  // Resetting first keeps fields from an earlier parse out of the result; empty text leaves a text
  // format with an empty pattern.
  out = TqpxFormat();
  out.SetKind(fkText);
  if (text.empty()) return;
  std::string s(text);
  switch (s[0]) {
    case 'N':
    case 'n': out.SetKind(fkNumeric); break;
    case 'D':
    case 'd':
    case 'T':
    case 't': out.SetKind(fkDateTime); break;
    case 'B':
    case 'b': out.SetKind(fkBoolean); break;
    default: break;
  }
  if (out.GetKind() == fkNumeric) {
    // Every ',', '-' or '.' overwrites the decimal separator, so the last one wins, and each
    // becomes '.': "n%2,2f" gives separator "," and pattern "%2.2f".
    for (char& c : s)
      if (c == ',' || c == '-' || c == '.') {
        out.SetDecimalSeparator(std::string(1, c));
        c = '.';
      }
  }
  // The first character is always dropped as the kind letter, even when it matched no kind and the
  // format stays text.
  std::string pattern = s.substr(1);
  if (pattern.size() > 255) pattern.resize(255);
  out.SetFormatStr(pattern);
}

namespace {

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx), so a multi-byte separator
// still counts as one character.
std::size_t CharCount(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The one value of a text object's printf-like pattern. The conversion decides how it is read:
// "%.2f units" shows the real even though its text holds a 'u'.
class OneValue : public PrintfArguments {
public:
  explicit OneValue(const Value& v) : v_(v) {}
  std::size_t Count() const override { return 1; }
  std::int64_t Integer(std::size_t, bool& narrow) const override {
    const std::int64_t n = v_.ToInt64();
    // narrow is true when the value fits in 32 bits.
    narrow = n >= INT32_MIN && n <= INT32_MAX;
    return n;
  }
  double Real(std::size_t) const override { return v_.ToDouble(); }
  std::string Text(std::size_t) const override { return v_.ToString(); }
  std::string General(double v, int digits) const override { return FormatGeneralFloat(v, digits); }

private:
  // A reference, not a copy: a OneValue must not outlive the value it was built from, as in
  // FormatPrintf where it lives only for the call.
  const Value& v_;
};

[[noreturn]] void Rethrow(const FormatPatternError& e) { throw EFormatPatternError(e.Name(), e.what()); }

}  // namespace

std::string FormatPrintf(std::string_view pattern, const Value& value) {
  try {
    return FormatPrintfPattern(pattern, OneValue(value));
  } catch (const EFormatPatternError&) {
    throw;
  } catch (const FormatPatternError& e) {
    Rethrow(e);
  }
}

std::string FormatDateTimePattern(std::string_view pattern, DateTime value) {
  try {
    return FormatDateTimeValue(pattern, value.days);
  } catch (const FormatPatternError& e) {
    Rethrow(e);
  }
}

// ---- values -------------------------------------------------------------------------------------------

std::string PlainValueText(const Value& value) {
  try {
    return value.ToString();
  } catch (const std::exception&) {
    return {};
  }
}

namespace {

bool IsOneChar(const std::string& s) { return !s.empty() && CharCount(s) == 1; }

std::string ApplySeparators(std::string text, const TqpxFormat& f) {
  std::size_t decimalAt = std::string::npos;
  // A separator counts only when it is exactly one character and differs from the fixed platform
  // one. Empty or multi-character separators leave the platform character in place.
  const bool ownDecimal = IsOneChar(f.GetDecimalSeparator()) && f.GetDecimalSeparator() != std::string(1, kPlatformDecimalSeparator);
  const bool ownThousand =
      IsOneChar(f.GetThousandSeparator()) && f.GetThousandSeparator() != std::string(1, kPlatformThousandSeparator);
  // The decimal position is taken before the thousands pass, which may shift it; rfind treats the
  // last '.' as the decimal point.
  if (ownDecimal) decimalAt = text.rfind(kPlatformDecimalSeparator);
  if (ownThousand) {
    std::string out;
    std::size_t newDecimalAt = std::string::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Tracks where the decimal point lands in the output. "1,234.50" with decimal ',' and
      // thousand '.' gives "1.234.50" with the point still at 5, and then "1.234,50".
      if (i == decimalAt) newDecimalAt = out.size();
      if (text[i] == kPlatformThousandSeparator && i != decimalAt) out += f.GetThousandSeparator();
      else out += text[i];
    }
    text = std::move(out);
    decimalAt = newDecimalAt;
  }
  if (ownDecimal && decimalAt != std::string::npos) text.replace(decimalAt, 1, f.GetDecimalSeparator());
  return text;
}

bool IsTrue(const Value& v) {
  // A non-Boolean value is converted; one that cannot be converted counts as false.
  if (v.IsBoolean()) return v.GetBoolean();
  try {
    return v.ToBoolean();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

std::string FormatValue(const Value& value, const TqpxFormat& f) {
  if (value.IsNull()) return {};
  try {
    const std::string& pattern = f.GetFormatStr();
    switch (f.GetKind()) {
      case fkText: return value.ToString();
      case fkNumeric: {
        if (pattern.empty()) return PlainValueText(value);
        std::string text;
        // Pattern is non-empty here. A '#' anywhere or a leading '0' selects a picture pattern;
        // anything else goes to the printf-like formatter.
        if (pattern.find('#') != std::string::npos || pattern[0] == '0') {
          text = FormatFloatPicture(value.ToDouble(), pattern);
        } else {
          // Integer conversions (d, u, x) round the value; real ones take it as it is.
          text = FormatPrintf(pattern, value);
        }
        return ApplySeparators(std::move(text), f);
      }
      case fkDateTime: return FormatDateTimePattern(pattern, value.ToDateTime());
      case fkBoolean: {
        const std::size_t comma = pattern.find(',');
        // Without a comma the whole pattern is the false text and true shows nothing. With
        // "Yes,No", true gives "Yes" and false gives "No".
        if (comma == std::string::npos) return IsTrue(value) ? std::string() : pattern;
        return IsTrue(value) ? pattern.substr(0, comma) : pattern.substr(comma + 1);
      }
    }
  } catch (const std::exception&) {
    // A pattern that does not fit shows the value as it is.
  }
  // Reached after any caught exception, and for a kind value outside the enum.
  return PlainValueText(value);
}

}  // namespace qpx
