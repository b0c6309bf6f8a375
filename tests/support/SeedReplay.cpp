/*
 * Runs a caller's oracle on each regular file in the fuzz seed folder of a target. Files are
 * visited in sorted path order, so runs repeat the same sequence. It fails when the folder is
 * missing or holds fewer than minFiles files, and it returns the number of files replayed.
 */
#include "support/SeedReplay.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

namespace qpx::test {

int ReplaySeeds(const std::string& target, const std::function<void(const std::string& bytes)>& oracle,
                int minFiles) {
  const std::filesystem::path dir = std::filesystem::path(QPX_TEST_DATA) / "fuzz" / target;
  if (!std::filesystem::is_directory(dir)) {
    ADD_FAILURE() << "no seed folder " << dir;
    return 0;
  }
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    SCOPED_TRACE(f.string());
    std::ifstream in(f, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    oracle(bytes.str());
  }
  // The count is checked after every seed has run, so oracle failures still appear even when there
  // are too few files.
  EXPECT_GE(int(files.size()), minFiles) << "too few seeds in " << dir;
  return int(files.size());
}

}  // namespace qpx::test
