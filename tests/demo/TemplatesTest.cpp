// The sample templates: generated the same on every run, each loading cleanly, placeholders saying
// what this build lacks.
#include <gtest/gtest.h>

#include "DemoFixture.h"
#include "demodata/Catalogue.h"

namespace qpx {
namespace {

namespace fs = std::filesystem;

TEST(DemoTemplates, GeneratingTwiceGivesTheSameBytes) {
  const fs::path a = test::DemoTempDir("gen-a"), b = test::DemoTempDir("gen-b");
  test::RunOptions options;
  options.env = {{"ASAN_OPTIONS", "detect_leaks=0"}};
  for (const fs::path& dir : {a, b}) {
    auto r = test::RunProgram(QPX_DEMOTEMPLATES_GEN, {dir.string()}, options);
    ASSERT_EQ(r.exitCode, 0) << r.Output();
  }
  int files = 0;
  for (const auto& e : fs::directory_iterator(a)) {
    ++files;
    // The encrypted sample's cipher text is salted afresh on every save; its content is checked by loading it.
    if (e.path().filename() == "92.qt3") continue;
    const fs::path other = b / e.path().filename();
    ASSERT_TRUE(fs::exists(other)) << other;
    EXPECT_EQ(test::ReadFile(e.path()), test::ReadFile(other)) << e.path().filename();
    // And the build's own copy is the same as a fresh one.
    EXPECT_EQ(test::ReadFile(e.path()), test::ReadFile(test::DemoDataDir() / e.path().filename()))
        << e.path().filename();
  }
  EXPECT_GE(files, 33 + 30);
  fs::remove_all(a);
  fs::remove_all(b);
}

TEST(DemoTemplates, EveryGeneratedTemplatePassesCheck) {
  int checked = 0;
  for (int number : DemoTemplateNumbers()) {
    const fs::path file = test::DemoDataDir() / (std::to_string(number) + ".qt3");
    const TCatalogueEntry* entry = FindDemoEntry(number);
    if (!entry->Served()) {
      EXPECT_TRUE(fs::exists(file)) << "placeholder missing: " << file;
    }
    if (!fs::exists(file)) continue;
    if (number == 92) {
      // Encrypted: it loads only with its password.
      EXPECT_EQ(test::RunQpx({"check", file.string()}).exitCode, 1);
      auto r = test::RunQpx({"check", file.string(), "--password", "7046"});
      EXPECT_EQ(r.exitCode, 0) << r.Output();
      ++checked;
      continue;
    }
    auto r = test::RunQpx({"check", file.string()});
    EXPECT_EQ(r.exitCode, 0) << file << "\n" << r.Output();
    const std::string text = test::ReadFile(file);
    EXPECT_NE(text.find("ReportOptions.Description.Text=\""), std::string::npos) << file;
    ++checked;
  }
  EXPECT_GE(checked, 63);
}

TEST(DemoTemplates, PlaceholdersSayWhatIsMissingOnTheirOnePage) {
  const fs::path out = test::DemoTempDir("placeholder");
  for (int number : {21, 117, 308}) {
    const TCatalogueEntry* entry = FindDemoEntry(number);
    const fs::path file = test::DemoDataDir() / entry->FileName();
    const std::string text = test::ReadFile(file);
    const std::string notice = "Not part of this build: " + entry->missingFeature;
    EXPECT_NE(text.find("ReportOptions.Description.Text=\"" + notice), std::string::npos) << text;
    const fs::path pdf = out / (std::to_string(number) + ".pdf");
    auto built = test::RunQpx({"build", file.string(), "-o", pdf.string()});
    ASSERT_EQ(built.exitCode, 0) << built.Output();
    auto pages = test::RunProgram("/usr/bin/pdfinfo", {pdf.string()});
    EXPECT_NE(pages.out.find("Pages:           1\n"), std::string::npos) << pages.out;
    auto words = test::RunProgram("/usr/bin/pdftotext", {pdf.string(), "-"});
    EXPECT_NE(words.out.find(notice), std::string::npos) << words.out;
    EXPECT_NE(words.out.find(entry->title), std::string::npos) << words.out;
  }
  fs::remove_all(out);
}

}  // namespace
}  // namespace qpx
