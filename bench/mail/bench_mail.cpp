// Mail: Base64 of attachments (goal: at least 500 MB/s), and one message with a 20 MB attachment
// sent to a local aiosmtpd server, beside Python's smtplib sending the same bytes to the same
// server in the same run (goal: within 2x its time).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "delivery/mail/MimeEncoding.h"
#include "delivery/mail/SMTPClient.h"

namespace fs = std::filesystem;

namespace {

// Twenty MiB, the size of the attachment that is encoded and mailed; both SMTP benchmarks use it
// for their bytes-per-second figure.
constexpr std::size_t kAttachment = 20 * 1024 * 1024;

const fs::path& Work() {
  // Made once, on first use, so the server, the attachment file and the message file of every
  // benchmark share one directory, which main removes at the end.
  static const fs::path dir = [] {
    char tmpl[] = "/tmp/qpx-bench-mail-XXXXXX";
    return fs::path(mkdtemp(tmpl));
  }();
  return dir;
}

// Benchmark name to the seconds of its most recent iteration; main compares "python" with "ours".
std::map<std::string, double>& Seconds() {
  static std::map<std::string, double> s;
  return s;
}

// Fills the buffer from a xorshift generator with a fixed seed, so every call returns the same
// bytes: the static copy in the Base64 benchmark and the file on disk hold equal data.
std::string Payload() {
  std::string data(kAttachment, '\0');
  std::uint32_t x = 2463534242u;
  for (auto& c : data) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return data;
}

// The aiosmtpd server of the tests, on a free loopback port.
struct Server {
  pid_t pid = -1;
  int port = 0;
  Server() {
    int out[2];
    // If the pipe cannot be made, pid stays -1 and port stays 0, which the SMTP benchmarks report
    // as a server that did not start.
    if (pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<std::string> words{"/usr/bin/python3", std::string(QPX_SOURCE_DIR) + "/tests/mail/smtp_server.py",
                                   "--dir", (Work() / "server").string()};
    pid = fork();
    if (pid == 0) {
      // The server gets SIGKILL if this process dies first, so no server is left behind.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      // dup2 does not carry O_CLOEXEC over, so the pipe stays the child's stdout across execv
      // while both original ends are closed by the exec.
      dup2(out[1], STDOUT_FILENO);
      std::vector<char*> argv;
      for (auto& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      // Reached only when execv fails; _exit skips the parent's atexit handlers and static
      // destructors copied into the child.
      _exit(127);
    }
    // Without this, the parent would hold a write end itself and the read below would never see
    // end of file if the server exits.
    close(out[1]);
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    // Reads until a newline arrives, 30 seconds pass with no data, or the pipe closes.
    while (line.find('\n') == std::string::npos && poll(&p, 1, 30000) > 0) {
      char buf[128];
      const ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<std::size_t>(n));
    }
    close(out[0]);
    // The server's first line must be "PORT <n>"; rfind at position 0 is a prefix test, and stoi
    // stops at the newline. Any other line leaves port at 0.
    if (line.rfind("PORT ", 0) == 0) port = std::stoi(line.substr(5));
  }
  ~Server() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

Server& TheServer() {
  // A function-local static, started by main before the benchmarks run so startup is never timed,
  // and killed by the destructor at exit.
  static Server s;
  return s;
}

std::string LastStored() {
  fs::path newest;
  // Takes the most recently written .eml file; with none, newest stays empty, the stream does not
  // open and the result is an empty string.
  for (const auto& e : fs::directory_iterator(Work() / "server"))
    if (e.path().extension() == ".eml" && (newest.empty() || e.last_write_time() > fs::last_write_time(newest)))
      newest = e.path();
  std::ifstream in(newest, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void BM_Base64Attachment(benchmark::State& state) {
  // Built once and outside the timing; 20 MiB of xorshift bytes.
  static const std::string data = Payload();
  std::string out;
  for (auto _ : state) {
    // Cleared each iteration so every pass encodes into an empty string, and the text left after
    // the loop is one full encoding to check.
    out.clear();
    qpx::mail::AppendBase64Lines(out, data);
    benchmark::DoNotOptimize(out.data());
  }
  // The same characters as the plain encoder, in lines of 76.
  if (out != qpx::mail::Base64(data, 76)) state.SkipWithError("Base64 lines differ");
  // Counts input bytes, so bytes_per_second is the figure the 500 MB/s goal in main refers to.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_Base64Attachment)->Unit(benchmark::kMillisecond);

// This benchmark must run before BM_PythonSmtplib20MB, which it is registered ahead of; the Python
// one skips itself while this is empty.
std::string g_sent;        // the message as ours sent it, which Python then sends
std::string g_storedOurs;  // what the server stored from ours

void BM_SmtpSend20MB(benchmark::State& state) {
  Server& server = TheServer();
  if (server.port == 0) {
    state.SkipWithError("the SMTP server did not start");
    return;
  }
  const fs::path file = Work() / "attachment.bin";
  if (!fs::exists(file)) {
    std::ofstream(file, std::ios::binary) << Payload();
  }
  // A new client per iteration; with manual time only the span around Open counts, so the setup of
  // its fields is left out.
  for (auto _ : state) {
    qpx::TqpxSMTPClient c;
    c.Host = "127.0.0.1";
    c.Port = server.port;
    c.StartCommand = "EHLO";
    c.MailFrom = "bench@example.org";
    c.MailTo = "to@example.org";
    c.MailSubject = "20 MB";
    c.MailText = "attached";
    c.MailFiles = {file.string()};
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = c.Open();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!ok) state.SkipWithError(c.Errors().empty() ? "send failed" : c.Errors()[0].c_str());
    state.SetIterationTime(s);
    Seconds()["ours"] = s;
    // Kept from the final iteration, as is the timing under "ours".
    g_sent = c.SentMessage();
  }
  // The server's newest file after the loop, that is, what it stored from the final send of ours.
  g_storedOurs = LastStored();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kAttachment));
}
BENCHMARK(BM_SmtpSend20MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// argv[1] is the port and argv[2] the message file; it times connect, EHLO, send and QUIT, leaving
// out the file read, and prints the seconds as its one line of output.
const char* kPython = R"(
import smtplib, sys, time
data = open(sys.argv[2], "rb").read()
t0 = time.perf_counter()
s = smtplib.SMTP("127.0.0.1", int(sys.argv[1]))
s.ehlo()
s.sendmail("bench@example.org", ["to@example.org"], data, mail_options=[])
s.quit()
print(time.perf_counter() - t0)
)";

void BM_PythonSmtplib20MB(benchmark::State& state) {
  Server& server = TheServer();
  if (server.port == 0 || g_sent.empty()) {
    state.SkipWithError("ours did not run first");
    return;
  }
  const fs::path message = Work() / "message.eml";
  // Python sends the exact bytes ours produced, so the two stored messages can be compared in
  // main.
  std::ofstream(message, std::ios::binary) << g_sent;
  for (auto _ : state) {
    const std::string cmd = "/usr/bin/python3 -c '" + std::string(kPython) + "' " + std::to_string(server.port) + " " +
                            message.string();
    FILE* p = popen(cmd.c_str(), "r");
    char buf[64] = {};
    // Only the first line is read; the iteration counts as failed if it is missing or python3
    // exits with a non-zero status.
    const bool got = p && std::fgets(buf, sizeof buf, p);
    const int rc = p ? pclose(p) : -1;
    if (!got || rc != 0) {
      state.SkipWithError("python3 smtplib failed");
      break;
    }
    const double s = std::atof(buf);
    state.SetIterationTime(s);
    Seconds()["python"] = s;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kAttachment));
}
BENCHMARK(BM_PythonSmtplib20MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TheServer();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const auto& s = Seconds();
  std::printf("Base64 goal: at least 500 MB/s (bytes_per_second of BM_Base64Attachment)\n");
  int status = 0;
  if (s.count("ours") && s.count("python")) {
    // Python sent our bytes; the server must have stored the very message ours delivered.
    const bool same = !g_storedOurs.empty() && LastStored() == g_storedOurs;
    std::printf("stored messages equal: %s\n", same ? "yes" : "NO");
    // Python's time over ours: 2.0 means ours took half as long, and a value of 0.5 would mean
    // twice as long, the edge of the goal.
    if (same) std::printf("20 MB mail vs Python smtplib: %.2fx its speed\n", s.at("python") / s.at("ours"));
    if (!same) status = 1;
  }
  fs::remove_all(Work());
  return status;
}
