/*
 * Implements the mail encoders. Base64 uses a 4096-entry table that emits two characters per 12
 * bits. Quoted-printable and line-end normalisation work on CR LF lines. RFC 2047 encoded words
 * and RFC 2231 parameters never cut a UTF-8 sequence. Dot-stuffing prepares text for DATA, and a
 * lookup maps a file extension to its media type. EncodedWords builds on Base64, and the shared
 * kHex table serves both quoted-printable and percent-encoding; no function keeps state beyond the
 * constant tables.
 */
#include "delivery/mail/MimeEncoding.h"

#include <algorithm>
#include <array>
#include <vector>
#include <cstdint>
#include <cstring>

#include "platform/AsciiCase.h"

namespace qpx::mail {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two output characters per 12 bits: halves the table look-ups of the inner loop.
struct PairTable {
  // Index i holds the character for its high six bits (i >> 6) and the one for its low six bits (i
  // & 63), e.g. i = 65 gives "BB".
  std::array<std::uint16_t, 4096> pairs{};
  PairTable() {
    for (int i = 0; i < 4096; ++i) {
      const char a = kAlphabet[i >> 6], b = kAlphabet[i & 63];
      // The two characters are copied byte by byte into the entry and later copied out with
      // memcpy, so their order is the same on any byte order.
      std::memcpy(&pairs[i], &a, 1);
      std::memcpy(reinterpret_cast<char*>(&pairs[i]) + 1, &b, 1);
    }
  }
};
const PairTable kPairs;

// Encodes whole groups of three; returns the characters written.
inline char* EncodeGroups(const unsigned char* in, std::size_t groups, char* out) {
  for (std::size_t g = 0; g < groups; ++g, in += 3, out += 4) {
    // Three bytes make 24 bits; v >> 12 and v & 0xFFF are its two 12-bit halves, each written as
    // two characters.
    const std::uint32_t v = (std::uint32_t(in[0]) << 16) | (std::uint32_t(in[1]) << 8) | in[2];
    std::memcpy(out, &kPairs.pairs[v >> 12], 2);
    std::memcpy(out + 2, &kPairs.pairs[v & 0xFFF], 2);
  }
  // The result is the position just past the last character written, which callers use as the next
  // output position.
  return out;
}

// Pads the last one or two bytes to four characters: one byte gives two characters and "==", two
// bytes give three characters and "=", zero bytes write nothing.
char* EncodeTail(const unsigned char* in, std::size_t n, char* out) {
  if (n == 0) return out;
  const std::uint32_t v = (std::uint32_t(in[0]) << 16) | (n > 1 ? std::uint32_t(in[1]) << 8 : 0);
  *out++ = kAlphabet[(v >> 18) & 63];
  *out++ = kAlphabet[(v >> 12) & 63];
  *out++ = n > 1 ? kAlphabet[(v >> 6) & 63] : '=';
  *out++ = '=';
  return out;
}

const char kHex[] = "0123456789ABCDEF";

}  // namespace

std::string Base64(std::string_view data, std::size_t lineLength) {
  if (lineLength >= 4) {
    std::string out;
    // Each line carries whole groups: lineLength 76 gives 57 bytes per line, and 10 rounds down to
    // 6 bytes, 8 characters. Lengths 1 to 3 skip this branch and give one unbroken run.
    const std::size_t perLine = lineLength / 4 * 3;
    out.reserve((data.size() + perLine - 1) / perLine * (lineLength + 2));
    std::size_t pos = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    while (pos < data.size()) {
      const std::size_t n = std::min(perLine, data.size() - pos);
      const std::size_t start = out.size();
      // The line is sized to its exact encoded length, e.g. 10 bytes give three groups and a
      // one-byte tail, 16 characters, which EncodeGroups and EncodeTail then fill in place.
      out.resize(start + (n + 2) / 3 * 4);
      char* o = EncodeGroups(p + pos, n / 3, out.data() + start);
      EncodeTail(p + pos + n / 3 * 3, n % 3, o);
      out += "\r\n";
      pos += n;
    }
    return out;
  }
  std::string out((data.size() + 2) / 3 * 4, '\0');
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  char* o = EncodeGroups(p, data.size() / 3, out.data());
  EncodeTail(p + data.size() / 3 * 3, data.size() % 3, o);
  return out;
}

