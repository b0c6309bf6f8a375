#pragma once
// The binary block of an object's extra properties (those beyond its published ones, such as the
// bytes of a picture), written into templates as ` PropData="..."` in upper-case hexadecimal.
//
// A block is a sequence of records: name length (1 byte), name (ASCII), type tag (1 byte), value:
//   tag 1  64-bit integer, little-endian
//   tag 2  double, IEEE 754 little-endian
//   tag 3  bytes: length (4 bytes, little-endian) and the bytes (texts are UTF-8)
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Error.h"

namespace qpx {

struct TqpxPropDataRecord {
  enum Type : std::uint8_t { Integer = 1, Float = 2, Bytes = 3 };
  std::string name;
  Type type = Bytes;
  std::int64_t integer = 0;
  double real = 0;
  std::string bytes;
};

class TqpxPropDataWriter {
public:
  void WriteInteger(std::string_view name, std::int64_t v);
  void WriteFloat(std::string_view name, double v);
  void WriteBytes(std::string_view name, std::string_view bytes);
  void WriteString(std::string_view name, std::string_view text) { WriteBytes(name, text); }
  const std::string& Data() const noexcept { return data_; }
  bool Empty() const noexcept { return data_.empty(); }

private:
  void Header(std::string_view name, std::uint8_t tag);
  std::string data_;
};

class TqpxPropDataReader {
public:
  explicit TqpxPropDataReader(std::string_view data) : data_(data) {}
  // The next record; false at the end. A truncated or malformed record throws FormatError.
  bool Next(TqpxPropDataRecord& record);

private:
  std::string_view data_;
  std::size_t pos_ = 0;
};

// Upper-case hexadecimal pairs, and back (false for an odd length or a non-hex character).
std::string BytesToHex(std::string_view bytes);
bool HexToBytes(std::string_view hex, std::string& out);

}  // namespace qpx
