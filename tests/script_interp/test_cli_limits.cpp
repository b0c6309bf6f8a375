// qpx and templates' scripts: time limits, Ctrl-C, restricted mode, checks that run no script, and
// long expressions on the command line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/Files.h"
#include "support/QpxRun.h"

// The process environment, handed to posix_spawn so the child inherits the test's environment.
extern char** environ;

namespace qpx::test {
namespace {

namespace fs = std::filesystem;

// Creates missing parent folders first, so fixtures can be written into subfolders such as tpl/.
void Write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Returns whatever the file holds at the moment. The Ctrl-C test polls it while the child is still
// writing.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A template whose script's main block runs `lines` (joined with line breaks).
std::string TemplateWithScript(const std::string& lines) {
  // Each character is examined once from the input, so the & in a reference it adds is never
  // escaped again. For example, it's becomes it&#39;s, and a line break becomes CR LF references.
  std::string escaped;
  for (char c : lines) {
    if (c == '\n') escaped += "&#13;&#10;";
    else if (c == '\'') escaped += "&#39;";
    else if (c == '"') escaped += "&#34;";
    else if (c == '<') escaped += "&#60;";
    else if (c == '&') escaped += "&#38;";
    else escaped += c;
  }
  // A minimal template: a PascalScript script stored in the ScriptText.Text attribute of an empty
  // TqpxReport.
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TqpxReport ScriptLanguage=\"PascalScript\" ScriptText.Text=\"" +
         escaped + "\">\n</TqpxReport>\n";
}

TEST(ScriptRunLimits, TimeoutEndsAnEndlessLoopWithExitOne) {
  TempFolder tmp;
  Write(tmp.Path() / "loop.pas", "begin\n  while True do;\nend.");
  RunOptions o;
  // The harness limit of 60 seconds is far above --timeout 2, so timedOut stays false only if qpx
  // stopped the loop itself.
  o.timeoutSeconds = 60;
  RunResult r = RunQpx({"script", "run", (tmp.Path() / "loop.pas").string(), "--timeout", "2"}, o);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 1) << r.Output();
  // The position is that of the loop statement that was running when time ran out.
  EXPECT_EQ(r.err, "2:3: Script stopped: time limit reached\n");
  // Nothing but a positive number is a time limit.
  for (const char* bad : {"0", "-1", "abc", ""}) {
    RunResult u = RunQpx({"script", "run", (tmp.Path() / "loop.pas").string(), "--timeout", bad});
    // Values that are not positive numbers are usage errors with status 2, apart from the status 1
    // of script errors.
    EXPECT_EQ(u.exitCode, 2) << bad << ": " << u.Output();
  }
}

TEST(ScriptRunLimits, CtrlCStopsTheScriptWithAnError) {
  TempFolder tmp;
  Write(tmp.Path() / "loop.js", "var n = 0;\nShowMessage(\"running\");\nwhile (true) { n++; }\n");
  const fs::path out = tmp.Path() / "out.txt", err = tmp.Path() / "err.txt";
  // Spawns qpx directly so the test holds its pid for SIGINT. stdout and stderr go to files the
  // test can poll.
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string exe = QpxPath(), script = (tmp.Path() / "loop.js").string();
  std::vector<char*> argv{exe.data(), const_cast<char*>("script"), const_cast<char*>("run"), script.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  // Wait until the loop runs, then interrupt it.
  for (int i = 0; i < 3000 && Slurp(out).find("running") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Gives the script a moment to pass ShowMessage and enter the loop before the signal is sent.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kill(pid, SIGINT);
  int status = 0;
  // Polls without blocking, up to 3000 times at 10 ms each, which is about 30 seconds.
  for (int i = 0; i < 3000 && waitpid(pid, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // If the child neither exited nor died, kill it so no process is left behind, then fail.
  if (!WIFEXITED(status) && !WIFSIGNALED(status)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "qpx did not stop on SIGINT";
  }
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string text = Slurp(err);
  // Either position is accepted: 3:1 is the while statement, and 3:16 is the n++ in its body,
  // depending on where the interrupt lands.
  EXPECT_TRUE(text == "3:1: Script stopped: interrupted\n" || text == "3:16: Script stopped: interrupted\n") << text;
}

// One unit is named by absolute path and one by ../. Without --sandbox both load and print lib,
// and with it both are refused before anything prints.
TEST(ScriptRunLimits, SandboxRefusesUnitsOutsideTheScriptsFolder) {
  TempFolder tmp;
  Write(tmp.Path() / "lib.pas", "procedure Lib;\nbegin\n  WriteLn('lib');\nend;\nbegin\nend.");
  Write(tmp.Path() / "tpl/main.pas", "uses '" + (tmp.Path() / "lib.pas").string() + "';\nbegin\n  Lib;\nend.");
  Write(tmp.Path() / "tpl/rel.pas", "uses '../lib.pas';\nbegin\n  Lib;\nend.");
  for (const char* name : {"main.pas", "rel.pas"}) {
    const std::string script = (tmp.Path() / "tpl" / name).string();
    RunResult free = RunQpx({"script", "run", script});
    EXPECT_EQ(free.exitCode, 0) << free.Output();
    EXPECT_EQ(free.out, "lib\n");
    RunResult boxed = RunQpx({"--sandbox", "script", "run", script});
    EXPECT_EQ(boxed.exitCode, 1) << boxed.Output();
    EXPECT_NE(boxed.err.find("denied"), std::string::npos) << boxed.err;
    EXPECT_EQ(boxed.out, "");
  }
}

TEST(TemplateScripts, SandboxKeepsSaveToFileInTheTemplatesFolder) {
  TempFolder tmp;
  const fs::path tpl = tmp.Path() / "tpl" / "t.qt3";
  const fs::path victim = tmp.Path() / "x.qt3";
  // The process id keeps the name apart from other test runs.
  const fs::path outside = fs::temp_directory_path() / ("qpx-sandbox-" + std::to_string(getpid()) + ".qt3");
  // Three ways out of tpl: a relative parent path, an absolute path to a sibling file, and the
  // system temp folder.
  for (const std::string& target : {std::string("../x.qt3"), victim.string(), outside.string()}) {
    SCOPED_TRACE(target);
    Write(tpl, TemplateWithScript("begin\n  Report.SaveToFile('" + target + "');\nend."));
    RunOptions o;
    // Runs from inside tpl so the relative ../x.qt3 resolves to victim.
    o.workingDir = (tmp.Path() / "tpl").string();
    RunResult r = RunQpx({"--sandbox", "eval", tpl.string(), "1"}, o);
    EXPECT_EQ(r.exitCode, 1) << r.Output();
    EXPECT_NE(r.err.find("denied"), std::string::npos) << r.Output();
    EXPECT_FALSE(fs::exists(victim));
    EXPECT_FALSE(fs::exists(outside));
    // Removed regardless, so a failed case does not leave the file for the next target or the next
    // run.
    fs::remove(outside);
  }
  // Reading a template from outside, directly or as the parent, is refused the same way.
  const fs::path source = tmp.Path() / "source.qt3";
  Write(source, TemplateWithScript("begin\nend."));
  for (const std::string& line : {"Report.LoadFromFile('" + source.string() + "');",
                                  std::string("Report.ParentReport := '../source.qt3';")}) {
    SCOPED_TRACE(line);
    Write(tpl, TemplateWithScript("begin\n  " + line + "\nend."));
    RunResult r = RunQpx({"--sandbox", "eval", tpl.string(), "1"});
    EXPECT_EQ(r.exitCode, 1) << r.Output();
    EXPECT_NE(r.err.find("denied"), std::string::npos) << r.Output();
  }
  // Inside the template's folder the same script may save; without --sandbox anywhere.
  Write(tpl, TemplateWithScript("begin\n  Report.SaveToFile('" + (tmp.Path() / "tpl" / "copy.qt3").string() + "');\nend."));
  RunResult in = RunQpx({"--sandbox", "eval", tpl.string(), "1"});
  EXPECT_EQ(in.exitCode, 0) << in.Output();
  EXPECT_TRUE(fs::exists(tmp.Path() / "tpl" / "copy.qt3"));
  // Without --sandbox the same save outside the folder succeeds.
  Write(tpl, TemplateWithScript("begin\n  Report.SaveToFile('" + victim.string() + "');\nend."));
  RunResult free = RunQpx({"eval", tpl.string(), "1"});
  EXPECT_EQ(free.exitCode, 0) << free.Output();
  EXPECT_TRUE(fs::exists(victim));
}

// The script would print, write a file and then loop forever. check must finish within the 60
// second limit with none of these effects.
TEST(TemplateScripts, CheckRunsNoScript) {
  TempFolder tmp;
  const fs::path tpl = tmp.Path() / "t.qt3", made = tmp.Path() / "made.qt3";
  Write(tpl, TemplateWithScript("begin\n  ShowMessage('ran');\n  Report.SaveToFile('" + made.string() +
                                "');\n  while True do;\nend."));
  RunOptions o;
  o.timeoutSeconds = 60;
  RunResult r = RunQpx({"check", tpl.string()}, o);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.Output();
  EXPECT_EQ(r.out.find("ran"), std::string::npos);
  EXPECT_FALSE(fs::exists(made));
}

TEST(TemplateScripts, ScriptTimeoutEndsEndlessMainBlocksAndExpressions) {
  TempFolder tmp;
  const fs::path loop = tmp.Path() / "loop.qt3", spin = tmp.Path() / "spin.qt3";
  Write(loop, TemplateWithScript("begin\n  while True do;\nend."));
  Write(spin, TemplateWithScript("function Spin: Integer;\nbegin\n  while True do;\n  Result := 1;\nend;\n\nbegin\nend."));
  RunOptions o;
  o.timeoutSeconds = 60;
  // --script-timeout goes before the eval command. In this run the error text has the loop's
  // position after the message.
  RunResult main = RunQpx({"--script-timeout", "1", "eval", loop.string(), "1"}, o);
  EXPECT_FALSE(main.timedOut);
  EXPECT_EQ(main.exitCode, 1);
  EXPECT_NE(main.err.find("Script stopped: time limit reached 2:3"), std::string::npos) << main.Output();
  RunResult expr = RunQpx({"--script-timeout", "1", "eval", spin.string(), "Spin + 1"}, o);
  EXPECT_FALSE(expr.timedOut);
  EXPECT_EQ(expr.exitCode, 1);
  // A timeout inside a function called from the expression is checked in stdout, and no position
  // is asserted.
  EXPECT_NE(expr.out.find("Script stopped: time limit reached"), std::string::npos) << expr.Output();
}

// Builds 1+1+...+1 with 60000 terms (59999 plus signs). The flat chain must parse and evaluate to
// 60000.
TEST(TemplateScripts, EvalOfSixtyThousandTerms) {
  TempFolder tmp;
  const fs::path tpl = tmp.Path() / "t.qt3";
  Write(tpl, TemplateWithScript("begin\nend."));
  std::string sum = "1";
  for (int i = 1; i < 60000; ++i) sum += "+1";
  RunResult r = RunQpx({"eval", tpl.string(), sum});
  // Only the first 500 characters of stderr are shown, to keep a failure's log short.
  EXPECT_EQ(r.exitCode, 0) << r.err.substr(0, 500);
  EXPECT_EQ(r.out, "60000\n");
}

}  // namespace
}  // namespace qpx::test
