/*
 * Turns values into PDF syntax and writes objects in a single forward pass, recording each
 * object's byte offset as it goes. Reserve hands out 1-based object numbers. Begin records where
 * an object starts, and Finish uses those offsets to build the cross-reference table and trailer.
 * Output is collected in a buffer and flushed in chunks, while position_ counts every byte ever
 * appended, so offsets stay correct no matter when the buffer is flushed.
 */
#include "export/pdf/PdfObjects.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "platform/Compression.h"
#include "platform/Stream.h"
#include "platform/Utf8.h"

namespace qpx {

namespace pdf {

std::string Num(double v, int decimals) {
  // NaN and infinity would make invalid PDF numbers, so they are written as 0.
  if (!std::isfinite(v)) v = 0;
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  std::string s(buf, r.ptr);
  // A negative value that rounds to zero loses its sign; for example -0.001 with two decimals
  // gives "-0.00" and then "0.00".
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

std::string Literal(std::string_view bytes) {
  std::string out = "(";
  for (char c : bytes) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '(': out += "\\("; break;
      case ')': out += "\\)"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out.push_back(c);
    }
  }
  out += ")";
  return out;
}

std::string Utf16BE(std::string_view utf8) {
  std::string out = "\xFE\xFF";
  for (char32_t c : Utf8ToUtf32(utf8)) {
    auto unit = [&](char32_t u) {
      out.push_back(static_cast<char>(u >> 8));
      out.push_back(static_cast<char>(u & 0xFF));
    };
    // Code points from 0x10000 up become surrogate pairs; for example U+1F600 gives D8 3D DE 00.
    if (c >= 0x10000) {
      c -= 0x10000;
      unit(0xD800 + (c >> 10));
      unit(0xDC00 + (c & 0x3FF));
    } else {
      unit(c);
    }
  }
  return out;
}

std::string Name(std::string_view text) {
  static const std::string_view kDelims = "()<>[]{}/%#";
  std::string out;
  for (unsigned char c : text) {
    // Blanks, bytes outside 33..126 and delimiters are escaped as #xx; for example a space becomes
    // "#20" and "#" becomes "#23".
    if (c < 33 || c > 126 || kDelims.find(static_cast<char>(c)) != std::string_view::npos) {
      static const char* d = "0123456789ABCDEF";
      out.push_back('#');
      out.push_back(d[c >> 4]);
      out.push_back(d[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::string Hex(std::string_view bytes, bool upper) {
  const char* d = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out.push_back(d[c >> 4]);
    out.push_back(d[c & 15]);
  }
  return out;
}

}  // namespace pdf

PdfWriter::PdfWriter(Stream& out) : out_(out) {}

PdfWriter::~PdfWriter() = default;

int PdfWriter::Reserve() {
  // Object numbers are 1-based: the nth reservation returns n and owns offsets_[n-1].
  offsets_.push_back(-1);
  return static_cast<int>(offsets_.size());
}

void PdfWriter::Begin(int object) {
  // at() throws for a number that was never reserved. position_ already counts buffered bytes, so
  // the offset is exact.
  offsets_.at(static_cast<std::size_t>(object - 1)) = position_;
  Line(std::to_string(object) + " 0 obj");
}

void PdfWriter::End() { Line("endobj"); }

void PdfWriter::Raw(std::string_view bytes) {
  buffer_.append(bytes);
  position_ += static_cast<std::int64_t>(bytes.size());
  // Flushes once 64 KiB have built up.
  if (buffer_.size() >= (1u << 16)) Flush();
}

void PdfWriter::Line(std::string_view text) {
  Raw(text);
  Raw("\r\n");
}

void PdfWriter::Flush() {
  if (buffer_.empty()) return;
  out_.Write(buffer_);
  buffer_.clear();
}

std::string PdfWriter::String(int object, std::string_view bytes) {
  if (Encrypt) return pdf::Literal(Encrypt(object, bytes));
  return pdf::Literal(bytes);
}

void PdfWriter::StreamObject(int object, std::string_view dict, std::string_view data, bool compress) {
  // The data is compressed first and then encrypted, so /Length states the size of the final
  // encrypted body.
  std::string body = compress ? Deflate(data, ZFormat::Zlib, CompressionLevel) : std::string(data);
  if (Encrypt) body = Encrypt(object, body);
  Begin(object);
  std::string head = "<<";
  head += dict;
  head += "/Length " + std::to_string(body.size());
  if (compress) head += "/Filter/FlateDecode";
  head += ">>";
  Line(head);
  Line("stream");
  Raw(body);
  // The end-of-line before "endstream" is not counted in /Length.
  Raw("\n");
  Line("endstream");
  End();
}

void PdfWriter::Finish(int root, int info, const std::string& id, int encrypt) {
  for (std::size_t i = 0; i < offsets_.size(); ++i)
    if (offsets_[i] < 0) throw std::logic_error("PDF object " + std::to_string(i + 1) + " was reserved but never written");
  const std::int64_t xref = position_;
  Line("xref");
  Line("0 " + std::to_string(offsets_.size() + 1));
  // Each entry is 18 characters plus CR LF, which makes the fixed 20 bytes per entry the table
  // needs. Entry 0 is the free head of the list.
  Line("0000000000 65535 f");
  char buf[32];
  for (std::int64_t off : offsets_) {
    std::snprintf(buf, sizeof buf, "%010lld 00000 n", static_cast<long long>(off));
    Line(buf);
  }
  Line("trailer");
  Line("<<");
  Line("/Size " + std::to_string(offsets_.size() + 1));
  Line("/Root " + std::to_string(root) + " 0 R");
  if (info > 0) Line("/Info " + std::to_string(info) + " 0 R");
  // The same identifier is written as both the permanent and the changing part of the ID.
  Line("/ID [<" + id + "><" + id + ">]");
  if (encrypt > 0) Line("/Encrypt " + std::to_string(encrypt) + " 0 R");
  Line(">>");
  Line("startxref");
  Line(std::to_string(xref));
  Raw("%%EOF\r\n");
  Flush();
}

}  // namespace qpx
