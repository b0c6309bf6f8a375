/*
 * Starts a throwaway PostgreSQL cluster for the tests: initdb into a fresh temporary folder, a
 * watchdog child waiting for the test program to die, pg_ctl start with the socket in that folder
 * and no TCP listener, then three databases, two of them filled by the demo writers. Instance
 * builds it once, on first call, and keeps it for the program's life. A failure once the watchdog
 * runs calls Stop, which stops the server if it started, kills the watchdog and removes the
 * folder.
 */
#include "PgServer.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "DemoDb.h"
#include "platform/data/Database.h"

namespace qpx::testing {

namespace {

const char* kBin = "/usr/lib/postgresql/15/bin/";

// Runs a program (as the postgres user when we are root, since the server refuses root) and waits.
int Run(const std::vector<std::string>& argv) {
  std::vector<std::string> full;
  if (geteuid() == 0) full = {"/usr/sbin/runuser", "-u", "postgres", "--"};
  full.insert(full.end(), argv.begin(), argv.end());
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, STDOUT_FILENO);
    std::vector<char*> args;
    for (std::string& s : full) args.push_back(s.data());
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  // Retries waitpid whenever it fails, for example when a signal interrupts it.
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

PgServer& PgServer::Instance() {
  // A function-local static: built on the first call, and if the constructor throws, the next call
  // tries again; normal program exit runs the destructor and so Stop.
  static std::unique_ptr<PgServer> server(new PgServer());
  return *server;
}

PgServer::PgServer() {
  char tmpl[] = "/tmp/qpx-pg-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("cannot create a temporary folder for PostgreSQL");
  dir_ = tmpl;
  // As root every command runs as postgres through Run, so that user must own the folder.
  if (geteuid() == 0) {
    passwd* pw = getpwnam("postgres");
    if (!pw || chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0)
      throw std::runtime_error("PostgreSQL tests need the 'postgres' user to own " + dir_);
  }
  std::string data = dir_ + "/data", log = dir_ + "/server.log";
  // Trust authentication lets the password-less connection strings work; --no-sync skips flushing
  // to disk.
  if (Run({std::string(kBin) + "initdb", "-D", data, "-A", "trust", "-U", "postgres", "--no-sync", "-E", "UTF8",
           "--locale=C"}) != 0) {
    std::filesystem::remove_all(dir_);
    throw std::runtime_error("initdb failed: is the postgresql package installed?");
  }
  // Stops the server if this program dies without running its destructors.
  pid_t parent = getpid();
  pid_t dog = fork();
  if (dog == 0) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    // SIGTERM is blocked first so the death signal stays pending for sigwait instead of killing
    // the watchdog outright.
    sigprocmask(SIG_BLOCK, &set, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent is already gone, getppid differs and the watchdog stops the server at once
    // rather than waiting for a signal that never comes.
    if (getppid() == parent) {
      int sig;
      sigwait(&set, &sig);
    }
    Run({std::string(kBin) + "pg_ctl", "-D", data, "-m", "immediate", "-w", "stop"});
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    _exit(0);
  }
  watchdog_ = dog;
  // -k puts the socket in the temporary folder, listen_addresses='' turns TCP off and -F turns
  // fsync off; -w -t 30 waits up to 30 seconds.
  if (Run({std::string(kBin) + "pg_ctl", "-D", data, "-l", log, "-w", "-t", "30", "-o",
           "-k " + dir_ + " -c listen_addresses='' -F", "start"}) != 0) {
    std::string text = ReadFile(log);
    Stop();
    throw std::runtime_error("the PostgreSQL test server did not start:\n" + text);
  }
  // Set before the databases are created so Stop in the catch also stops the server.
  running_ = true;
  try {
    auto admin = OpenDatabase(ConnectionString("postgres"), OpenMode::ReadWrite);
    for (const char* name : {"demo", "northwind", "scratch"}) admin->Execute(std::string("CREATE DATABASE ") + name);
    auto demo = OpenDatabase(ConnectionString("demo"), OpenMode::ReadWrite);
    demodb::WriteDemo(*demo);
    auto nw = OpenDatabase(ConnectionString("northwind"), OpenMode::ReadWrite);
    demodb::WriteNorthwind(*nw);
  } catch (...) {
    Stop();
    throw;
  }
}

PgServer::~PgServer() { Stop(); }

void PgServer::Stop() {
  if (running_) Run({std::string(kBin) + "pg_ctl", "-D", dir_ + "/data", "-m", "immediate", "-w", "stop"});
  running_ = false;
  if (watchdog_ > 0) {
    // SIGKILL cannot be blocked, so the watchdog dies without its own stop step; the server was
    // already stopped above, and waitpid reaps the child.
    kill(watchdog_, SIGKILL);
    waitpid(watchdog_, nullptr, 0);
    watchdog_ = -1;
  }
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  dir_.clear();
}

std::string PgServer::ConnectionString(const std::string& database) const {
  // A folder path as host makes libpq connect through the Unix socket in that folder.
  return "host=" + dir_ + " user=postgres dbname=" + database;
}

}  // namespace qpx::testing
