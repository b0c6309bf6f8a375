/*
 * Starts a program as a child with fork and execve, wiring three pipes to its standard input,
 * output and error. A single poll loop then feeds standard input and drains both outputs until
 * they close or the deadline passes. The child gets its own process group, so a timeout kill
 * reaches everything in that group. The parent then reaps the child and fills the result with the
 * exit code or signal and the wall time. QpxPath and TestData return paths fixed at build time.
 */
#include "support/QpxRun.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>

extern char** environ;

namespace qpx::test {

std::string QpxPath() { return QPX_QPX_EXE; }

std::string TestData(const std::string& relative) {
  std::string base = QPX_TEST_DATA;
  // An empty `relative` returns the base alone, with no trailing slash.
  return relative.empty() ? base : base + "/" + relative;
}

namespace {
void ClosePair(int fds[2]) {
  if (fds[0] >= 0) ::close(fds[0]);
  if (fds[1] >= 0) ::close(fds[1]);
}
}  // namespace

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
  RunResult result;
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  // O_CLOEXEC keeps unused pipe ends out of the executed program. The dup2 copies onto 0, 1 and 2
  // do not carry the flag.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    ClosePair(in), ClosePair(out), ClosePair(err);
    result.err = std::string("pipe: ") + std::strerror(errno);
    return result;
  }
  // Everything the child needs is built before fork: only async-signal-safe calls follow it.
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool replaced = false;
    // The match is on the prefix k + "=", so key "PATH" replaces "PATH=..." but not "PATHX=...".
    for (const auto& [k, v] : options.env) replaced = replaced || entry.rfind(k + "=", 0) == 0;
    if (!replaced) envText.push_back(std::move(entry));
  }
  for (const auto& [k, v] : options.env) envText.push_back(k + "=" + v);
  std::vector<char*> envp, argv;
  // These pointers refer into envText, prog and argText, which must not change until execve.
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string prog = program;
  std::vector<std::string> argText(args);
  argv.push_back(prog.data());
  for (auto& a : argText) argv.push_back(a.data());
  argv.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid < 0) {
    ClosePair(in), ClosePair(out), ClosePair(err);
    result.err = std::string("fork: ") + std::strerror(errno);
    return result;
  }
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    if (options.addressSpaceLimit) {
      // The soft and hard limits are both set to the same value, so the child cannot raise it.
      struct rlimit rl{options.addressSpaceLimit, options.addressSpaceLimit};
      ::setrlimit(RLIMIT_AS, &rl);
    }
    // A failed chdir exits with 127, the same code as a failed execve.
    if (!options.workingDir.empty() && ::chdir(options.workingDir.c_str()) != 0) ::_exit(127);
    ::setpgid(0, 0);
    ::execve(prog.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  std::size_t written = 0;
  int inFd = in[1];
  // With no input to send, the pipe closes at once and the child reads end of file. Otherwise
  // non-blocking writes keep the loop from stalling on a full pipe.
  if (options.stdinText.empty()) {
    ::close(inFd);
    inFd = -1;
  } else {
    ::fcntl(inFd, F_SETFL, O_NONBLOCK);
  }
  int outFd = out[0], errFd = err[0];
  const auto deadline = start + std::chrono::duration<double>(options.timeoutSeconds);
  char buf[65536];
  while (outFd >= 0 || errFd >= 0) {
    pollfd fds[3];
    int n = 0;
    if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
    if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
    if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The timeout kills the child's process group and the child itself. exitCode then stays -1.
    if (left.count() <= 0) {
      result.timedOut = true;
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      break;
    }
    // poll waits for the time left, but at most one second.
    int r = ::poll(fds, nfds_t(n), int(std::min<long long>(left.count(), 1000)));
    if (r < 0 && errno != EINTR) break;
    for (int i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == inFd) {
        ssize_t w = ::write(inFd, options.stdinText.data() + written, options.stdinText.size() - written);
        if (w > 0) written += std::size_t(w);
        // A write error other than EAGAIN gives up on the rest of the input by counting it all as
        // written. The pipe is then closed.
        if (w < 0 && errno != EAGAIN) written = options.stdinText.size();
        if (written >= options.stdinText.size()) {
          ::close(inFd);
          inFd = -1;
        }
        continue;
      }
      ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        (fds[i].fd == outFd ? result.out : result.err).append(buf, std::size_t(got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        if (fds[i].fd == outFd) {
          ::close(outFd);
          outFd = -1;
        } else {
          ::close(errFd);
          errFd = -1;
        }
      }
    }
  }
  if (inFd >= 0) ::close(inFd);
  if (outFd >= 0) ::close(outFd);
  if (errFd >= 0) ::close(errFd);
  int status = 0;
  // waitpid is retried on EINTR so the child is always reaped.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // An exit after the timeout kill does not count as an exit code. Only a signal is recorded in
  // that case.
  if (WIFEXITED(status) && !result.timedOut) {
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

RunResult RunQpx(const std::vector<std::string>& args, const RunOptions& options) {
  return RunProgram(QpxPath(), args, options);
}

}  // namespace qpx::test
