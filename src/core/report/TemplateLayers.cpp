#include "core/report/TemplateLayers.h"

#include "core/TemplateContainers.h"

namespace qpx {

bool LooksCompressed(Stream& stream) { return TqpxGZipCompressor::IsCompressed(stream); }

bool LooksEncrypted(Stream& stream) { return TqpxCrypt::IsEncrypted(stream); }

std::string DecompressTemplate(Stream& stream) {
  MemoryStream out;
  TqpxGZipCompressor gz;
  gz.IsQT3File = true;
  gz.Decompress(stream, out);
  return out.TakeData();
}

std::string DecryptTemplate(Stream& stream, const std::string& password) {
  MemoryStream out;
  TqpxCrypt crypt;
  crypt.Decrypt(stream, out, password);
  return out.TakeData();
}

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
