#pragma once
// A PostgreSQL server that stops answering: a small Python listener on a Unix socket that completes
// the start-up handshake as far as its mode says and then stays silent, for the deadline tests.
#include <string>

namespace qpx::testing {

class FakePgServer {
public:
  // "handshake": never answers the start-up message; "auth": authenticates and then ignores every
  // statement; "setup": also answers the first statement (the session set-up), then ignores the rest.
  explicit FakePgServer(const std::string& mode);
  ~FakePgServer();
  FakePgServer(const FakePgServer&) = delete;
  FakePgServer& operator=(const FakePgServer&) = delete;

  // A URI that reaches the server, with optional extra query parameters ("connect_timeout=1").
  std::string Uri(const std::string& extra = {}) const;

private:
  std::string dir_;
  int pid_ = -1;
};

}  // namespace qpx::testing
