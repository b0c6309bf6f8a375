// The byte streams under every reader and writer.
#include <sys/stat.h>

#include <filesystem>

#include "TestUtil.h"
#include "platform/Files.h"

namespace qpx {
namespace {

using test::TempFolder;

// Writing at a position overwrites and then extends: "there, you" written at 6 over "hello world"
// gives 16 bytes.
TEST(MemoryStreamTest, ReadWriteSeekAndGrow) {
  MemoryStream s;
  s.Write("hello world");
  EXPECT_EQ(s.Position(), 11);
  s.SetPosition(6);
  s.Write("there, you");
  EXPECT_EQ(s.Data(), "hello there, you");
  // Seeking 2 past the end and then writing leaves a gap of two NUL bytes, for 16 + 2 + 1 = 19
  // bytes.
  s.Seek(2, SeekOrigin::End);
  s.Write("!");
  EXPECT_EQ(s.Data(), std::string("hello there, you\0\0!", 19));
  s.SetPosition(0);
  char buf[5];
  s.ReadExact(buf, 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  // SetSize cuts the data to 3 bytes while the position stays past the new end, so ReadToEnd
  // returns nothing until the position is reset.
  s.SetSize(3);
  EXPECT_EQ(s.ReadToEnd(), "");
  s.SetPosition(0);
  EXPECT_EQ(s.ReadToEnd(), "hel");
  // ReadExact throws when fewer bytes remain than were asked for, and seeking before the start
  // throws.
  EXPECT_THROW(s.ReadExact(buf, 1), StreamError);
  EXPECT_THROW(s.Seek(-1, SeekOrigin::Begin), StreamError);
}

TEST(FileStreamTest, ErrorsNameTheFile) {
  TempFolder dir;
  try {
    FileStream f(dir.File("nope.qt3"), FileStream::Mode::Read);
    FAIL();
  } catch (const StreamError& e) {
    EXPECT_NE(std::string(e.what()).find("nope.qt3"), std::string::npos) << e.what();
  }
  // Opening a folder as a file throws as well.
  EXPECT_THROW(FileStream(dir.Path(), FileStream::Mode::Read), StreamError);
}

TEST(FileStreamTest, CreateReadWriteAndTruncate) {
  TempFolder dir;
  const std::string name = dir.File("a.bin");
  {
    FileStream f(name, FileStream::Mode::Create);
    f.Write("0123456789");
    // SetSize truncates the file on disk, so only 0123 remains for the reopen below.
    f.SetSize(4);
    EXPECT_EQ(f.Size(), 4);
  }
  // ReadWrite keeps the existing content, so a write at the end appends.
  FileStream r(name, FileStream::Mode::ReadWrite);
  r.Seek(0, SeekOrigin::End);
  r.Write("xy");
  r.SetPosition(0);
  EXPECT_EQ(r.ReadToEnd(), "0123xy");
  EXPECT_EQ(ReadFileToString(name), "0123xy");
}

TEST(FileStreamTest, TemporaryFilesArePrivate) {
  TempFolder dir;
  auto t = FileStream::CreateTemporary(dir.Path(), "pages");
  struct stat st {};
  ASSERT_EQ(::stat(t->FileName().c_str(), &st), 0);
  // Temporary files can be read and written by their owner only, and their names start with the
  // folder and the prefix.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(t->FileName().rfind(dir.File("pages"), 0), 0u);
  // A folder that does not exist falls back to the system's temporary folder.
  auto u = FileStream::CreateTemporary(dir.File("missing"), "x", true);
  EXPECT_EQ(u->FileName().rfind(SystemTempDir().string(), 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(u->FileName()));
}

TEST(AtomicFileWriterTest, TheTargetIsReplacedOnlyOnCommit) {
  TempFolder dir;
  const std::string target = dir.File("out.xml");
  test::WriteFile(target, "old");
  {
    // Writes go to a separate stream, and without Commit the target and its folder stay as they
    // were.
    AtomicFileWriter w(target);
    w.GetStream().Write("half");
    // no Commit: the write failed somewhere
  }
  EXPECT_EQ(ReadFileToString(target), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
  // An exception inside the callback propagates, and the target keeps its old content.
  EXPECT_THROW(WriteFileAtomically(target, [](Stream& s) {
                 s.Write("partial");
                 throw StreamError("disk full");
               }),
               StreamError);
  EXPECT_EQ(ReadFileToString(target), "old");
  ::chmod(target.c_str(), 0640);
  WriteFileAtomically(target, [](Stream& s) { s.Write("new"); });
  EXPECT_EQ(ReadFileToString(target), "new");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

}  // namespace
}  // namespace qpx
