#pragma once
// Display formats of text objects: how a value becomes text (numbers by picture or printf-like
// patterns, dates by date-time patterns, Booleans by a "yes,no" pair). Patterns come from
// templates, so the shared formatters parse them themselves and fail with an error instead of
// handing them to the C library.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "meta/Object.h"
#include "meta/Value.h"
#include "platform/DateTimeFormat.h"
#include "platform/Error.h"
#include "platform/NumberFormat.h"

namespace qpx {

enum TqpxFormatKind { fkText, fkNumeric, fkDateTime, fkBoolean };

// A pattern that does not fit the value (or is malformed).
class EFormatPatternError : public FormatPatternError {
public:
  using FormatPatternError::FormatPatternError;
};

// The separators numbers are first formatted with; a format's own separators replace them. Fixed,
// so that a template shows the same on every machine whatever its locale.
inline constexpr char kPlatformDecimalSeparator = '.';
inline constexpr char kPlatformThousandSeparator = ',';

class TqpxFormat : public Object {
public:
  std::string_view ClassName() const override { return "TqpxFormat"; }
  const std::string& GetDecimalSeparator() const noexcept { return decimalSeparator_; }
  void SetDecimalSeparator(const std::string& v) { decimalSeparator_ = v; }
  const std::string& GetThousandSeparator() const noexcept { return thousandSeparator_; }
  void SetThousandSeparator(const std::string& v) { thousandSeparator_ = v; }
  const std::string& GetFormatStr() const noexcept { return formatStr_; }
  void SetFormatStr(const std::string& v) { formatStr_ = v; }
  TqpxFormatKind GetKind() const noexcept { return kind_; }
  void SetKind(TqpxFormatKind v) { kind_ = v; }

  void Assign(const TqpxFormat& src);
  bool SameAs(const TqpxFormat& o) const {
    return kind_ == o.kind_ && decimalSeparator_ == o.decimalSeparator_ &&
           thousandSeparator_ == o.thousandSeparator_ && formatStr_ == o.formatStr_;
  }

private:
  std::string decimalSeparator_, thousandSeparator_, formatStr_;
  TqpxFormatKind kind_ = fkText;
};

class TqpxFormatCollection {
public:
  TqpxFormatCollection() = default;
  TqpxFormatCollection(const TqpxFormatCollection&) = delete;
  TqpxFormatCollection& operator=(const TqpxFormatCollection&) = delete;

  int Count() const noexcept { return static_cast<int>(items_.size()); }
  TqpxFormat& Items(int i) { return *items_.at(static_cast<std::size_t>(i)); }
  const TqpxFormat& Items(int i) const { return *items_.at(static_cast<std::size_t>(i)); }
  TqpxFormat& Add();
  void Clear() noexcept { items_.clear(); }
  void Assign(const TqpxFormatCollection& src);

private:
  std::vector<std::unique_ptr<TqpxFormat>> items_;
};

// Builds a format from inline format text ("n%2,2f", "Ddd.mm.yyyy", "BYes,No"): the first
// character picks the kind; for numbers each ',', '-' or '.' sets the decimal separator and
// becomes '.'.
void ParseInlineFormat(std::string_view text, TqpxFormat& out);

// The value as text through the format; Null gives empty text and a pattern that does not fit
// gives the value's plain text.
std::string FormatValue(const Value& value, const TqpxFormat& format);

// The value's own text (empty when it has none).
std::string PlainValueText(const Value& value);

// The formatters as text objects use them; each throws EFormatPatternError for a pattern it cannot
// apply. Picture patterns ("#,##0.00", "0.###E+00", "pos;neg;zero") are FormatFloatPicture.
// One printf-like conversion (%[-][width][.precision] d u x e f g n m) among literal text; "%%" is a
// percent sign. `value` must be a number (or a text holding one); integer conversions round it; s
// shows its text.
std::string FormatPrintf(std::string_view pattern, const Value& value);
// Date-time patterns as FormatDateTimeValue with the default settings ("/" stays "/").
std::string FormatDateTimePattern(std::string_view pattern, DateTime value);

}  // namespace qpx
