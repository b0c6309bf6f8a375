/*
 * Strips and adds a template file's compression and encryption layers, holding the unwrapped text
 * in a TemplateText: an in-memory Stream whose string grows on write and whose size is charged
 * against the memory budget. DecompressTemplate inflates into a fresh TemplateText and rewinds it.
 * DecryptTemplate either takes over a TemplateText's string and decrypts it in place, or streams
 * any other source into a new buffer. Both decrypt paths then run XmlTextLooksWhole and reject XML
 * whose root element is not closed. CompressTemplate and EncryptTemplate go the other way, from a
 * string into the caller's stream.
 */
#include "core/report/TemplateLayers.h"

#include <algorithm>
#include <cstring>

#include "core/TemplateContainers.h"

namespace qpx {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsNameStart(char c) {
  // Bytes of 0x80 and above pass, so a UTF-8 encoded non-ASCII name start counts. Digits, '-' and
  // '.' do not start a name, so text such as "<1" is not taken for markup.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}

void TrimEnd(std::string_view& s) {
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
}

}  // namespace

// ---- TemplateText ------------------------------------------------------------------------------------

std::size_t TemplateText::Read(void* buffer, std::size_t count) {
  // A position at or past the end, which Seek allows, reads 0 bytes instead of failing.
  if (pos_ >= data_.size()) return 0;
  std::size_t n = std::min(count, data_.size() - pos_);
  std::memcpy(buffer, data_.data() + pos_, n);
  pos_ += n;
  return n;
}

void TemplateText::Write(const void* buffer, std::size_t count) {
  std::size_t end = pos_ + count;
  if (end > data_.size()) {
    // The charge grows before the string, so a budget refusal leaves data_ and pos_ untouched. A
    // write after seeking past the end fills the gap with the zero bytes that resize adds.
    charge_.Resize(end);
    data_.resize(end);
  }
  if (count) std::memcpy(data_.data() + pos_, buffer, count);
  pos_ = end;
}

std::int64_t TemplateText::Seek(std::int64_t offset, SeekOrigin origin) {
  // The base is 0, pos_ or Size(). For example, Seek(-2, End) on 10 bytes gives 8. A target past
  // the end is accepted; only one before 0 throws.
  std::int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? static_cast<std::int64_t>(pos_) : Size();
  std::int64_t to = base + offset;
  if (to < 0) throw StreamError("Cannot seek before the start of the template's text");
  pos_ = static_cast<std::size_t>(to);
  return to;
}

void TemplateText::SetSize(std::int64_t size) {
  if (size < 0) throw StreamError("Negative size");
  // Growing is charged first, as in Write; shrinking lowers the charge only after the string has
  // shrunk. pos_ is not clamped and may end up past the new end.
  if (static_cast<std::uint64_t>(size) > data_.size()) charge_.Resize(static_cast<std::uint64_t>(size));
  data_.resize(static_cast<std::size_t>(size));
  charge_.Resize(data_.size());
}

void TemplateText::Adopt(std::string data) {
  // Charged before the string is taken, so a refused charge leaves the old text and position in
  // place.
  charge_.Resize(data.size());
  data_ = std::move(data);
  pos_ = 0;
}

std::string TemplateText::TakeData() {
  std::string out = std::move(data_);
  // clear() after the move makes the stream certainly empty, since a moved-from string's content
  // is not specified.
  data_.clear();
  pos_ = 0;
  charge_.Resize(0);
  return out;
}

// ---- layers ------------------------------------------------------------------------------------------

bool LooksCompressed(Stream& stream) { return TqpxGZipCompressor::IsCompressed(stream); }

bool LooksEncrypted(Stream& stream) { return TqpxCrypt::IsEncrypted(stream); }

std::unique_ptr<TemplateText> DecompressTemplate(Stream& stream) {
  auto out = std::make_unique<TemplateText>();
  TqpxGZipCompressor gz;
  gz.IsQT3File = true;
  gz.Decompress(stream, *out);
  // Rewound so that the caller reads the inflated text from its first byte.
  out->SetPosition(0);
  return out;
}

std::unique_ptr<TemplateText> DecryptTemplate(std::unique_ptr<TemplateText> text, const std::string& password) {
  // Decrypted in the buffer that holds it: no second copy.
  std::string data = text->TakeData();
  // The decrypted bytes replace the ciphertext in the same string, which Adopt then charges and
  // rewinds.
  TqpxCrypt().DecryptInPlace(data, password);
  text->Adopt(std::move(data));
  if (!XmlTextLooksWhole(text->Text()))
    throw ETemplateTruncatedError("DeCrypt error.",
                              "The encrypted template is cut short: its text ends before the end of its last element");
  return text;
}

std::unique_ptr<TemplateText> DecryptTemplate(Stream& stream, const std::string& password) {
  // Only a TemplateText at position 0 is taken over whole. Any other stream, or one already partly
  // read, is decrypted from its current position into a new buffer.
  if (auto* text = dynamic_cast<TemplateText*>(&stream); text && text->Position() == 0) {
    // Taken over from the caller's stream, which is left empty. Between TakeData and Adopt the
    // text is briefly not charged; nothing else allocates in between.
    auto own = std::make_unique<TemplateText>();
    own->Adopt(text->TakeData());
    return DecryptTemplate(std::move(own), password);
  }
  auto out = std::make_unique<TemplateText>();
  TqpxCrypt().Decrypt(stream, *out, password);
  // Rewound before the check, as in DecompressTemplate.
  out->SetPosition(0);
  if (!XmlTextLooksWhole(out->Text()))
    throw ETemplateTruncatedError("DeCrypt error.",
                              "The encrypted template is cut short: its text ends before the end of its last element");
  return out;
}

bool XmlTextLooksWhole(std::string_view text) {
  std::string_view s = text;
  // A UTF-8 byte order mark and leading whitespace are skipped before deciding whether the text is
  // markup.
  if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  // Text that does not begin like markup is reported whole here and left to the XML reader.
  if (s.size() < 2 || s[0] != '<' || !(s[1] == '?' || s[1] == '!' || IsNameStart(s[1]))) return true;
  // The root element: past the declaration, comments and a document type.
  std::size_t at = 0;
  for (;;) {
    at = s.find('<', at);
    // A '<' at the very end, or none at all before the root, means the text stopped inside the
    // prolog.
    if (at == std::string_view::npos || at + 1 >= s.size()) return false;
    if (s.substr(at, 4) == "<!--") {
      at = s.find("-->", at + 4);
      if (at == std::string_view::npos) return false;
      continue;
    }
    if (s[at + 1] == '?' || s[at + 1] == '!') {
      at = s.find('>', at + 2);
      if (at == std::string_view::npos) return false;
      continue;
    }
    break;
  }
  std::size_t nameEnd = at + 1;
  while (nameEnd < s.size() && !IsSpace(s[nameEnd]) && s[nameEnd] != '/' && s[nameEnd] != '>') ++nameEnd;
  std::string_view name = s.substr(at + 1, nameEnd - at - 1);
  // A root tag with no name, as in "< Report", counts as cut.
  if (name.empty()) return false;

  // The end, past trailing blanks (the cipher's padding), comments and processing instructions.
  std::string_view end = s;
  for (;;) {
    TrimEnd(end);
    if (end.size() >= 3 && end.substr(end.size() - 3) == "-->") {
      std::size_t open = end.rfind("<!--");
      // A trailing "-->" or "?>" whose opener lies at or before the root's start tag cannot close
      // anything after the root, so the text counts as cut.
      if (open == std::string_view::npos || open <= at) return false;
      end = end.substr(0, open);
    } else if (end.size() >= 2 && end.substr(end.size() - 2) == "?>") {
      std::size_t open = end.rfind("<?");
      if (open == std::string_view::npos || open <= at) return false;
      end = end.substr(0, open);
    } else {
      break;
    }
  }
  // After the trailing comments and instructions are peeled off, the text must end with a tag's
  // '>'.
  if (end.empty() || end.back() != '>') return false;
  std::size_t last = end.rfind('<');
  if (last == std::string_view::npos) return false;
  // When the last tag is the root's own start tag, "<Report/>" is whole and "<Report>" is not.
  if (last == at) {
    // Only the root's start tag: whole when it closes itself.
    return end.size() >= 2 && end[end.size() - 2] == '/';
  }
  // For an ending of "</Report >", tag becomes "</Report " and, after the prefix and trailing
  // blanks go, it is "Report". The comparison with the root's name is case-sensitive.
  std::string_view tag = end.substr(last, end.size() - 1 - last);  // "</Name  " without ">"
  if (tag.substr(0, 2) != "</") return false;
  tag.remove_prefix(2);
  TrimEnd(tag);
  return tag == name;
}

// Uses the same IsQT3File setting as DecompressTemplate, so a saved template reads back through
// that function.
void CompressTemplate(const std::string& data, Stream& out) {
  MemoryStream in(data);
  TqpxGZipCompressor gz;
  gz.IsQT3File = true;
  gz.Compress(in, out);
}

void EncryptTemplate(const std::string& data, const std::string& password, Stream& out) {
  MemoryStream in(data);
  TqpxCrypt crypt;
  crypt.Crypt(in, out, password);
}

}  // namespace qpx
