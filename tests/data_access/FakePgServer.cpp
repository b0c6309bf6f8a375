#include "FakePgServer.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

// Declared here so posix_spawn can hand the test process's own environment to python3.
extern char** environ;

namespace qpx::testing {

namespace {

// The socket is bound under a temporary name and renamed once it listens, so its final name
// appears only when it accepts connections; TLS and GSS requests get "N" and the loop reads the
// next start-up packet; sockets stay in kept so they are never closed.
const char* kScript = R"PY(
import os, socket, struct, sys
folder, mode = sys.argv[1], sys.argv[2]
final = os.path.join(folder, ".s.PGSQL.5432")
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(final + ".new")
s.listen(16)
os.rename(final + ".new", final)  # connectable from the moment it has its name

def exact(c, n):
    b = b""
    while len(b) < n:
        d = c.recv(n - len(b))
        if not d:
            raise EOFError
        b += d
    return b

def msg(t, payload):
    return t + struct.pack("!i", len(payload) + 4) + payload

kept = []
while True:
    c, _ = s.accept()
    kept.append(c)
    try:
        while True:
            n = struct.unpack("!i", exact(c, 4))[0]
            code = struct.unpack("!i", exact(c, n - 4)[:4])[0]
            if code in (80877103, 80877104):  # TLS or GSS request: refused
                c.sendall(b"N")
                continue
            break
        if code == 80877102 or mode == "handshake":  # a cancel request, or silence
            continue
        c.sendall(msg(b"R", struct.pack("!i", 0)) + msg(b"S", b"server_version\x0015.0\x00") +
                  msg(b"S", b"client_encoding\x00UTF8\x00") + msg(b"K", struct.pack("!ii", 1, 2)) + msg(b"Z", b"I"))
        if mode == "setup":
            exact(c, 1)
            n = struct.unpack("!i", exact(c, 4))[0]
            exact(c, n - 4)
            c.sendall(msg(b"C", b"SET\x00") + msg(b"Z", b"I"))
    except EOFError:
        pass
)PY";

}  // namespace

FakePgServer::FakePgServer(const std::string& mode) {
  namespace fs = std::filesystem;
  // mkdtemp replaces the XXXXXX in this writable buffer with a unique suffix and creates the
  // directory.
  char tmpl[] = "/tmp/qpx-fakepg-XXXXXX";
  if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  dir_ = tmpl;
  std::string script = dir_ + "/server.py";
  std::ofstream(script) << kScript;
  std::string python = "/usr/bin/python3";
  char* argv[] = {python.data(), script.data(), dir_.data(), const_cast<char*>(mode.c_str()), nullptr};
  if (posix_spawn(&pid_, python.c_str(), nullptr, nullptr, argv, environ) != 0) throw std::runtime_error("cannot start python3");
  // Polls up to 200 times at 25 ms, about 5 seconds in all; because of the rename in the script,
  // the file existing means the server already accepts connections.
  for (int i = 0; i < 200 && !fs::exists(dir_ + "/.s.PGSQL.5432"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  if (!fs::exists(dir_ + "/.s.PGSQL.5432")) throw std::runtime_error("the fake server did not start");
}

// SIGKILL ends the child at once, and waitpid reaps it so no zombie is left behind.
FakePgServer::~FakePgServer() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  // The error_code overload keeps remove_all from throwing inside the destructor.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string FakePgServer::Uri(const std::string& extra) const {
  // A host given as a directory makes libpq connect through the Unix socket in it, using the
  // default port name .s.PGSQL.5432; with extra "connect_timeout=1" the result ends in "?host="
  // plus the directory plus "&connect_timeout=1".
  return "postgresql://fake@/fake?host=" + dir_ + (extra.empty() ? "" : "&" + extra);
}

}  // namespace qpx::testing
