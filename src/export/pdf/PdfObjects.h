#pragma once
// The object layer of a PDF file: numbers and strings in PDF syntax, objects written in one pass
// with their byte offsets, streams, the cross-reference table and the trailer.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qpx {

class Stream;

namespace pdf {

// Fixed-point with `decimals` digits and "." whatever the locale; -0 comes out as 0.
std::string Num(double v, int decimals = 2);
// Bytes of a string as a literal "(...)" with \ ( ) CR LF escaped.
std::string Literal(std::string_view bytes);
// UTF-8 text as UTF-16BE with a byte-order mark (the form of information strings).
std::string Utf16BE(std::string_view utf8);
// A name ("/" not included): delimiters, blanks and bytes outside 33..126 as #xx.
std::string Name(std::string_view text);
std::string Hex(std::string_view bytes, bool upper = true);

}  // namespace pdf

class PdfWriter {
public:
  explicit PdfWriter(Stream& out);
  ~PdfWriter();
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  // A new object number whose offset is filled in when the object is written.
  int Reserve();
  void Begin(int object);
  void End();
  // Text followed by CR LF.
  void Line(std::string_view text);
  void Raw(std::string_view bytes);
  // A whole stream object: "<<" + `dict` + /Length and /Filter + ">>", the data (compressed at
  // `level` when `compress`, then encrypted), "endstream".
  void StreamObject(int object, std::string_view dict, std::string_view data, bool compress);
  // A string of object `object` in literal form, encrypted when the document is.
  std::string String(int object, std::string_view bytes);
  // Information-dictionary text: UTF-16BE with its byte-order mark, encrypted whole.
  std::string Text(int object, std::string_view utf8) { return String(object, pdf::Utf16BE(utf8)); }

  // Encrypts the strings and streams of an object; unset: plain.
  std::function<std::string(int object, std::string_view data)> Encrypt;
  int CompressionLevel = 6;

  // Every reserved object must have been written; throws otherwise.
  void Finish(int root, int info, const std::string& id, int encrypt);
  std::int64_t Position() const { return position_; }
  int ObjectCount() const { return static_cast<int>(offsets_.size()); }

private:
  void Flush();
  Stream& out_;
  std::string buffer_;
  std::int64_t position_ = 0;
  std::vector<std::int64_t> offsets_;  // -1: reserved, not yet written
};

}  // namespace qpx
