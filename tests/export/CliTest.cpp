// `qpx build FILE.qv3 -o OUT.csv`: formats, options, page ranges and every way the target can fail.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include "ExportFixture.h"
#include "support/QpxRun.h"

// Passed to posix_spawn, so the spawned qpx gets this process's environment.
extern char** environ;

namespace qpx {
namespace {

namespace fs = std::filesystem;

// Three pages of two rows: "p<page>r<row>" in two columns.
fs::path SmallReport(const fs::path& dir) {
  // Three pages, each with two rows: the id at x 0 and id+"b" at x 100. They are saved through the
  // prepared report's store as small.qv3.
  std::vector<test::PageTexts> pages;
  for (int p = 1; p <= 3; ++p) {
    test::PageTexts t;
    for (int r = 0; r < 2; ++r) {
      const std::string id = "p" + std::to_string(p) + "r" + std::to_string(r);
      t.push_back({id, 0, r * 20.0L, 100, 20});
      t.push_back({id + "b", 100, r * 20.0L, 100, 20});
    }
    pages.push_back(t);
  }
  test::PreparedReport r(pages);
  const fs::path file = dir / "small.qv3";
  r.store->SaveToFile(file.string());
  return file;
}

// Each test gets its own temporary folder, named after the test, holding the saved report.
class BuildCsv : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = test::TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    report_ = SmallReport(dir_);
  }
  void TearDown() override {
    // Owner permissions are added back first, so removal can enter the folder even if its mode was
    // narrowed.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  // Files in the folder besides the report.
  std::vector<std::string> Others() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path() != report_) names.push_back(e.path().filename().string());
    // Sorted, so the comparison does not depend on directory iteration order.
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path dir_, report_;
};

// With no options, the .csv extension picks CSV and all three pages are written. Standard output
// reports the page count.
TEST_F(BuildCsv, WritesEveryPage) {
  const fs::path out = dir_ / "out.csv";
  auto res = test::RunQpx({"build", report_.string(), "-o", out.string()});
  ASSERT_EQ(res.exitCode, 0) << res.Output();
  EXPECT_EQ(test::ReadAll(out),
            "p1r0,p1r0b\r\np1r1,p1r1b\r\np2r0,p2r0b\r\np2r1,p2r1b\r\np3r0,p3r0b\r\np3r1,p3r1b\r\n");
  EXPECT_NE(res.out.find("3 pages"), std::string::npos);
  // Not on a terminal: no progress lines.
  EXPECT_EQ(res.err, "");
}

