// `qpx script run`: output on stdout, errors as "line:column: message" with exit status 1.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/QpxRun.h"

namespace fs = std::filesystem;

namespace {

using qpx::test::RunResult;

// Prepends the subcommand words, so RunScript({f}) runs `qpx script run f`. args is taken by value
// so it can be changed in place.
RunResult RunScript(std::vector<std::string> args) {
  args.insert(args.begin(), {"script", "run"});
  return qpx::test::RunQpx(args);
}

// Builds a path under the shared test data folder. For example, Fixture("cli/missing.pas") names
// script_interp/cli/missing.pas there.
std::string Fixture(const std::string& name) { return (fs::path(QPX_TEST_DATA) / "script_interp" / name).string(); }

TEST(ScriptRunCommand, RunsMainBlockAndPrints) {
  RunResult r = RunScript({Fixture("algorithms/gcd.pas")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "6\n21\n1\n");
  // The language follows the extension, or --language.
  r = RunScript({Fixture("algorithms/gcd.vb")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "6\n21\n1\n");
  // A separate JScript fixture, so its output order differs from the algorithms version.
  r = RunScript({"--language", "JScript", Fixture("jscript/gcd.js")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "6\n1\n21\n");
}

TEST(ScriptRunCommand, ErrorsGiveLineColumnAndStatusOne) {
  RunResult r = RunScript({Fixture("cli/runtime_error.pas")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "before\n");
  // Output printed before the fault stays on stdout, and only the error goes to stderr.
  EXPECT_EQ(r.err, "4:3: Division by zero\n");
  r = RunScript({Fixture("cli/syntax_error.pas")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "3:3: ';' expected\n");
  r = RunScript({Fixture("cli/missing.pas")});
  EXPECT_EQ(r.exitCode, 1);
  // A missing file is still status 1, with an error that names the file.
  EXPECT_NE(r.err.find("missing.pas"), std::string::npos);
}

}  // namespace
