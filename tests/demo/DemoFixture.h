#pragma once
// Shared helpers of the demo tests: a private folder, the data folder, and outside tools' output.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/QpxRun.h"

namespace qpx::test {

inline std::filesystem::path DemoTempDir(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() / ("qpx-demo-" + std::to_string(::getpid()) + "-" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Where the build put demo.db and the sample templates.
inline std::filesystem::path DemoDataDir() {
  const char* dir = std::getenv("QPX_DATA_DIR");
  return dir ? std::filesystem::path(dir) : std::filesystem::path(QPX_BINARY_DIR) / "share";
}

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace qpx::test