TEST_F(BuildCsv, FormatAndOptions) {
  struct Case {
    std::vector<std::string> args;
    std::string file;
    std::string expected;
  };
  // --format overrides the .txt extension. "2-99" stops at the last page, and "1 3" is a
  // blank-separated list. A bound above the 32-bit range is still accepted, and "1" counts as
  // true.
  const std::vector<Case> cases{
      {{"--format", "csv", "--opt", "Separator=;", "--pages", "2"}, "out.txt", "p2r0;p2r0b\r\np2r1;p2r1b\r\n"},
      {{"--opt", "ForcedQuotes=true", "--pages", "3"}, "q.csv", "\"p3r0\",\"p3r0b\"\r\n\"p3r1\",\"p3r1b\"\r\n"},
      {{"--pages", "2-99"}, "r.csv", "p2r0,p2r0b\r\np2r1,p2r1b\r\np3r0,p3r0b\r\np3r1,p3r1b\r\n"},
      {{"--pages", "1 3", "--quiet"}, "s.csv", "p1r0,p1r0b\r\np1r1,p1r1b\r\np3r0,p3r0b\r\np3r1,p3r1b\r\n"},
      {{"--pages", "1-4000000000", "--opt", "WriteBOM=1"}, "t.csv",
       "\xEF\xBB\xBFp1r0,p1r0b\r\np1r1,p1r1b\r\np2r0,p2r0b\r\np2r1,p2r1b\r\np3r0,p3r0b\r\np3r1,p3r1b\r\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"build", report_.string(), "-o", (dir_ / c.file).string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto res = test::RunQpx(args);
    ASSERT_EQ(res.exitCode, 0) << c.file << ": " << res.Output();
    EXPECT_EQ(test::ReadAll(dir_ / c.file), c.expected) << c.file;
  }
}

// Usage errors exit with 2, and page ranges that select nothing exit with 1. In every case no file
// besides the report may appear.
TEST_F(BuildCsv, UsageErrorsNameWhatIsKnown) {
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string says;
  };
  const std::string out = (dir_ / "out.csv").string();
  const std::vector<Case> cases{
      {{"-o", (dir_ / "out.xyz").string()}, 2, "formats: csv"},
      {{"-o", out, "--format", "doc"}, 2, "unknown format \"doc\""},
      {{"-o", out, "--opt", "Nope=1"}, 2, "Separator"},
      {{"-o", out, "--opt", "UTF8=maybe"}, 2, "expected true or false"},
      {{"-o", out, "--opt", "Separator"}, 2, "NAME=VALUE"},
      {{"-o", out, "--pages", "1a"}, 2, "--pages"},
      {{"-o", out, "--pages", "1,,2"}, 2, "a number is missing"},
      {{"-o", out, "--pages", "99999999999"}, 2, "too large"},
      {{"-o", out, "--pages", "12"}, 1, "selects no page"},
      {{"-o", out, "--pages", "7-5"}, 1, "selects no page"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"build", report_.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto res = test::RunQpx(args);
    EXPECT_EQ(res.exitCode, c.exit) << res.Output();
    EXPECT_NE(res.err.find(c.says), std::string::npos) << res.err;
    EXPECT_EQ(Others(), std::vector<std::string>{}) << "a file was written for " << res.err;
  }
}

// The targets are a missing folder, a path under a plain file, and two targets under a file-size
// limit. Each must exit with 1 and name the target. The folder must still hold only old.csv and
// plain, with old.csv unchanged.
TEST_F(BuildCsv, UnwritableTargetsLoseNothing) {
  { std::ofstream(dir_ / "plain") << "x"; }
  { std::ofstream(dir_ / "old.csv") << "old content"; }
  struct Case {
    std::string target;
    bool diskFull;
  };
  const std::vector<Case> cases{
      {(dir_ / "missing" / "out.csv").string(), false},
      {(dir_ / "plain" / "out.csv").string(), false},
      {(dir_ / "old.csv").string(), true},
      {(dir_ / "new.csv").string(), true},
  };
  // A file-size limit stands in for a full disk; the write then fails instead of killing qpx.
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  // An ignored signal stays ignored across exec, so prlimit and qpx inherit this. Exceeding the
  // limit then makes the write fail instead of ending the process.
  sigaction(SIGXFSZ, &ignore, &old);
  for (const Case& c : cases) {
    test::RunResult res;
    if (c.diskFull) {
      // Big enough for nothing but a few bytes: the report is written in one piece at the end.
      res = test::RunProgram("/usr/bin/prlimit", {"--fsize=10", test::QpxPath(), "build", report_.string(), "-o", c.target});
    } else {
      res = test::RunQpx({"build", report_.string(), "-o", c.target});
    }
    EXPECT_EQ(res.exitCode, 1) << c.target << ": " << res.Output();
    EXPECT_NE(res.err.find(c.target), std::string::npos) << "the message names the file: " << res.err;
    EXPECT_EQ(Others(), (std::vector<std::string>{"old.csv", "plain"})) << c.target;
    EXPECT_EQ(test::ReadAll(dir_ / "old.csv"), "old content");
  }
  // Restores the previous SIGXFSZ handling for the rest of the test program.
  sigaction(SIGXFSZ, &old, nullptr);
}

// What qpx writes to a terminal (a pseudo-terminal stands in for one).
std::string RunOnTerminal(const std::vector<std::string>& args, int& exitCode) {
  // forkpty gives the child a pseudo-terminal as its standard input, output and error. The parent
  // reads the master side until read returns 0 or an error. exitCode is -1 if the child did not
  // exit normally.
  std::vector<std::string> words{test::QpxPath()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  // execv needs a null-terminated argv and a full path, since it does not search PATH.
  argv.push_back(nullptr);
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the child has closed the terminal
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(master);
  // The child is reaped only after its output has been drained.
  int status = 0;
  ::waitpid(pid, &status, 0);
  exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return text;
}

// "page N of 3" lines appear on a terminal, and --quiet removes them there too.
TEST_F(BuildCsv, ProgressLinesOnATerminalOnly) {
  int code = -1;
  const std::string shown = RunOnTerminal({"build", report_.string(), "-o", (dir_ / "a.csv").string()}, code);
  EXPECT_EQ(code, 0) << shown;
  for (int p = 1; p <= 3; ++p)
    EXPECT_NE(shown.find("page " + std::to_string(p) + " of 3"), std::string::npos) << shown;
  const std::string quiet =
      RunOnTerminal({"build", report_.string(), "-o", (dir_ / "b.csv").string(), "--quiet"}, code);
  EXPECT_EQ(code, 0) << quiet;
  EXPECT_EQ(quiet.find("page 1 of 3"), std::string::npos) << quiet;
}

TEST_F(BuildCsv, InterruptLeavesNoFile) {
  // Enough pages that the export is still running when the signal comes.
  std::vector<test::PageTexts> pages(400);
  // 400 pages of 40 rows keep the export running long enough to be interrupted.
  for (int p = 0; p < 400; ++p)
    for (int r = 0; r < 40; ++r) pages[p].push_back({"row " + std::to_string(r), (r % 3) * 100.0L, r * 20.0L, 100, 20});
  const fs::path big = dir_ / "big.qv3";
  {
    test::PreparedReport r(pages);
    r.store->SaveToFile(big.string());
  }
  const fs::path out = dir_ / "out.csv";
  { std::ofstream(out) << "old content"; }
  const std::string qpx = test::QpxPath();
  std::vector<std::string> words{qpx, "build", big.string(), "-o", out.string()};
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string errFile = (dir_ / "stderr.txt").string();
  // Standard error goes to a file so its message can be checked, and standard output is discarded.
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, qpx.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The export has begun once its temporary file exists beside the target.
  bool started = false;
  // Polls for up to 6000 × 10 ms = 60 s for a name starting with "out.csv." in the folder.
  for (int i = 0; i < 6000 && !started; ++i) {
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string().rfind("out.csv.", 0) == 0) started = true;
    if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGINT);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Checked only after kill and waitpid, so the child is reaped even when it never started.
  ASSERT_TRUE(started) << "the export never started";
  // qpx must exit normally with 1, print "interrupted", leave the old target intact and leave no
  // .tmp file behind.
  ASSERT_TRUE(WIFEXITED(status)) << "qpx was killed by the signal instead of ending the export";
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(test::ReadAll(errFile).find("interrupted"), std::string::npos) << test::ReadAll(errFile);
  EXPECT_EQ(test::ReadAll(out), "old content");
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

}  // namespace
}  // namespace qpx
