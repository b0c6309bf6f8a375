// qpx script parse: exit status, error lines and the printed tree.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>

#include "Helpers.h"

namespace qpx::script::test {
namespace {

struct QpxRun {
  int status;
  std::string out;  // standard output and standard error together
};

QpxRun Qpx(const std::string& args) {
  std::string cmd = std::string(QPX_QPX_EXE) + " script parse " + args + " 2>&1";
  QpxRun r{-1, {}};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

TEST(ScriptParseCommand, PrintsTheTreeOrTheFirstError) {
  QpxRun good = Qpx(DataPath("cli/good.pas") + " --il");
  EXPECT_EQ(good.status, 0) << good.out;
  EXPECT_NE(good.out.find("<node text=\"a\" pos=\"2:4\"/>"), std::string::npos) << good.out;

  QpxRun quiet = Qpx(DataPath("cli/good.pas"));
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, "");

  // The #language line wins over the default language.
  QpxRun vb = Qpx(DataPath("cli/bad.vb"));
  EXPECT_EQ(vb.status, 1);
  EXPECT_EQ(vb.out, "5:1: 'END' expected\n");

  QpxRun cpp = Qpx(DataPath("cli/bad.cpp") + " --language C++Script");
  EXPECT_EQ(cpp.status, 1);
  EXPECT_EQ(cpp.out, "1:9: ';' expected\n");

  QpxRun missing = Qpx(DataPath("cli/none.pas"));
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("none.pas"), std::string::npos);

  QpxRun unknown = Qpx(DataPath("cli/good.pas") + " --language Cobol");
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.out.find("Language 'Cobol' not found"), std::string::npos);

  EXPECT_EQ(Qpx("").status, 2);
}

}  // namespace
}  // namespace qpx::script::test
