#pragma once
// Helpers shared by the report tests: fixtures, temporary folders and running the qpx program.
#include <cstdio>
#include <filesystem>
#include <string>

#include <sys/wait.h>

#include "platform/Stream.h"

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

struct RunResult {
  int exitCode = -1;
  std::string output;  // stdout and stderr
};

// Runs `qpx ARGS` through the shell (arguments are quoted by the caller).
inline RunResult RunQpx(const std::string& args, const std::string& env = {}) {
  RunResult r;
  std::string cmd = env + (env.empty() ? "" : " ") + "'" + std::string(QPX_QPX_EXE) + "' " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int status = pclose(p);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

inline std::string Quote(const std::string& s) { return "'" + s + "'"; }

inline std::string Slurp(const std::string& file) { return ReadFileToString(file); }

inline void Write(const std::string& file, const std::string& text) {
  WriteFileAtomically(file, [&](Stream& s) { s.Write(text); });
}

}  // namespace qpx::test
