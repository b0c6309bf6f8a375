#pragma once
// Helpers shared by the report tests: fixtures, temporary folders and qpx's arguments.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Stream.h"
#include "support/QpxRun.h"

namespace qpx::test {

inline std::string Fixture(const std::string& name) { return std::string(QPX_TEST_DATA) + "/report/" + name; }

// A folder removed again at the end of the test.
class TempDir {
public:
  TempDir() {
    char tmpl[] = "/tmp/qpx-report-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& Path() const { return path_; }

private:
  std::string path_;
};

// `fixed` followed by the blank-separated words of `words`: option lists written as one text.
inline std::vector<std::string> Cmd(std::vector<std::string> fixed, const std::string& words = {}) {
  std::size_t at = 0;
  while ((at = words.find_first_not_of(' ', at)) != std::string::npos) {
    std::size_t end = words.find(' ', at);
    fixed.push_back(words.substr(at, end - at));
    at = end;
  }
  return fixed;
}

// Options that add one variable to qpx's environment.
inline RunOptions WithEnv(const std::string& name, const std::string& value) {
  RunOptions o;
  o.env = {{name, value}};
  return o;
}

inline std::string Quote(const std::string& s) { return "'" + s + "'"; }

inline std::string Slurp(const std::string& file) { return ReadFileToString(file); }

inline void Write(const std::string& file, const std::string& text) {
  WriteFileAtomically(file, [&](Stream& s) { s.Write(text); });
}

}  // namespace qpx::test
