// The same programs run here and through real implementations of the languages: PascalScript
// programs through the Free Pascal compiler, JScript programs through Node.js. The outputs must
// agree line for line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "ScriptTestUtil.h"

namespace fs = std::filesystem;

namespace qpx::test {
namespace {

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool HaveTool(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

// Runs a shell command and returns its standard output (empty and false on failure).
bool Capture(const std::string& cmd, std::string& out) {
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  char buf[4096];
  size_t n;
  out.clear();
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  return pclose(p) == 0;
}

struct TempDir {
  fs::path path;
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "qpx-interp-XXXXXX").string();
    if (mkdtemp(tmpl.data())) path = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

std::vector<fs::path> Fixtures(const char* folder, const char* ext) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(fs::path(QPX_TEST_DATA) / "script_interp" / folder))
    if (e.path().extension() == ext) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// Without its judge a differential test has nothing to compare with: on a developer's machine it
// says so and skips, but under CI (where `make deps` installs the judges) that is a failure.
#define REQUIRE_JUDGE(tool, package)                                                          \
  do {                                                                                          \
    if (!HaveTool(tool)) {                                                                      \
      if (std::getenv("CI")) FAIL() << tool " (package " package ") is not installed under CI"; \
      GTEST_SKIP() << tool " (package " package ") is not installed";                          \
    }                                                                                           \
  } while (0)

TEST(Differential, PascalScriptAgreesWithFreePascal) {
  REQUIRE_JUDGE("fpc", "fp-compiler");
  auto files = Fixtures("pascal", ".pas");
  ASSERT_GE(files.size(), 30u);
  TempDir tmp;
  ASSERT_FALSE(tmp.path.empty());
  for (const fs::path& f : files) {
    std::ofstream out(tmp.path / (f.stem().string() + ".pp"));
    out << "{$mode delphi}{$H+}\nprogram difftest;\nuses SysUtils, Math;\n"
           "procedure ShowMessage(const S: string); begin WriteLn(S); end;\n"
        << ReadFile(f);
  }
  // Two compilers at a time; each program becomes an executable named after it.
  std::string log;
  Capture("cd '" + tmp.path.string() + "' && ls *.pp | xargs -P 2 -n 1 fpc -v0 2>&1", log);
  for (const fs::path& f : files) {
    SCOPED_TRACE(f.filename().string());
    fs::path exe = tmp.path / f.stem();
    ASSERT_TRUE(fs::exists(exe)) << log;
    std::string expected;
    ASSERT_TRUE(Capture("'" + exe.string() + "'", expected));
    ASSERT_FALSE(expected.empty());
    ScriptRunResult r = RunScript("PascalScript", ReadFile(f));
    ASSERT_TRUE(r.compiled && r.ran) << r.errorPos << ": " << r.errorMsg;
    EXPECT_EQ(r.output, expected);
  }
}

TEST(Differential, JScriptAgreesWithNode) {
  REQUIRE_JUDGE("node", "nodejs");
  auto files = Fixtures("jscript", ".js");
  ASSERT_GE(files.size(), 30u);
  TempDir tmp;
  ASSERT_FALSE(tmp.path.empty());
  // The library functions the programs use, written in JavaScript.
  const std::string prelude =
      "function ShowMessage(x) { console.log(String(x)); }\n"
      "function Length(s) { return s.length; }\n"
      "function Copy(s, f, c) { return s.substr(f - 1, c); }\n"
      "function Pos(a, s) { return s.indexOf(a) + 1; }\n"
      "function UpperCase(s) { return s.toUpperCase(); }\n"
      "function Chr(i) { return String.fromCharCode(i); }\n"
      "function Ord(c) { return c.charCodeAt(0); }\n"
      "function Trunc(x) { return Math.trunc(x); }\n";
  // One Node process runs every program, each in a fresh context, and marks where each output starts.
  fs::path driver = tmp.path / "driver.js";
  {
    std::ofstream out(driver);
    out << "const vm = require('vm'); const fs = require('fs');\n"
           "const prelude = fs.readFileSync(process.argv[2], 'utf8');\n"
           "for (const f of process.argv.slice(3)) {\n"
           "  const lines = [];\n"
           "  const ctx = { console: { log: (x) => lines.push(String(x)) }, Math: Math, String: String };\n"
           "  try { vm.runInNewContext(prelude + fs.readFileSync(f, 'utf8'), ctx); }\n"
           "  catch (e) { lines.push('ERROR ' + e); }\n"
           "  process.stdout.write('\\u0001' + f + '\\n' + lines.map((l) => l + '\\n').join(''));\n"
           "}\n";
  }
  fs::path preludeFile = tmp.path / "prelude.js";
  {
    std::ofstream out(preludeFile);
    out << prelude;
  }
  std::string cmd = "node '" + driver.string() + "' '" + preludeFile.string() + "'";
  for (const fs::path& f : files) cmd += " '" + f.string() + "'";
  std::string all;
  ASSERT_TRUE(Capture(cmd + " 2>&1", all)) << all;
  std::map<std::string, std::string> expected;
  size_t at = 0;
  while ((at = all.find('\x01', at)) != std::string::npos) {
    size_t nl = all.find('\n', at);
    size_t next = all.find('\x01', nl);
    expected[all.substr(at + 1, nl - at - 1)] = all.substr(nl + 1, next == std::string::npos ? std::string::npos : next - nl - 1);
    at = nl;
  }
  for (const fs::path& f : files) {
    SCOPED_TRACE(f.filename().string());
    ASSERT_TRUE(expected.count(f.string()));
    const std::string& want = expected[f.string()];
    ASSERT_FALSE(want.empty());
    ASSERT_EQ(want.find("ERROR "), std::string::npos) << want;
    ScriptRunResult r = RunScript("JScript", ReadFile(f));
    ASSERT_TRUE(r.compiled && r.ran) << r.errorPos << ": " << r.errorMsg;
    EXPECT_EQ(r.output, want);
  }
}

}  // namespace
}  // namespace qpx::test
