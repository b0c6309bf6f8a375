#pragma once
// The mail tests' servers: the aiosmtpd script (plain, STARTTLS, implicit TLS) and the hostile
// script, each a child process on a free loopback port, stopped when the object goes.
#include <string>
#include <vector>

namespace qpx::mailtest {

// A private folder removed with everything in it.
class TempDir {
public:
  TempDir();
  ~TempDir();
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

// A self-signed certificate for "localhost" (only that name), made once per test program.
struct TestCertificate {
  std::string cert, key;
};
const TestCertificate& Certificate();

class ScriptServer {
public:
  // Runs tests/mail/<script> with `args` and waits for its "PORT n" line.
  ScriptServer(const std::string& script, const std::vector<std::string>& args);
  ~ScriptServer();
  ScriptServer(const ScriptServer&) = delete;
  ScriptServer& operator=(const ScriptServer&) = delete;
  int Port() const { return port_; }

private:
  int pid_ = -1;
  int port_ = 0;
};

// The aiosmtpd server; messages and envelopes land in Dir().
class SmtpServer {
public:
  enum Mode { Plain, StartTls, ImplicitTls };
  explicit SmtpServer(Mode mode, const std::vector<std::string>& extra = {});
  int Port() const { return server_.Port(); }
  const std::string& Dir() const { return dir_.Path(); }
  std::string Commands() const;  // what commands.log holds
  // Paths of the stored message and envelope number n (1 = first).
  std::string Message(int n) const { return dir_ / (std::to_string(n) + ".eml"); }
  std::string Envelope(int n) const { return dir_ / (std::to_string(n) + ".json"); }
  int StoredCount() const;

private:
  TempDir dir_;
  ScriptServer server_;
};

class HostileServer {
public:
  HostileServer(const std::string& scenario, const std::string& step = {}, const std::string& code = "554");
  int Port() const { return server_.Port(); }
  const std::string& Dir() const { return dir_.Path(); }
  std::string Received() const;

private:
  TempDir dir_;
  ScriptServer server_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);
// A JSON string literal of UTF-8 text.
std::string JsonString(const std::string& text);
// Runs tests/mail/check_message.py on a stored message and its envelope against the expectation
// (a JSON object); returns the checker's complaints, empty when the message is as expected.
std::string CheckMessage(const std::string& eml, const std::string& envelope, const std::string& expectationJson);
// Open file descriptors of this process.
int OpenDescriptors();

}  // namespace qpx::mailtest
