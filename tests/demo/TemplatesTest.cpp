// The sample templates: generated the same on every run, each loading cleanly, placeholders saying
// what this build lacks.
#include <gtest/gtest.h>

#include "DemoFixture.h"
#include "demodata/Catalogue.h"

namespace qpx {
namespace {

namespace fs = std::filesystem;

// Runs the generator twice into separate temporary directories; each file of the first run except
// the encrypted sample must match, byte for byte, its twin from the second run and the copy in the
// build's demo data directory.
TEST(DemoTemplates, GeneratingTwiceGivesTheSameBytes) {
  const fs::path a = test::DemoTempDir("gen-a"), b = test::DemoTempDir("gen-b");
  test::RunOptions options;
  // Leak detection is off for the generator so that a leak report in a sanitizer build cannot make
  // its exit code nonzero.
  options.env = {{"ASAN_OPTIONS", "detect_leaks=0"}};
  for (const fs::path& dir : {a, b}) {
    auto r = test::RunProgram(QPX_DEMOTEMPLATES_GEN, {dir.string()}, options);
    ASSERT_EQ(r.exitCode, 0) << r.Output();
  }
  // Counted before the skip below, so the encrypted sample still counts toward the minimum.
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

// An entry that is not served must still have its placeholder file; any file that exists must pass
// `qpx check` and carry a report description.
TEST(DemoTemplates, EveryGeneratedTemplatePassesCheck) {
  int checked = 0;
  for (int number : DemoTemplateNumbers()) {
    const fs::path file = test::DemoDataDir() / (std::to_string(number) + ".qt3");
    // The entry is used directly, so every number DemoTemplateNumbers yields needs a catalogue
    // entry.
    const TCatalogueEntry* entry = FindDemoEntry(number);
    if (!entry->Served()) {
      EXPECT_TRUE(fs::exists(file)) << "placeholder missing: " << file;
    }
    // A served sample without a file is skipped rather than failed; only the minimum count at the
    // end notices too many of them.
    if (!fs::exists(file)) continue;
    // The encrypted sample must fail the check with exit code 1 without a password and pass with
    // it; its bytes are not searched for the description.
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

// Each placeholder's description starts with the notice naming its missing feature, and it builds
// to a PDF of exactly one page whose text holds that notice and the entry's title.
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
    // pdfinfo pads its labels to a fixed column; the trailing newline makes the match exact, so a
    // count of 12 does not pass for 1.
    EXPECT_NE(pages.out.find("Pages:           1\n"), std::string::npos) << pages.out;
    auto words = test::RunProgram("/usr/bin/pdftotext", {pdf.string(), "-"});
    EXPECT_NE(words.out.find(notice), std::string::npos) << words.out;
    EXPECT_NE(words.out.find(entry->title), std::string::npos) << words.out;
  }
  fs::remove_all(out);
}

// 91 and 910 are written by hand: their own objects only, the rest inherited from the company
// template; 910 calls a function that only its parent template's script defines.
TEST(DemoTemplates, InheritedSamplesBuildWithTheirTemplatesParts) {
  const fs::path out = test::DemoTempDir("inherit");
  const std::string own91 = test::ReadFile(test::DemoDataDir() / "91.qt3");
  // The own file names its parent and lacks the letterhead, so the letterhead found in the PDF can
  // only come from the parent.
  EXPECT_NE(own91.find("ParentReport=\"base91.qt3\""), std::string::npos);
  EXPECT_EQ(own91.find("Quillpress Trading Company"), std::string::npos) << "the letterhead belongs to the template";
  // sqlite3 prints each customer as company and contact joined by '|', one per line, in customer
  // number order.
  auto contacts = test::RunProgram("/usr/bin/sqlite3", {(test::DemoDataDir() / "demo.db").string(),
                                                        "select company, contact from customer order by custno"});
  ASSERT_EQ(contacts.exitCode, 0) << contacts.Output();
  const auto rows = test::SplitLines(contacts.out);
  // Without rows the per-row checks below would pass without checking anything.
  ASSERT_FALSE(rows.empty());
  for (int number : {91, 910}) {
    SCOPED_TRACE(number);
    const fs::path pdf = out / (std::to_string(number) + ".pdf");
    auto built = test::RunQpx({"build", (test::DemoDataDir() / (std::to_string(number) + ".qt3")).string(), "-o",
                               pdf.string()});
    ASSERT_EQ(built.exitCode, 0) << built.Output();
    auto text = test::RunProgram("/usr/bin/pdftotext", {pdf.string(), "-"});
    EXPECT_NE(text.out.find("Quillpress Trading Company"), std::string::npos);
    EXPECT_NE(text.out.find("Page 1"), std::string::npos);
    for (const std::string& row : rows) {
      // Split at the first '|': "A|B" gives company A and contact B, while "A|" gives an empty
      // contact, which 910 must greet as "Dear customer,".
      const std::string company = row.substr(0, row.find('|'));
      const std::string contact = row.substr(row.find('|') + 1);
      EXPECT_NE(text.out.find(company), std::string::npos) << company;
      if (number == 910)
        EXPECT_NE(text.out.find(contact.empty() ? "Dear customer," : "Dear " + contact + ","), std::string::npos)
            << row;
    }
  }
  fs::remove_all(out);
}

// Each served sample holds the class or property its title names.
TEST(DemoTemplates, EachSampleHoldsWhatItsTitleNames) {
  // A case pairs a sample number with text that must appear verbatim in its raw file; class names
  // keep their leading '<' and trailing space so a longer class name sharing the prefix does not
  // match.
  struct Case {
    int number;
    const char* needle;
  };
  const Case cases[] = {
      {1, "<TqpxMasterData "},        {2, "<TqpxGroupHeader "},          {3, "<TqpxGroupHeader "},
      {4, "<TqpxSubdetailData "},     {5, "<TqpxSubdetailData "},        {6, "Columns="},
      {7, "Columns="},                {8, "<TqpxPictureView "},          {9, "AllowSplit=\"True\""},
      {10, "<TqpxSubreport "},        {11, "<TqpxSubreport "},           {12, "<TqpxReportTitle "},
      {13, "OnPreviewClick"},         {15, "ToNRows"},                   {16, "Anchors="},
      {22, "<TqpxBarCodeView "},      {31, "Rotation="},                 {32, "AllowHTMLTags=\"True\""},
      {33, "KeepTogether=\"True\""},  {34, "OutlineText="},              {35, "hkURL"},
      {36, "Καλημέρα"},               {41, "OnBeforePrint="},            {45, "DoublePass=\"True\""},
      {91, "ParentReport="},          {910, "ParentReport="},            {93, "EndlessHeight=\"True\""},
      {94, "EndlessWidth=\"True\""},  {95, "pmSplit"},                   {96, "pmJoin"},
      {97, "DrillDown=\"True\""},     {98, "DrillDown=\"True\""},        {99, "ResetPageNumbers=\"True\""},
      {103, "[CopyName#]"},           {104, "pmScale"},                  {106, "hkDetailPage"},
      {130, "Duplicates="},           {131, "Processing.ProcessAt"},     {136, "Editable="},
      {137, "fkDateTime"},            {150, "Guides"},                   {301, "ShiftMode"},
      {306, "Transparen"},            {309, "<TqpxPictureView "},
  };
  for (const Case& c : cases) {
    const fs::path file = test::DemoDataDir() / (std::to_string(c.number) + ".qt3");
    // A missing file is recorded as a failure without stopping the loop, so the remaining cases
    // are still checked.
    if (!fs::exists(file)) {
      ADD_FAILURE() << file << " is missing";
      continue;
    }
    EXPECT_NE(test::ReadFile(file).find(c.needle), std::string::npos) << c.number << ": " << c.needle;
  }
}

}  // namespace
}  // namespace qpx
