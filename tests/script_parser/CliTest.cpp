// qpx script parse: exit status, error lines and the printed tree.
#include <gtest/gtest.h>

#include "Helpers.h"
#include "support/QpxRun.h"

namespace qpx::script::test {
namespace {

struct QpxRun {
  int status;
  std::string out;  // standard output and standard error together
};

QpxRun Qpx(std::vector<std::string> args) {
  args.insert(args.begin(), {"script", "parse"});
  qpx::test::RunResult r = qpx::test::RunQpx(args);
  return {r.exitCode, r.Output()};
}

TEST(ScriptParseCommand, PrintsTheTreeOrTheFirstError) {
  QpxRun good = Qpx({DataPath("cli/good.pas"), "--il"});
  EXPECT_EQ(good.status, 0) << good.out;
  EXPECT_NE(good.out.find("<node text=\"a\" pos=\"2:4\"/>"), std::string::npos) << good.out;

  QpxRun quiet = Qpx({DataPath("cli/good.pas")});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, "");

  // The #language line wins over the default language.
  QpxRun vb = Qpx({DataPath("cli/bad.vb")});
  EXPECT_EQ(vb.status, 1);
  EXPECT_EQ(vb.out, "5:1: 'END' expected\n");

  QpxRun cpp = Qpx({DataPath("cli/bad.cpp"), "--language", "C++Script"});
  EXPECT_EQ(cpp.status, 1);
  EXPECT_EQ(cpp.out, "1:9: ';' expected\n");

  QpxRun missing = Qpx({DataPath("cli/none.pas")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("none.pas"), std::string::npos);

  QpxRun unknown = Qpx({DataPath("cli/good.pas"), "--language", "Cobol"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.out.find("Language 'Cobol' not found"), std::string::npos);

  EXPECT_EQ(Qpx({}).status, 2);
}

}  // namespace
}  // namespace qpx::script::test
