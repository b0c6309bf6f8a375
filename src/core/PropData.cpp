/*
 * Encodes and decodes the tagged records of a property block, and converts a block to and from
 * hexadecimal text. The writer appends each record to one growing byte string. The reader walks a
 * view of such a string from its front, one record per Next call, and does not copy the block
 * itself. The hex pair functions wrap the block so it can sit in an XML attribute.
 */
#include "core/PropData.h"

#include <cstring>

namespace qpx {

namespace {

// Appends the low `bytes` bytes of v, least significant first: v 0x0102 with 4 bytes gives 02 01
// 00 00.
void PutLE(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

[[noreturn]] void Malformed(std::size_t pos) {
  throw FormatError("PropData: malformed record at byte " + std::to_string(pos));
}

}  // namespace

void TqpxPropDataWriter::Header(std::string_view name, std::uint8_t tag) {
  // The name length is stored in one byte, so 255 is the longest name.
  if (name.size() > 255) throw Exception("PropData: property name longer than 255 bytes");
  data_ += static_cast<char>(name.size());
  data_ += name;
  data_ += static_cast<char>(tag);
}

void TqpxPropDataWriter::WriteInteger(std::string_view name, std::int64_t v) {
  Header(name, TqpxPropDataRecord::Integer);
  PutLE(data_, static_cast<std::uint64_t>(v), 8);
}

void TqpxPropDataWriter::WriteFloat(std::string_view name, double v) {
  Header(name, TqpxPropDataRecord::Float);
  std::uint64_t bits;
  // Copies the bit pattern, so the double is stored exactly rather than converted.
  std::memcpy(&bits, &v, 8);
  PutLE(data_, bits, 8);
}

void TqpxPropDataWriter::WriteBytes(std::string_view name, std::string_view bytes) {
  // The length field is four bytes wide.
  if (bytes.size() > 0xFFFFFFFFu) throw Exception("PropData: value too large");
  Header(name, TqpxPropDataRecord::Bytes);
  PutLE(data_, bytes.size(), 4);
  data_ += bytes;
}

bool TqpxPropDataReader::Next(TqpxPropDataRecord& record) {
  if (pos_ >= data_.size()) return false;
  std::size_t start = pos_;
  // pos_ never passes the size, so the subtraction cannot wrap; a short read reports the byte
  // where the record began.
  auto need = [&](std::size_t n) {
    if (data_.size() - pos_ < n) Malformed(start);
  };
  auto getLE = [&](int bytes) {
    need(static_cast<std::size_t>(bytes));
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(static_cast<unsigned char>(data_[pos_ + i])) << (8 * i);
    pos_ += static_cast<std::size_t>(bytes);
    return v;
  };
  std::size_t nameLen = static_cast<std::size_t>(getLE(1));
  need(nameLen);
  record.name.assign(data_.substr(pos_, nameLen));
  pos_ += nameLen;
  std::uint8_t tag = static_cast<std::uint8_t>(getLE(1));
  // Only the field of the record's type is written; the others keep whatever an earlier record
  // left in them.
  switch (tag) {
    case TqpxPropDataRecord::Integer:
      record.type = TqpxPropDataRecord::Integer;
      record.integer = static_cast<std::int64_t>(getLE(8));
      break;
    case TqpxPropDataRecord::Float: {
      record.type = TqpxPropDataRecord::Float;
      std::uint64_t bits = getLE(8);
      std::memcpy(&record.real, &bits, 8);
      break;
    }
    case TqpxPropDataRecord::Bytes: {
      record.type = TqpxPropDataRecord::Bytes;
      std::size_t len = static_cast<std::size_t>(getLE(4));
      need(len);
      record.bytes.assign(data_.substr(pos_, len));
      pos_ += len;
      break;
    }
    // An unknown tag cannot be skipped, because the length of its value is unknown.
    default: Malformed(start);
  }
  return true;
}

std::string BytesToHex(std::string_view bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    // High nibble first: byte 0x3C gives "3C".
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

bool HexToBytes(std::string_view hex, std::string& out) {
  if (hex.size() % 2) return false;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  // On false, out keeps the bytes decoded before the bad pair.
  out.clear();
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
  }
  return true;
}

}  // namespace qpx
