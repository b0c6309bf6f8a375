#pragma once
// The qpx subcommands: each lives in a file of its own and is listed once in main.cpp.
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace qpx::cli {

// Exit statuses shared by every subcommand.
enum ExitStatus { kOk = 0, kFailed = 1, kUsage = 2 };

// Thrown by subcommands for bad usage; main prints the text with the usage line and exits 2.
struct UsageError {
  std::string text;
};

// The words after the subcommand name, with simple option handling.
class Args {
public:
  explicit Args(std::vector<std::string> words) : words_(std::move(words)) {}

  // Removes `--name` (a flag; `-n` for a one-letter name) and reports whether it was there.
  bool Flag(const std::string& name);
  // Removes `--name VALUE` or `--name=VALUE` and returns the value; repeated options give the last.
  std::optional<std::string> Option(const std::string& name);
  // Every value of a repeatable option, in order.
  std::vector<std::string> Options(const std::string& name);
  // What is left once all options were taken; an unknown `--option` left over is a usage error.
  std::vector<std::string> Positional();

private:
  std::vector<std::string> words_;
};

// The one file a command takes (`path` receives its name), read whole. Usage errors for none or more
// than one; an Exception naming the file when it cannot be read.
std::string ReadSingleFileArgument(Args& args, std::string& path);

// True under `qpx --sandbox`: scripts get the restricted file and process access.
bool Sandboxed();

struct Command {
  const char* name;      // e.g. "xml format"
  const char* usage;     // the arguments after the name
  const char* summary;   // one line for --help
  int (*run)(Args& args, std::ostream& out, std::ostream& err);
};

}  // namespace qpx::cli
