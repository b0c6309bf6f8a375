/*
 * Starts xdg-open as a child process with posix_spawnp, passing the absolute path as a single
 * argument so that no shell parses it. The child is always reaped, either here or on a detached
 * thread.
 */
#include "delivery/ShellOpen.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <thread>
#include <vector>

extern char** environ;

namespace qpx {

pid_t OpenWithSystem(const std::string& fileName, bool wait) {
  // An embedded NUL would cut the argument short once it is passed as a C string.
  if (fileName.empty() || fileName.find('\0') != std::string::npos) return -1;
  // An absolute path: a name starting with "-" is never taken for an option.
  std::error_code ec;
  std::string path = std::filesystem::absolute(fileName, ec).string();
  if (ec) return -1;
  std::string program = "xdg-open";
  std::vector<char*> argv{program.data(), path.data(), nullptr};
  pid_t pid = -1;
  if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  if (wait) {
    int status = 0;
    // waitpid is retried only while a signal interrupts it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? pid : -1;
  }
  // Without waiting, a detached thread reaps the child so that it does not linger as a zombie.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return pid;
}

}  // namespace qpx
