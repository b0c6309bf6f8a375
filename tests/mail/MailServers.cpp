/*
 * Starts the Python mail servers the tests talk to and provides the file helpers around them. A
 * ScriptServer forks, runs a script under python3, reads the "PORT n" line the script prints
 * first, and kills and reaps the child when destroyed. SmtpServer and HostileServer each pair one
 * with a TempDir the script writes into, so stored messages and logs are read back as plain files.
 * Certificate makes one self-signed key pair on first use for the TLS modes. CheckMessage hands a
 * stored message to a Python checker together with a JSON expectation.
 */
#include "MailServers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/QpxRun.h"

namespace qpx::mailtest {

namespace {
const std::string kPython = "/usr/bin/python3";
// Scripts are found through the QPX_SOURCE_DIR macro, so they load from the source tree whatever
// the working directory is.
std::string ScriptPath(const std::string& name) { return std::string(QPX_SOURCE_DIR) + "/tests/mail/" + name; }
}  // namespace

TempDir::TempDir() {
  // mkdtemp replaces the six X characters and creates the folder with owner-only permissions. A
  // failure throws rather than leaving path_ empty.
  char tmpl[] = "/tmp/qpx-mail-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("cannot create a temporary folder");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when the folder is already gone or
  // cannot be removed.
  std::filesystem::remove_all(path_, ec);
}

const TestCertificate& Certificate() {
  // Both values are function-local statics. The folder lives until the program ends, and openssl
  // runs once, on the first call, so programs that never use TLS never run it.
  static TempDir dir;
  static TestCertificate cert = [] {
    TestCertificate c{dir / "cert.pem", dir / "key.pem"};
    // Makes a 2048-bit RSA key with no passphrase, valid two days, whose subject and
    // subjectAltName name only localhost. Clients must connect by that name for verification to
    // pass.
    auto r = qpx::test::RunProgram("/usr/bin/openssl",
                                   {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", c.key, "-out", c.cert,
                                    "-days", "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost"},
                                   {.timeoutSeconds = 60});
    if (r.exitCode != 0) throw std::runtime_error("openssl req failed: " + r.Output());
    return c;
  }();
  return cert;
}

ScriptServer::ScriptServer(const std::string& script, const std::vector<std::string>& args) {
  int out[2];
  // O_CLOEXEC keeps both pipe ends out of the exec'd script. The stdout copy made by dup2 has no
  // close-on-exec flag, so stdout is the only way the script reaches the pipe.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> argv = {kPython, ScriptPath(script)};
  argv.insert(argv.end(), args.begin(), args.end());
  // The pid is taken before fork so the child can tell whether its parent has already gone.
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // The server goes when the test program dies.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent exited between fork and prctl, the death signal would never fire. A changed
    // parent pid catches that case, and the child gives up.
    if (getppid() != parent) _exit(1);
    dup2(out[1], STDOUT_FILENO);
    std::vector<char*> a;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    // execv returns only on failure. _exit(127) then ends the child without running the parent's
    // copied atexit handlers or flushing its copied buffers.
    execv(a[0], a.data());
    _exit(127);
  }
  // The parent closes its write end, so a child that dies early gives end of file instead of
  // leaving the read waiting.
  close(out[1]);
  std::string line;
  // Waits up to 30 s for a complete first line, polling in 200 ms steps so the deadline is checked
  // even when nothing arrives. Any read of 0 or an error ends the wait at once.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char buf[256];
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, static_cast<std::size_t>(n));
  }
  close(out[0]);
  // Anything but a line starting "PORT " means the script did not start, and the child is killed
  // and reaped before the throw. For "PORT 8025\n", stoi reads 8025 from offset 5 and stops at the
  // newline.
  if (line.rfind("PORT ", 0) != 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    throw std::runtime_error(script + " did not start: " + line);
  }
  port_ = std::stoi(line.substr(5));
}

ScriptServer::~ScriptServer() {
  if (pid_ > 0) {
    // SIGKILL followed by waitpid leaves no child running or unreaped.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

namespace {
std::vector<std::string> SmtpArgs(SmtpServer::Mode mode, const std::string& dir, const std::vector<std::string>& extra) {
  // Plain maps to "plain", StartTls to "starttls", and any other mode to implicit "tls".
  std::vector<std::string> a = {"--dir", dir, "--mode", mode == SmtpServer::Plain ? "plain" : mode == SmtpServer::StartTls ? "starttls" : "tls"};
  if (mode != SmtpServer::Plain) {
    // Only the TLS modes pass the certificate, so a plain server never causes the openssl run.
    a.insert(a.end(), {"--cert", Certificate().cert, "--key", Certificate().key});
  }
  a.insert(a.end(), extra.begin(), extra.end());
  return a;
}
}  // namespace

// dir_ is declared before server_, so the folder exists when its path goes to the script. Members
// are destroyed in reverse order, so the server is killed before the folder is removed.
SmtpServer::SmtpServer(Mode mode, const std::vector<std::string>& extra)
    : dir_(), server_("smtp_server.py", SmtpArgs(mode, dir_.Path(), extra)) {}

std::string SmtpServer::Commands() const { return ReadFile(dir_ / "commands.log"); }

// Messages are numbered from 1, and counting stops at the first missing number: with 1.eml and
// 2.eml stored, the result is 2.
int SmtpServer::StoredCount() const {
  int n = 0;
  while (std::filesystem::exists(Message(n + 1))) ++n;
  return n;
}

HostileServer::HostileServer(const std::string& scenario, const std::string& step, const std::string& code)
    : dir_(), server_("hostile_server.py", {"--dir", dir_.Path(), "--scenario", scenario, "--step", step, "--code", code}) {}

std::string HostileServer::Received() const { return ReadFile(dir_ / "received.log"); }

// A file that cannot be opened reads as an empty string rather than failing.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The expectation is passed to the checker as a file in a private folder. Exit 0 gives an empty
// string; anything else gives the exit code followed by the checker's output.
std::string CheckMessage(const std::string& eml, const std::string& envelope, const std::string& expectationJson) {
  TempDir dir;
  const std::string expect = dir / "expect.json";
  WriteFile(expect, expectationJson);
  auto r = qpx::test::RunProgram(kPython, {ScriptPath("check_message.py"), eml, envelope, expect}, {.timeoutSeconds = 60});
  if (r.exitCode == 0) return {};
  return "check_message.py: exit " + std::to_string(r.exitCode) + "\n" + r.Output();
}

int OpenDescriptors() {
  int n = 0;
  // The iteration itself holds /proc/self/fd open, so its own descriptor is in the count. Only
  // counts taken the same way compare.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

}  // namespace qpx::mailtest
