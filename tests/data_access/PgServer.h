#pragma once
// A private PostgreSQL server for the tests: a fresh cluster in a temporary folder, reachable only
// through a Unix socket in that folder, loaded with the demo databases, stopped when the test
// program ends (a watchdog process stops it too if the program dies).
#include <string>

namespace qpx::testing {

class PgServer {
public:
  // Starts the server on first use; throws std::runtime_error with the server's log when it cannot.
  static PgServer& Instance();
  ~PgServer();

  // A libpq connection string for a database of the server ("demo", "northwind", "scratch").
  std::string ConnectionString(const std::string& database) const;
  const std::string& SocketDir() const { return dir_; }

private:
  PgServer();
  void Stop();

  std::string dir_;
  int watchdog_ = -1;
  bool running_ = false;
};

}  // namespace qpx::testing