void AppendBase64Lines(std::string& out, std::string_view data) {
  constexpr std::size_t kPerLine = 57;  // 76 characters
  const std::size_t lines = (data.size() + kPerLine - 1) / kPerLine;
  std::size_t pos = out.size();
  // Every line is first sized at the full 78 characters (76 plus CR LF), and the resize at the end
  // trims the rest; e.g. 100 bytes take 156 and keep 78 + 62 = 140. Empty data adds nothing.
  out.resize(pos + lines * 78);
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  char* o = out.data() + pos;
  std::size_t i = 0;
  for (; i + kPerLine <= data.size(); i += kPerLine) {
    o = EncodeGroups(p + i, kPerLine / 3, o);
    *o++ = '\r';
    *o++ = '\n';
  }
  if (i < data.size()) {
    const std::size_t n = data.size() - i;
    o = EncodeGroups(p + i, n / 3, o);
    o = EncodeTail(p + i + n / 3 * 3, n % 3, o);
    *o++ = '\r';
    *o++ = '\n';
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
}

std::string NormaliseLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      // A CR followed by LF is consumed as one pair, so "a\r\r\nb" becomes a, CR LF, CR LF, b: the
      // lone CR is a line of its own.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::size_t LongestLine(std::string_view text) {
  std::size_t longest = 0, start = 0;
  for (;;) {
    const std::size_t end = text.find("\r\n", start);
    // A text ending in CR LF has a final empty line, which cannot raise the maximum; empty text
    // gives 0.
    const std::size_t len = (end == std::string_view::npos ? text.size() : end) - start;
    longest = std::max(longest, len);
    if (end == std::string_view::npos) return longest;
    start = end + 2;
  }
}

std::string QuotedPrintable(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3 / 2);
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find("\r\n", start);
    const std::string_view line = text.substr(start, (end == std::string_view::npos ? text.size() : end) - start);
    std::size_t col = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const auto c = static_cast<unsigned char>(line[i]);
      const bool last = i + 1 == line.size();
      // Blanks at a line's end would be lost in transit; "." first on a line is left to DATA.
      const bool plain = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last);
      // An encoded byte takes three columns, "=" and two hex digits; "=" itself is never plain and
      // becomes "=3D".
      const std::size_t width = plain ? 1 : 3;
      // Keep room for the soft break "=" within 76 characters.
      if (col + width > (last ? 76u : 75u)) {
        // Example: 80 plain characters on one line: the 76th would reach column 76 without being
        // last, so "=" CR LF follows the first 75 and the other 5 go on the next line.
        out += "=\r\n";
        col = 0;
      }
      if (plain) {
        out += static_cast<char>(c);
      } else {
        out += '=';
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
      col += width;
    }
    if (end == std::string_view::npos) break;
    // Hard line ends stay CR LF; the text after the last CR LF, possibly empty, is the final line.
    out += "\r\n";
    start = end + 2;
  }
  return out;
}

std::string EncodedWords(std::string_view utf8) {
  // "=?UTF-8?B?" + at most 60 Base64 characters + "?=" = 72 <= 75; 60 characters carry 45 bytes.
  constexpr std::size_t kMaxBytes = 45;
  std::string out;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    std::size_t n = std::min(kMaxBytes, utf8.size() - pos);
    // Back up to the start of a character when the cut would fall inside one.
    if (pos + n < utf8.size()) {
      std::size_t cut = pos + n;
      while (cut > pos && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) --cut;
      // Example: 44 ASCII bytes then a three-byte character: the cut at 45 is a continuation byte,
      // so it backs up to 44 and the character opens the next word. A run made only of
      // continuation bytes keeps the 45-byte cut.
      if (cut > pos) n = cut - pos;
    }
    // Each word after the first goes on a continuation line opened by CR LF and a space.
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?";
    out += Base64(utf8.substr(pos, n));
    out += "?=";
    pos += n;
  }
  return out;
}

