/*
 * Tests ZipWriter by writing archives into a MemoryStream and handing the bytes to Python's
 * zipfile module and to unzip for checking. Covered are stored and deflated entries, a timestamp
 * for each entry, a streamed zip64 entry, byte-for-byte repeatable output, archives of more than
 * 65535 entries and the refusal of misuse.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/Compression.h"
#include "platform/Stream.h"
#include "platform/Zip.h"
#include "support/QpxRun.h"

namespace qpx {
namespace {

namespace fs = std::filesystem;

// Holds a fresh folder from mkdtemp with a.zip inside; the destructor removes the folder and
// everything in it.
struct ZipFile {
  ZipFile() {
    char tmpl[] = "/tmp/qpx-zip-XXXXXX";
    dir = mkdtemp(tmpl);
    path = (dir / "a.zip").string();
  }
  ~ZipFile() { fs::remove_all(dir); }
  void Put(const std::string& bytes) const { std::ofstream(path, std::ios::binary) << bytes; }
  fs::path dir;
  std::string path;
};

// Python's zipfile judges an archive: it prints a line per entry (name, method, date, size, CRC
// check) after testzip() found every CRC right.
test::RunResult Judge(const std::string& path) {
  // The archive path arrives as sys.argv[1], and exit code 3 marks an entry whose CRC failed.
  return test::RunProgram("/usr/bin/python3", {"-c",
                                               "import zipfile,sys\n"
                                               "z=zipfile.ZipFile(sys.argv[1])\n"
                                               "bad=z.testzip()\n"
                                               "if bad: print('BAD', bad); sys.exit(3)\n"
                                               "for i in z.infolist():\n"
                                               "  print(i.filename, i.compress_type, '%04d-%02d-%02d %02d:%02d:%02d' % i.date_time,"
                                               " i.file_size, len(z.read(i)))",
                                               path});
}

TEST(Zip, EntriesStoredAndDeflatedPassZipfileAndUnzip) {
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "<row r=\"" + std::to_string(i) + "\"><c t=\"s\"><v>1</v></c></row>";
  MemoryStream out;
  {
    ZipWriter zip(out);
    zip.SetTime({2024, 2, 29, 13, 45, 58});
    zip.AddEntry("[Content_Types].xml", "<Types/>", ZipMethod::Stored);
    zip.AddEntry("xl/", "", ZipMethod::Stored);
    zip.AddEntry("xl/worksheets/sheet1.xml", big);
    zip.SetTime({2001, 9, 9, 1, 46, 40});
    zip.BeginEntry("xl/media/b\xC3\xA4r.bin", ZipMethod::Deflated, 1, true);  // zip64 local sizes
    // 100 writes of 1000 bytes give the 100000 bytes expected below.
    for (int i = 0; i < 100; ++i) zip.Write(std::string(1000, static_cast<char>(i)));
    zip.EndEntry();
    zip.AddEntry("empty.txt", "");
    zip.Finish();
    EXPECT_EQ(zip.EntryCount(), 5u);
  }
  ZipFile f;
  f.Put(out.Data());
  test::RunResult r = Judge(f.path);
  ASSERT_EQ(r.exitCode, 0) << r.Output();
  // Method 0 is stored and 8 is deflated, so AddEntry without a method deflates. Each entry
  // carries the time set before it was added, and the equal sizes show every entry read back in
  // full.
  EXPECT_EQ(r.out,
            "[Content_Types].xml 0 2024-02-29 13:45:58 8 8\n"
            "xl/ 0 2024-02-29 13:45:58 0 0\n"
            "xl/worksheets/sheet1.xml 8 2024-02-29 13:45:58 " + std::to_string(big.size()) + " " +
                std::to_string(big.size()) + "\n"
            "xl/media/b\xC3\xA4r.bin 8 2001-09-09 01:46:40 100000 100000\n"
            "empty.txt 8 2001-09-09 01:46:40 0 0\n");
  test::RunResult u = test::RunProgram("/usr/bin/unzip", {"-t", f.path});
  EXPECT_EQ(u.exitCode, 0) << u.Output();
  EXPECT_NE(u.out.find("No errors detected"), std::string::npos) << u.out;

  // With the time fixed, the bytes are the same every time.
  MemoryStream again;
  {
    ZipWriter zip(again);
    zip.SetTime({2024, 2, 29, 13, 45, 58});
    zip.AddEntry("[Content_Types].xml", "<Types/>", ZipMethod::Stored);
    zip.Finish();
  }
  MemoryStream third;
  {
    ZipWriter zip(third);
    zip.SetTime({2024, 2, 29, 13, 45, 58});
    zip.AddEntry("[Content_Types].xml", "<Types/>", ZipMethod::Stored);
    zip.Finish();
  }
  // Two writers given the same time and the same entries must produce identical bytes.
  EXPECT_EQ(again.Data(), third.Data());
  // No zip64 records in a small archive.
  EXPECT_EQ(again.Data().find("PK\x06\x06"), std::string::npos);
}

// 70000 entries exceed 65535, the most the classic end record's 16-bit count holds, so the writer
// must add the zip64 end record with the signature PK\x06\x06.
TEST(Zip, MoreThan65535EntriesUseZip64) {
  MemoryStream out;
  const int count = 70000;
  {
    ZipWriter zip(out);
    zip.SetTime({2020, 1, 1, 0, 0, 0});
    for (int i = 0; i < count; ++i) zip.AddEntry("e" + std::to_string(i), std::to_string(i), ZipMethod::Stored);
    zip.Finish();
  }
  EXPECT_NE(out.Data().find("PK\x06\x06"), std::string::npos);
  ZipFile f;
  f.Put(out.Data());
  test::RunResult r = test::RunProgram("/usr/bin/python3", {"-c",
                                                            "import zipfile,sys\n"
                                                            "z=zipfile.ZipFile(sys.argv[1])\n"
                                                            "assert z.testzip() is None\n"
                                                            "n=z.namelist()\n"
                                                            "print(len(n), n[-1], z.read(n[-1]).decode())",
                                                            f.path});
  ASSERT_EQ(r.exitCode, 0) << r.Output();
  // The count and the last name and content show that no entry was lost or reordered.
  EXPECT_EQ(r.out, "70000 e69999 69999\n");
}

TEST(Zip, MisuseIsRefused) {
  MemoryStream out;
  ZipWriter zip(out);
  EXPECT_THROW(zip.Write("no entry"), Exception);
  EXPECT_THROW(zip.AddEntry("", "x"), Exception);
  // The length-taking std::string constructor keeps the embedded NUL, and a name containing it is
  // refused.
  EXPECT_THROW(zip.AddEntry(std::string("a\0b", 3), "x"), Exception);
  // Finish still writes a valid archive after the refused calls. With no entries that archive is
  // only the end of central directory record, whose fixed size is 22 bytes.
  zip.Finish();
  EXPECT_THROW(zip.AddEntry("late", "x"), Exception);
  // An empty archive is just the end record.
  EXPECT_EQ(out.Data().size(), 22u);
}

}  // namespace
}  // namespace qpx
