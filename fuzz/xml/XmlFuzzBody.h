#pragma once
// What the XML fuzz targets do with one input; the tests replay the kept inputs through the same code.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Stream.h"
#include "xml/XML.h"

namespace qpx::fuzz {

// Reads the bytes as a document (fully, then partially), writes it in both layouts and reads the
// output again. Only TqpxInvalidXMLException is expected; anything else reaches the fuzzer.
inline void XmlReaderOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  for (bool partial : {false, true}) {
    TqpxXMLDocument doc;
    MemoryStream in(text);
    try {
      doc.LoadFromStream(in, partial);
    } catch (const TqpxInvalidXMLException&) {
    }
    if (partial && doc.Root().Count() > 0) {
      TqpxXMLItem& first = doc.Root()[0];
      try {
        doc.LoadItem(first);
      } catch (const TqpxInvalidXMLException&) {
      }
    }
    for (bool indent : {false, true}) {
      doc.AutoIndent = indent;
      MemoryStream out;
      try {
        doc.SaveToStream(out);
      } catch (const TqpxInvalidXMLException&) {
        continue;  // an unloaded subtree that was damaged in the source
      }
      // Reading the output again must not crash either (odd attribute text can change its meaning).
      TqpxXMLDocument back;
      MemoryStream again(out.Data());
      try {
        back.LoadFromStream(again, false);
      } catch (const TqpxInvalidXMLException&) {
      }
    }
  }
}

// Attribute values: unescaping never fails, and escaping round-trips.
inline void XmlEscapeOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string plain = UnescapeXMLValue(text);
  // "&quot;" and NUL in long texts are the two documented lossy cases.
  if (text.find("&quot;") == std::string::npos && text.find('\0') == std::string::npos &&
      UnescapeXMLValue(EscapeXMLValue(text)) != text)
    __builtin_trap();
  (void)plain;
}

}  // namespace qpx::fuzz
