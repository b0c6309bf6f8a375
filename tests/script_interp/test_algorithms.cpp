// Ten algorithms written in each of the four languages print the same, known output.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ScriptTestUtil.h"

namespace fs = std::filesystem;

namespace qpx::test {
namespace {

// Reads the whole file in binary mode, so line endings reach the comparison unchanged.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Algorithms, FourLanguagesPrintTheSame) {
  const fs::path dir = fs::path(QPX_TEST_DATA) / "script_interp" / "algorithms";
  const std::pair<const char*, const char*> langs[] = {
      {".pas", "PascalScript"}, {".js", "JScript"}, {".cpp", "C++Script"}, {".vb", "BasicScript"}};
  int algorithms = 0;
  // Each .out file stands for one algorithm, and its four sources share its stem. For example,
  // gcd.out pairs with gcd.pas, gcd.js, gcd.cpp and gcd.vb.
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() != ".out") continue;
    ++algorithms;
    const std::string expected = Slurp(e.path());
    for (const auto& [ext, language] : langs) {
      fs::path src = e.path();
      src.replace_extension(ext);
      SCOPED_TRACE(src.filename().string());
      ASSERT_TRUE(fs::exists(src));
      ScriptRunResult r = RunScript(language, Slurp(src));
      ASSERT_TRUE(r.compiled && r.ran) << r.errorPos << ": " << r.errorMsg;
      EXPECT_EQ(r.output, expected);
    }
  }
  // Counting the .out files makes a lost or extra expected output fail the test instead of quietly
  // changing how much is checked.
  EXPECT_EQ(algorithms, 10);
}

}  // namespace
}  // namespace qpx::test
