// The zip container of the Office formats: entries from files and streams, stored or deflated,
// zip64 where needed or asked for, judged by unzip and Python's zipfile.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../export/ExportFixture.h"
#include "export/xlsx/ZipArchive.h"
#include "support/QpxRun.h"

namespace qpx {
namespace {

namespace fs = std::filesystem;

// Each run of the external unzip and Python tools is given 300 seconds.
test::RunOptions Slow() {
  test::RunOptions o;
  o.timeoutSeconds = 300;
  return o;
}

// Python's view of the archive: entry names, sizes and methods, or the error it met.
std::string PythonList(const fs::path& file) {
  // testzip reads every entry and checks its CRC. Only the count and the first three entries are
  // printed, each with its name, size, compression method and first eight bytes.
  auto r = test::RunProgram("/usr/bin/python3", {"-c",
                                                 "import sys, zipfile\n"
                                                 "z = zipfile.ZipFile(sys.argv[1])\n"
                                                 "assert z.testzip() is None\n"
                                                 "names = z.infolist()\n"
                                                 "print(len(names))\n"
                                                 "for i in names[:3]: print(i.filename, i.file_size, i.compress_type, z.read(i)[:8])\n",
                                                 file.string()},
                            Slow());
  return r.exitCode == 0 ? r.out : "python failed: " + r.Output();
}

void ExpectUnzipClean(const fs::path& file) {
  // -t tests every entry, and -q keeps the output to the summary line checked below.
  auto u = test::RunProgram("/usr/bin/unzip", {"-tq", file.string()}, Slow());
  EXPECT_EQ(u.exitCode, 0) << u.Output();
  EXPECT_NE(u.out.find("No errors detected"), std::string::npos) << u.out;
}

class ZipArchive : public ::testing::Test {
protected:
  // Each test gets its own folder named after the test, and TearDown removes it again.
  void SetUp() override { dir_ = test::TempDir(std::string("zip-") + ::testing::UnitTest::GetInstance()->current_test_info()->name()); }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(ZipArchive, FilesFoldersAndMissingFiles) {
  fs::create_directories(dir_ / "pkg/sub");
  std::ofstream(dir_ / "pkg/small.txt") << "tiny";
  std::ofstream(dir_ / "pkg/sub/big.xml") << std::string(5000, 'a');
  TqpxZipArchive zip;
  // With the trailing slash, the root prefix is cut from entry names, so the entries become
  // small.txt and sub/big.xml.
  zip.RootFolder = (dir_ / "pkg").string() + "/";
  zip.AddDir((dir_ / "pkg").string());
  // A missing file is recorded in Errors rather than thrown and is not counted, which leaves two
  // entries.
  zip.AddFile((dir_ / "pkg/nothere.txt").string());
  ASSERT_EQ(zip.Errors().size(), 1u);
  EXPECT_EQ(zip.Errors()[0], "File " + (dir_ / "pkg/nothere.txt").string() + " not found!");
  EXPECT_EQ(zip.FileCount(), 2);
  int progress = 0;
  // The callback runs once per entry, with the number of entries done so far (1, then 2) and the
  // total.
  zip.OnProgress = [&](int done, int count) {
    ++progress;
    EXPECT_EQ(count, 2);
    EXPECT_EQ(done, progress);
  };
  const fs::path out = dir_ / "a.zip";
  zip.SaveToFile(out.string());
  EXPECT_EQ(progress, 2);
  ExpectUnzipClean(out);
  // Small entries stored (method 0), larger ones deflated (8).
  EXPECT_EQ(PythonList(out), "2\nsmall.txt 4 0 b'tiny'\nsub/big.xml 5000 8 b'aaaaaaaa'\n");
  // EntryName turns backslashes into slashes, just as dir\b.txt below is stored as dir/b.txt.
  EXPECT_EQ(zip.EntryName("pre\\x\\y.xml"), "pre/x/y.xml");
  // Clear empties both the entry list and the errors.
  zip.Clear();
  EXPECT_EQ(zip.FileCount(), 0);
  EXPECT_TRUE(zip.Errors().empty());
}

TEST_F(ZipArchive, StreamsWithForcedZip64) {
  MemoryStream a("hello"), b(std::string(1000, 'z'));
  // Both runs must read back identically; only the forced run may contain the four bytes searched
  // for below.
  for (bool force : {false, true}) {
    TqpxZipArchive zip;
    zip.ForceZip64 = force;
    const fs::path out = dir_ / (force ? "z64.zip" : "plain.zip");
    {
      // The stream lives only in this block, so it is destroyed before the file is checked.
      FileStream f(out.string(), FileStream::Mode::Create);
      zip.SaveToStreamFromList(f, {{"a.txt", &a}, {"dir\\b.txt", &b}});
    }
    ExpectUnzipClean(out);
    EXPECT_EQ(PythonList(out), "2\na.txt 5 0 b'hello'\ndir/b.txt 1000 8 b'zzzzzzzz'\n");
    const std::string bytes = test::ReadAll(out);
    EXPECT_EQ(bytes.find(std::string("PK\x06\x06", 4)) != std::string::npos, force);
  }
}

// 70000 entries exceed the 65535 that a classic end record can count, so zip64 is needed without
// ForceZip64 being set.
TEST_F(ZipArchive, MoreThan65535Entries) {
  // data is sized once and never grows, so the pointers taken into it stay valid.
  std::vector<MemoryStream> data(70000);
  std::vector<std::pair<std::string, Stream*>> list;
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i].Write(std::to_string(i));
    list.emplace_back("e/" + std::to_string(i), &data[i]);
  }
  TqpxZipArchive zip;
  const fs::path out = dir_ / "many.zip";
  {
    FileStream f(out.string(), FileStream::Mode::Create);
    zip.SaveToStreamFromList(f, list);
  }
  ExpectUnzipClean(out);
  EXPECT_EQ(PythonList(out), "70000\ne/0 1 0 b'0'\ne/1 1 0 b'1'\ne/2 1 0 b'2'\n");
}

// The two saves of the same stream are two seconds apart, which is one step of a DOS timestamp, so
// a real clock would make them differ. With SOURCE_DATE_EPOCH set, their bytes must match.
TEST_F(ZipArchive, SourceDateEpochFixesEveryTime) {
  MemoryStream a("x");
  auto save = [&](const char* name) {
    TqpxZipArchive zip;
    FileStream f((dir_ / name).string(), FileStream::Mode::Create);
    zip.SaveToStreamFromList(f, {{"a", &a}});
  };
  ::setenv("SOURCE_DATE_EPOCH", "315532800", 1);  // 1980-01-01 00:00:00 UTC
  save("one.zip");
  ::sleep(2);
  save("two.zip");
  ::unsetenv("SOURCE_DATE_EPOCH");
  EXPECT_EQ(test::ReadAll(dir_ / "one.zip"), test::ReadAll(dir_ / "two.zip"));
  // Once the variable is unset, FixedTime reports no fixed time.
  auto t = TqpxZipArchive::FixedTime();
  EXPECT_FALSE(t.has_value());
}

}  // namespace
}  // namespace qpx
