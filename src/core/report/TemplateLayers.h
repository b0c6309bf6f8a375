#pragma once
// The optional outer layers of a template file: a gzip member and an AES "rij" block. The report
// strips them before reading and adds them when saving; passwords are UTF-8 both ways.
#include <string>

#include "platform/Stream.h"

namespace qpx {

// Peek at the stream's next bytes without consuming them.
bool LooksCompressed(Stream& stream);
bool LooksEncrypted(Stream& stream);

// Each reads from the stream's position to its end and throws qpx::Exception on bad data.
std::string DecompressTemplate(Stream& stream);
std::string DecryptTemplate(Stream& stream, const std::string& password);

void CompressTemplate(const std::string& data, Stream& out);
void EncryptTemplate(const std::string& data, const std::string& password, Stream& out);

}  // namespace qpx
