#pragma once
// Field kinds, cell values and errors of the dataset layer. The layer sits below the value type of
// the report model, so a cell is its own small view type; the report datasets convert it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.h"

namespace qpx {

// Raised for every failure of the dataset layer: opening, querying, unknown fields.
class DataError : public Exception {
public:
  using Exception::Exception;
};

// What a field holds, as a table declares it.
enum class FieldKind : std::uint8_t {
  Unknown,  // no declared type (an expression column): the stored values decide
  Boolean,
  SmallInt,
  Integer,
  LargeInt,
  AutoInc,
  Float,
  Currency,  // fixed point with 4 decimals
  Decimal,   // exact decimal of the database; read as a double
  Date,
  DateTime,
  String,    // text with a declared size
  Memo,      // text without a size
  Blob,
  Graphic,   // a blob holding a picture
};

// "Integer", "String(30)", ...: for listings and messages.
std::string FieldKindName(FieldKind kind, int size = 0);
bool IsTextKind(FieldKind kind);
bool IsBlobKind(FieldKind kind);  // Memo, Blob and Graphic
bool IsNumericKind(FieldKind kind);

// How a cell's value is held.
enum class CellType : std::uint8_t { Null, Bool, Int, Float, Currency, DateTime, Text, Bytes };

// One value of the current record. Text and bytes point into the dataset's storage and stay valid
// until the dataset moves or closes; copy them to keep them.
struct Cell {
  CellType type = CellType::Null;
  union {
    std::int64_t i = 0;  // Bool (0/1), Int, Currency (value times 10,000)
    double d;            // Float, DateTime (days since 1899-12-30, time in the fraction)
  };
  std::string_view s;  // Text, Bytes

  bool IsNull() const { return type == CellType::Null; }
  static Cell Null() { return Cell{}; }
  static Cell Bool(bool b) { Cell c; c.type = CellType::Bool; c.i = b ? 1 : 0; return c; }
  static Cell Int(std::int64_t v) { Cell c; c.type = CellType::Int; c.i = v; return c; }
  static Cell Float(double v) { Cell c; c.type = CellType::Float; c.d = v; return c; }
  static Cell CurrencyScaled(std::int64_t v) { Cell c; c.type = CellType::Currency; c.i = v; return c; }
  static Cell DateTime(double days) { Cell c; c.type = CellType::DateTime; c.d = days; return c; }
  static Cell Text(std::string_view v) { Cell c; c.type = CellType::Text; c.s = v; return c; }
  static Cell Bytes(std::string_view v) { Cell c; c.type = CellType::Bytes; c.s = v; return c; }

  // The number a numeric cell holds (Currency unscaled, DateTime as days, Bool 0/1); 0 otherwise.
  double AsDouble() const;
  // Plain text: numbers in general format, date-times in ISO form, text and bytes as they are.
  std::string AsText() const;
};

// An owned value: bound parameters and the values of calculated fields.
struct DataValue {
  CellType type = CellType::Null;
  std::int64_t i = 0;
  double d = 0;
  std::string s;

  DataValue() = default;
  DataValue(std::nullptr_t) {}
  DataValue(bool b) : type(CellType::Bool), i(b ? 1 : 0) {}
  DataValue(int v) : type(CellType::Int), i(v) {}
  DataValue(std::int64_t v) : type(CellType::Int), i(v) {}
  DataValue(double v) : type(CellType::Float), d(v) {}
  DataValue(std::string v) : type(CellType::Text), s(std::move(v)) {}
  DataValue(const char* v) : type(CellType::Text), s(v ? v : "") {}
  static DataValue CurrencyScaled(std::int64_t v) { DataValue x; x.type = CellType::Currency; x.i = v; return x; }
  static DataValue DateTime(double days) { DataValue x; x.type = CellType::DateTime; x.d = days; return x; }
  static DataValue Bytes(std::string v) { DataValue x; x.type = CellType::Bytes; x.s = std::move(v); return x; }
  static DataValue FromCell(const Cell& c);

  Cell View() const;
};

// Date-time helpers: days since 1899-12-30 <-> calendar.
double EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, double second = 0);
// "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS[.fff]" or with a "T"; false for anything else.
bool ParseIsoDateTime(std::string_view text, double& days);
// "YYYY-MM-DD" when the time is zero, else "YYYY-MM-DD HH:MM:SS" (milliseconds when present).
std::string FormatIsoDateTime(double days);

// An exact decimal text ("-12.3456", "7") to a value times 10,000; false when it does not fit.
bool ParseScaledDecimal(std::string_view text, std::int64_t& scaled);
std::string FormatScaledDecimal(std::int64_t scaled);  // "12.5", "-3", at most 4 decimals

}  // namespace qpx
