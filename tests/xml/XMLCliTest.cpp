// qpx xml format, driven as users drive it.
#include <filesystem>

#include "TestUtil.h"
#include "support/QpxRun.h"

namespace qpx {
namespace {

using test::TempFolder;

// Standard output and error together, as a user at a terminal sees them.
struct RunResult {
  // The exit code of the run. These tests expect 0 on success, 1 for bad or missing input and 2
  // for wrong arguments.
  int status;
  std::string out;
};

// Reduces the support runner's result to the exit code and its Output(), so every assertion can
// stream everything the command printed into its failure message.
RunResult RunQpx(const std::vector<std::string>& args) {
  test::RunResult r = test::RunQpx(args);
  return {r.exitCode, r.Output()};
}

// Resolves a name in the xml folder of the test data directory. For example, Data("sample.qt3")
// gives QPX_TEST_DATA + "/xml/sample.qt3".
std::string Data(const std::string& name) { return std::string(QPX_TEST_DATA) + "/xml/" + name; }

// Runs the formatter three ways: to standard output, into a new file, and in place on that file.
// All three must equal the golden file. The in-place run shows that the tool's own output is
// already in final form.
TEST(QpxXmlFormat, WritesTheSystemLayoutAndItsOwnOutputIsAFixedPoint) {
  TempFolder dir;
  const std::string golden = ReadFileToString(Data("sample.formatted.qt3"));
  RunResult r = RunQpx({"xml", "format", Data("sample.qt3")});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, golden);
  // Into a file, then that file again (in place): byte-identical.
  const std::string out = dir.File("out.qt3");
  ASSERT_EQ(RunQpx({"xml", "format", Data("sample.qt3"), out}).status, 0);
  EXPECT_EQ(ReadFileToString(out), golden);
  // Input and output are the same path here. The output can only match the golden file if the
  // input was read completely before the file was replaced.
  RunResult again = RunQpx({"xml", "format", out, out});
  ASSERT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(ReadFileToString(out), golden);
  // The folder must hold exactly one entry, out.qt3. Any temporary file left behind by the
  // in-place write would make the count 2.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(QpxXmlFormat, NoIndentWritesOneLine) {
  RunResult r = RunQpx({"xml", "format", "--no-indent", Data("sample.qt3")});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find('\n'), std::string::npos);
  EXPECT_EQ(r.out.find('\r'), std::string::npos);
  std::string golden = ReadFileToString(Data("sample.formatted.qt3"));
  std::string flat;
  // Flattens the golden file line by line. Each line loses its leading blanks and its CRLF. For "
  // <a/>\r\n": s is i+2, e is the index of '\r', the substring is "<a/>", and i jumps to e+2. This
  // relies on every golden line, the last included, ending in CRLF.
  for (std::size_t i = 0; i < golden.size();) {
    std::size_t e = golden.find("\r\n", i);
    std::size_t s = golden.find_first_not_of(' ', i);
    flat += golden.substr(s, e - s);
    i = e + 2;
  }
  EXPECT_EQ(r.out, flat);
}

TEST(QpxXmlFormat, BadInputFailsWithTheFileAndPositionAndWritesNothing) {
  TempFolder dir;
  const std::string out = dir.File("out.qt3");
  struct Case {
    const char* file;
    const char* expect;
  } cases[] = {{"mismatched.qt3", "line 1, column 138"}, {"truncated.qt3", "end of data inside a tag"}};
  for (const Case& c : cases) {
    RunResult r = RunQpx({"xml", "format", Data(c.file), out});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("Invalid file format"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.file), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.expect), std::string::npos) << r.out;
    // Checked after each case, so a failing run must not leave even a partial output file.
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  RunResult missing = RunQpx({"xml", "format", dir.File("none.qt3")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("none.qt3"), std::string::npos) << missing.out;
  // The following three runs are usage errors, not input errors, and each must exit with 2: no
  // file, three positional arguments, and "--indent" followed by one name.
  EXPECT_EQ(RunQpx({"xml", "format"}).status, 2);
  EXPECT_EQ(RunQpx({"xml", "format", "a", "b", "c"}).status, 2);
  EXPECT_EQ(RunQpx({"xml", "format", "--indent", "a"}).status, 2);
}

}  // namespace
}  // namespace qpx
