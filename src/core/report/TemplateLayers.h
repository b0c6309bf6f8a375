#pragma once
// The optional outer layers of a template file: a gzip member and an AES "rij" block. The report
// strips them before reading and adds them when saving; passwords are UTF-8 both ways.
#include <memory>
#include <string>
#include <string_view>

#include "platform/MemoryBudget.h"
#include "platform/Stream.h"

namespace qpx {

// A template's text with a layer taken off, held in memory against the memory budget while it
// lives: every write is charged before the bytes are kept.
class TemplateText : public Stream {
public:
  TemplateText() : charge_("the template's text") {}

  using Stream::Write;
  std::size_t Read(void* buffer, std::size_t count) override;
  void Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(data_.size()); }
  void SetSize(std::int64_t size) override;

  const std::string& Text() const noexcept { return data_; }
  // Takes `data` as the whole text (charged), position 0.
  void Adopt(std::string data);
  // Hands the text over (its charge released) and leaves the stream empty.
  std::string TakeData();

private:
  std::string data_;
  std::size_t pos_ = 0;
  MemoryCharge charge_;
};

// Peek at the stream's next bytes without consuming them.
bool LooksCompressed(Stream& stream);
bool LooksEncrypted(Stream& stream);

// Each reads from the stream's position to its end and throws qpx::Exception on bad data, on data
// beyond the inflate caps, and MemoryLimitError when the text does not fit the memory budget.
std::unique_ptr<TemplateText> DecompressTemplate(Stream& stream);
// Decrypting a TemplateText (from DecompressTemplate) works in place, without a second copy. Text
// that decrypts to the start of an XML document but stops before the end of its root element is
// refused: the file was cut short (a wrong password gives no XML at all and is left to the reader).
std::unique_ptr<TemplateText> DecryptTemplate(Stream& stream, const std::string& password);
std::unique_ptr<TemplateText> DecryptTemplate(std::unique_ptr<TemplateText> text, const std::string& password);

// True unless `text` starts an XML document whose root element is not closed at its end.
bool XmlTextLooksWhole(std::string_view text);

void CompressTemplate(const std::string& data, Stream& out);
void EncryptTemplate(const std::string& data, const std::string& password, Stream& out);

}  // namespace qpx