std::string MimeParameter(std::string_view name, std::string_view value) {
  // The quoted form is used only for at most 60 printable ASCII bytes without a quote or
  // backslash, so the value needs no escaping.
  bool plain = value.size() <= 60;
  for (unsigned char c : value)
    if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') plain = false;
  if (plain) return std::string(name) + "=\"" + std::string(value) + "\"";
  // Percent-encode everything outside the attribute characters.
  auto isAttrChar = [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '!' || c == '#' ||
           c == '$' || c == '&' || c == '+' || c == '-' || c == '.' || c == '^' || c == '_' || c == '`' || c == '|' ||
           c == '~';
  };
  std::vector<std::string> pieces(1);
  for (std::size_t i = 0; i < value.size();) {
    // Whole characters per piece, so that each piece stays valid on its own.
    std::size_t len = 1;
    while (i + len < value.size() && (static_cast<unsigned char>(value[i + len]) & 0xC0) == 0x80) ++len;
    std::string enc;
    for (std::size_t k = i; k < i + len; ++k) {
      const auto c = static_cast<unsigned char>(value[k]);
      if (isAttrChar(c)) {
        enc += static_cast<char>(c);
      } else {
        enc += '%';
        enc += kHex[c >> 4];
        enc += kHex[c & 15];
      }
    }
    // A piece holds at most 54 encoded characters, and a character's encoding is never divided, so
    // a piece may end short of 54.
    if (pieces.back().size() + enc.size() > 54) pieces.emplace_back();
    pieces.back() += enc;
    i += len;
  }
  std::string out;
  // A single piece takes the unnumbered name*= form; several are numbered from 0, only piece 0
  // carries the charset prefix, and they are joined by ";" CR LF tab.
  if (pieces.size() == 1) return std::string(name) + "*=utf-8''" + pieces[0];
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    if (k) out += ";\r\n\t";
    out += std::string(name) + "*" + std::to_string(k) + "*=" + (k == 0 ? "utf-8''" : "") + pieces[k];
  }
  return out;
}

std::string DotStuff(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 64);
  std::size_t start = 0;
  for (;;) {
    // The check runs before every line, including the first and the empty text after a final CR
    // LF, so ".x\r\n." becomes "..x\r\n..".
    if (start < text.size() && text[start] == '.') out += '.';
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string_view::npos) {
      out.append(text.substr(start));
      return out;
    }
    // The appended slice includes its CR LF.
    out.append(text.substr(start, end + 2 - start));
    start = end + 2;
  }
}

std::string MediaTypeOf(std::string_view fileName) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {"pdf", "application/pdf"},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
      {"odt", "application/vnd.oasis.opendocument.text"},
      {"xls", "application/vnd.ms-excel"},
      {"rtf", "application/rtf"},
      {"csv", "text/csv"},
      {"txt", "text/plain"},
      {"htm", "text/html"},
      {"html", "text/html"},
      {"xml", "application/xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"bmp", "image/bmp"},
      {"tif", "image/tiff"},
      {"tiff", "image/tiff"},
      {"svg", "image/svg+xml"},
      {"zip", "application/zip"},
      {"gz", "application/gzip"},
  };
  const std::size_t dot = fileName.rfind('.');
  const std::size_t slash = fileName.find_last_of("/\\");
  // A dot before the last slash or backslash belongs to a folder, e.g. "v1.2/readme" has no
  // extension; the extension is then compared with SameText against each table entry.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return "application/octet-stream";
  const std::string_view ext = fileName.substr(dot + 1);
  for (const auto& [e, type] : kTypes)
    if (SameText(ext, e)) return type;
  return "application/octet-stream";
}

bool HasControlCharacters(std::string_view text) noexcept {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

}  // namespace qpx::mail
