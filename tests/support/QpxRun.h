#pragma once
// Runs the qpx program (or any program) as a child process without a shell, with an optional
// time limit, address-space limit, environment additions and standard input.
#include <string>
#include <utility>
#include <vector>

namespace qpx::test {

struct RunOptions {
  std::vector<std::pair<std::string, std::string>> env;  // added to (or replacing in) the environment
  std::string stdinText;                                // fed to standard input, then closed
  double timeoutSeconds = 120;                          // the child is killed after this long
  unsigned long long addressSpaceLimit = 0;             // RLIMIT_AS in bytes, 0: none
  std::string workingDir;                               // empty: the test's own
};

struct RunResult {
  int exitCode = -1;      // the exit status; -1 when killed by a signal or on timeout
  int signal = 0;         // the signal that ended the child, if any
  bool timedOut = false;
  double seconds = 0;     // wall time the child ran
  std::string out, err;   // standard output and standard error
  std::string Output() const { return out + err; }
};

// The qpx program under test.
std::string QpxPath();

// Runs `program` with `args` (no shell: each argument is passed as it stands).
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options = {});

// Runs qpx with `args`.
RunResult RunQpx(const std::vector<std::string>& args, const RunOptions& options = {});

// The tests' fixture folder (tests/data), joined with `relative`.
std::string TestData(const std::string& relative = {});

}  // namespace qpx::test
