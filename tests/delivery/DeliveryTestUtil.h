#pragma once
// Small helpers of the delivery tests: a scratch folder with its own TMPDIR, file listings.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/Files.h"

namespace qpx::test {

namespace fs = std::filesystem;

// Everything below `root` (relative names; links listed, never followed).
inline std::set<std::string> ListTree(const fs::path& root) {
  std::set<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::none, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    out.insert(fs::relative(it->path(), root, ec).generic_string());
  }
  return out;
}

inline std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteAll(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

// A scratch folder that is also the process's TMPDIR while the test runs, so that a temporary
// folder left behind shows.
class ScratchTest : public ::testing::Test {
protected:
  void SetUp() override {
    scratch_ = std::make_unique<TempFolder>(fs::path{}, "qpx-delivery-test");
    tmp_ = scratch_->Path() / "tmp";
    fs::create_directory(tmp_);
    const char* old = std::getenv("TMPDIR");
    oldTmp_ = old ? old : "";
    hadTmp_ = old != nullptr;
    setenv("TMPDIR", tmp_.c_str(), 1);
  }
  void TearDown() override {
    if (hadTmp_)
      setenv("TMPDIR", oldTmp_.c_str(), 1);
    else
      unsetenv("TMPDIR");
    scratch_.reset();
  }
  const fs::path& Dir() const { return scratch_->Path(); }
  const fs::path& Tmp() const { return tmp_; }
  void ExpectTmpEmpty() { EXPECT_TRUE(ListTree(tmp_).empty()) << "left in TMPDIR: " << *ListTree(tmp_).begin(); }

private:
  std::unique_ptr<TempFolder> scratch_;
  fs::path tmp_;
  std::string oldTmp_;
  bool hadTmp_ = false;
};

}  // namespace qpx::test
