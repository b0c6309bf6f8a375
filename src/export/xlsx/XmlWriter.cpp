/*
 * Escapes text for XML and writes text to a Stream, both built on one UTF-8 decoder that rejects
 * malformed sequences. Escaping keeps characters XML 1.0 allows and drops the rest. TqpxWriter
 * either passes UTF-8 through unchanged or narrows each code point to one byte. TqpxFileWriter
 * owns the file stream its base writes to.
 */
#include "export/xlsx/XmlWriter.h"

#include <cstdio>

namespace qpx {

namespace {

// Length of the valid UTF-8 sequence at `s[i]` and its code point; 0 when malformed.
std::size_t Decode(std::string_view s, std::size_t i, char32_t& cp) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  std::size_t n;
  if (c < 0x80) return cp = c, 1;
  if ((c & 0xE0) == 0xC0) n = 2, cp = c & 0x1F;
  else if ((c & 0xF0) == 0xE0) n = 3, cp = c & 0x0F;
  else if ((c & 0xF8) == 0xF0) n = 4, cp = c & 0x07;
  else return 0;
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (b(i + k) & 0x3F);
  }
  // Rejects overlong forms, values above U+10FFFF and surrogates. For example, C0 80 decodes to 0
  // with length 2, which is below the minimum 0x80, so the result is 0.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

void AppendXmlEscaped(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    switch (c) {
      case '&': out += "&amp;"; ++i; continue;
      case '<': out += "&lt;"; ++i; continue;
      case '>': out += "&gt;"; ++i; continue;
      case '"': out += "&quot;"; ++i; continue;
      default: break;
    }
    char32_t cp = 0;
    const std::size_t n = Decode(text, i, cp);
    // A malformed byte is dropped on its own, and decoding resumes at the next byte.
    if (n == 0) {
      ++i;
      continue;
    }
    const bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp != 0xFFFE && cp != 0xFFFF);
    if (allowed) out.append(text.substr(i, n));
    i += n;
  }
}

std::string XmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  AppendXmlEscaped(out, text);
  return out;
}

void TqpxWriter::Write(std::string_view text) { Write(text, utf8_); }

void TqpxWriter::Write(std::string_view text, bool utf8) {
  if (utf8) {
    stream_->Write(text);
    return;
  }
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    std::size_t n = Decode(text, i, cp);
    // A malformed byte becomes one '?' and a code point above 0xFF also becomes '?'. C3 A9 becomes
    // the single byte E9.
    if (n == 0) n = 1, cp = '?';
    bytes += cp < 0x100 ? static_cast<char>(cp) : '?';
    i += n;
  }
  stream_->Write(bytes);
}

void TqpxWriter::Write(const std::vector<std::string>& lines) {
  for (const auto& l : lines) Write(l);
}

void TqpxWriter::Write(std::string_view section, const std::vector<std::string>& lines) {
  // Lines are written as they stand, not escaped, and count is the number of lines.
  std::string s = "<" + std::string(section) + " count=\"" + std::to_string(lines.size()) + "\">";
  for (const auto& l : lines) s += l + "\r\n";
  s += "</" + std::string(section) + ">";
  Write(s);
}

void TqpxWriter::WriteFmt(const char* format, ...) {
  va_list ap, ap2;
  va_start(ap, format);
  // The copy is needed because the first vsnprintf consumes ap, and the second pass needs fresh
  // arguments.
  va_copy(ap2, ap);
  char small[512];
  const int n = std::vsnprintf(small, sizeof small, format, ap);
  va_end(ap);
  if (n < 0) {
    va_end(ap2);
    return;
  }
  if (static_cast<std::size_t>(n) < sizeof small) {
    va_end(ap2);
    Write(std::string_view(small, static_cast<std::size_t>(n)));
    return;
  }
  // The extra byte holds the terminator vsnprintf writes, and the resize removes it.
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(big.data(), big.size(), format, ap2);
  va_end(ap2);
  big.resize(static_cast<std::size_t>(n));
  Write(big);
}

TqpxFileWriter::TqpxFileWriter(const std::string& fileName, bool utf8)
    : TqpxWriter(utf8), file_(std::make_unique<FileStream>(fileName, FileStream::Mode::Create)) {
  // The base is built before file_ exists, so the stream can only be attached here.
  SetStream(*file_);
}

TqpxFileWriter::~TqpxFileWriter() = default;

}  // namespace qpx
