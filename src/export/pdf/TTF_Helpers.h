#pragma once
// Big-endian reads and writes of TrueType data. Readers go through a bounds-checked view so that
// a damaged font fails with a message naming the table instead of reading past its end.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Error.h"

namespace qpx {

// A font that cannot be read or subset; the text names the file and the table.
class TrueTypeError : public FormatError {
public:
  using FormatError::FormatError;
};

namespace ttf {

inline std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
inline std::int16_t I16(const std::uint8_t* p) { return static_cast<std::int16_t>(U16(p)); }
inline std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

inline void Put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v & 0xFF));
}
inline void Put32(std::string& out, std::uint32_t v) {
  Put16(out, static_cast<std::uint16_t>(v >> 16));
  Put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
}
inline void Set16(std::string& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<char>(v >> 8);
  out[at + 1] = static_cast<char>(v & 0xFF);
}
inline void Set32(std::string& out, std::size_t at, std::uint32_t v) {
  Set16(out, at, static_cast<std::uint16_t>(v >> 16));
  Set16(out, at + 2, static_cast<std::uint16_t>(v & 0xFFFF));
}

// The sum of the big-endian 32-bit words of `size` bytes; a last partial word counts only the
// bytes that are there (as if padded with zeros).
std::uint32_t Checksum(const std::uint8_t* data, std::size_t size);

// A read-only window on one table, checking every access against the table's length.
class Span {
public:
  Span() = default;
  Span(const std::uint8_t* data, std::size_t size, std::string where)
      : data_(data), size_(size), where_(std::move(where)) {}
  const std::uint8_t* Data() const { return data_; }
  std::size_t Size() const { return size_; }
  const std::string& Where() const { return where_; }

  void Need(std::size_t offset, std::size_t count, const char* what) const {
    if (offset > size_ || count > size_ - offset)
      Fail(std::string(what) + " lies outside the table (offset " + std::to_string(offset) + ", " +
           std::to_string(count) + " bytes, table length " + std::to_string(size_) + ")");
  }
  std::uint16_t U16(std::size_t at, const char* what = "a field") const {
    Need(at, 2, what);
    return ttf::U16(data_ + at);
  }
  std::int16_t I16(std::size_t at, const char* what = "a field") const {
    Need(at, 2, what);
    return ttf::I16(data_ + at);
  }
  std::uint32_t U32(std::size_t at, const char* what = "a field") const {
    Need(at, 4, what);
    return ttf::U32(data_ + at);
  }
  [[noreturn]] void Fail(const std::string& why) const { throw TrueTypeError("errTrueType", where_ + ": " + why); }

private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::string where_;
};

}  // namespace ttf
}  // namespace qpx
