/*
 * Compares text with a stored file under the test data folder. When the QPX_UPDATE_GOLDEN
 * environment variable is set to anything other than empty or "0", it rewrites that file instead.
 * It reports only through non-fatal gtest failures, so the calling test keeps running after a
 * mismatch.
 */
#include "support/Golden.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace qpx::test {

void ExpectMatchesGolden(const std::string& actual, const std::string& relative) {
  const std::filesystem::path file = std::filesystem::path(QPX_TEST_DATA) / relative;
  const char* update = std::getenv("QPX_UPDATE_GOLDEN");
  // The update branch also fails the test, so a run that rewrites golden files never passes
  // silently.
  if (update && *update && std::string(update) != "0") {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << actual;
    ADD_FAILURE() << "golden file written: " << file << " (unset QPX_UPDATE_GOLDEN to compare)";
    return;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "missing golden file " << file << "; actual text:\n" << actual;
    return;
  }
  std::ostringstream expected;
  expected << in.rdbuf();
  if (expected.str() == actual) return;
  // Lines are compared one by one with getline to name the first differing line, counted from 1.
  std::istringstream a(actual), e(expected.str());
  std::string la, le;
  int line = 0;
  while (true) {
    ++line;
    bool ga = bool(std::getline(a, la)), ge = bool(std::getline(e, le));
    if (!ga && !ge) break;
    if (!ga || !ge || la != le) {
      ADD_FAILURE() << file << " differs at line " << line << "\n  expected: " << (ge ? le : "<end>")
                    << "\n  actual:   " << (ga ? la : "<end>") << "\nwhole actual text:\n" << actual;
      return;
    }
  }
  // Reached when every line matched but the bytes differ. For example, "a\n" against "a" gives the
  // same lines from getline.
  ADD_FAILURE() << file << " differs (line endings or final newline); actual text:\n" << actual;
}

}  // namespace qpx::test
