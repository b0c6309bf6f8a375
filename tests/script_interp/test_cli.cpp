// `qpx script run`: output on stdout, errors as "line:column: message" with exit status 1.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

struct CliResult {
  int status = -1;
  std::string out, err;
};

CliResult RunQpx(const std::string& args) {
  fs::path errFile = fs::temp_directory_path() / ("qpx-cli-err-" + std::to_string(::getpid()));
  std::string cmd = std::string("'") + QPX_QPX_EXE + "' script run " + args + " 2>'" + errFile.string() + "'";
  CliResult r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  std::ifstream in(errFile);
  std::ostringstream s;
  s << in.rdbuf();
  r.err = s.str();
  fs::remove(errFile);
  return r;
}

std::string Fixture(const std::string& name) {
  return "'" + (fs::path(QPX_TEST_DATA) / "script_interp" / name).string() + "'";
}

TEST(ScriptRunCommand, RunsMainBlockAndPrints) {
  CliResult r = RunQpx(Fixture("algorithms/gcd.pas"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "6\n21\n1\n");
  // The language follows the extension, or --language.
  r = RunQpx(Fixture("algorithms/gcd.vb"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "6\n21\n1\n");
  r = RunQpx("--language JScript " + Fixture("jscript/gcd.js"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "6\n1\n21\n");
}

TEST(ScriptRunCommand, ErrorsGiveLineColumnAndStatusOne) {
  CliResult r = RunQpx(Fixture("cli/runtime_error.pas"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "before\n");
  EXPECT_EQ(r.err, "4:3: Division by zero\n");
  r = RunQpx(Fixture("cli/syntax_error.pas"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "3:3: ';' expected\n");
  r = RunQpx(Fixture("cli/missing.pas"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("missing.pas"), std::string::npos);
}

}  // namespace
