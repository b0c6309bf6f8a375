#pragma once
// Helpers shared by the XML tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Stream.h"
#include "xml/XML.h"

namespace qpx::test {

// Loads `text` completely (no partial loading).
inline void LoadText(TqpxXMLDocument& doc, const std::string& text) {
  MemoryStream s(text);
  doc.LoadFromStream(s, false);
}

inline std::string SaveText(TqpxXMLDocument& doc) {
  MemoryStream s;
  doc.SaveToStream(s);
  return s.Data();
}

// A fresh folder under the build tree, removed at the end of the test.
class TempFolder {
public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qpxtestXXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return (std::filesystem::path(path_) / name).string(); }
  const std::string& Path() const { return path_; }

private:
  std::string path_;
};

// A short label for test names: letters, digits and a few harmless marks; anything else is '_'.
inline std::string Label(const std::string& s) {
  std::string out;
  for (unsigned char c : s.substr(0, 48)) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                std::string_view("<>/=!-&# .").find(static_cast<char>(c)) != std::string_view::npos;
    out += keep && c != 0 ? static_cast<char>(c) : '_';
  }
  return s.size() > 48 ? out + "..." : out;
}

inline void WriteFile(const std::string& name, const std::string& data) {
  FileStream f(name, FileStream::Mode::Create);
  f.Write(data);
}

}  // namespace qpx::test
