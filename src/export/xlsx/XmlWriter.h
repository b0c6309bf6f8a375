#pragma once
// Text output for the Office formats' XML parts, and the escaping every text put into them needs.
#include <cstdarg>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Stream.h"

namespace qpx {

// `text` escaped for XML content and attribute values; characters XML 1.0 cannot hold (control
// characters other than tab, LF and CR, malformed UTF-8, U+FFFE and U+FFFF) are dropped.
std::string XmlEscape(std::string_view text);
void AppendXmlEscaped(std::string& out, std::string_view text);

class TqpxWriter {
public:
  // Writes UTF-8 text as it stands; with `utf8` off, as 8-bit text ("?" for what Latin-1 lacks).
  explicit TqpxWriter(Stream& stream, bool utf8 = true) : stream_(&stream), utf8_(utf8) {}
  virtual ~TqpxWriter() = default;

  void Write(std::string_view text);
  void Write(std::string_view text, bool utf8);
  void Write(const std::vector<std::string>& lines);
  // "<name count=\"n\">", each line followed by CR LF, "</name>".
  void Write(std::string_view section, const std::vector<std::string>& lines);
  void WriteFmt(const char* format, ...) __attribute__((format(printf, 2, 3)));

  Stream& GetStream() { return *stream_; }

protected:
  explicit TqpxWriter(bool utf8) : utf8_(utf8) {}
  void SetStream(Stream& s) { stream_ = &s; }

private:
  Stream* stream_ = nullptr;
  bool utf8_ = true;
};

class TqpxFileWriter : public TqpxWriter {
public:
  // Creates (or truncates) `fileName`; throws StreamError naming it when it cannot.
  explicit TqpxFileWriter(const std::string& fileName, bool utf8 = true);
  ~TqpxFileWriter() override;
  FileStream& File() { return *file_; }

private:
  std::unique_ptr<FileStream> file_;
};

}  // namespace qpx
