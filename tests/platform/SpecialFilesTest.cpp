// Files that are not regular files, on both sides: readers refuse them without blocking, writers
// never rename over them, and a signal never leaves a temporary file behind.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/Stream.h"

namespace qpx {
namespace {

namespace fs = std::filesystem;

std::size_t CountEntries(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// Reads a FIFO to its end on another thread.
std::future<std::string> ReadFifo(const fs::path& fifo) {
  return std::async(std::launch::async, [fifo] {
    int fd = ::open(fifo.c_str(), O_RDONLY);
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return got;
  });
}

TEST(SpecialFiles, EveryReaderRefusesWhatIsNotARegularFile) {
  TempFolder dir;
  const fs::path fifo = dir.Path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(dir.Path() / "folder");
  struct Reader {
    const char* name;
    std::function<void(const std::string&)> read;
  };
  const Reader readers[] = {
      {"ReadFileText", [](const std::string& p) { ReadFileText(p); }},
      {"ReadFileToString", [](const std::string& p) { ReadFileToString(p); }},
      {"FileStream Read", [](const std::string& p) { FileStream f(p, FileStream::Mode::Read); }},
      {"FileStream ReadWrite", [](const std::string& p) { FileStream f(p, FileStream::Mode::ReadWrite); }},
  };
  // A FIFO nobody writes would block the open, /dev/zero never ends, a terminal waits for input.
  for (const std::string& path : std::vector<std::string>{fifo.string(), "/dev/zero", "/dev/null",
                                                         (dir.Path() / "folder").string()}) {
    for (const Reader& r : readers) {
      SCOPED_TRACE(std::string(r.name) + " " + path);
      try {
        r.read(path);
        ADD_FAILURE() << "no error";
      } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        const bool said = std::string(e.what()).find("not a regular file") != std::string::npos ||
                          std::string(e.what()).find("Is a directory") != std::string::npos;
        EXPECT_TRUE(said) << e.what();
      }
    }
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST(SpecialFiles, WholeFileReadsHaveASizeLimit) {
  TempFolder dir;
  const fs::path f = dir.Path() / "f";
  WriteFileAtomically(f, std::string_view("0123456789"));
  EXPECT_EQ(ReadFileToString(f.string(), 10), "0123456789");
  try {
    ReadFileToString(f.string(), 9);
    ADD_FAILURE() << "no error";
  } catch (const StreamError& e) {
    EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
  }
  EXPECT_THROW(ReadFileText(f, 9), FormatError);
}

TEST(SpecialFiles, ASymbolicLinkAtTheTargetHasItsTargetReplaced) {
  TempFolder dir;
  fs::create_directory(dir.Path() / "real");
  WriteFileAtomically(dir.Path() / "real" / "t.xml", std::string_view("old"));
  fs::create_symlink("real/t.xml", dir.Path() / "link.xml");  // relative, as users make them
  fs::create_symlink("real/new.xml", dir.Path() / "dangling.xml");
  for (const char* link : {"link.xml", "dangling.xml"}) {
    SCOPED_TRACE(link);
    AtomicFileWriter w((dir.Path() / link).string());
    w.GetStream().Write(std::string_view("new"));
    w.Commit();
    EXPECT_TRUE(fs::is_symlink(dir.Path() / link));
    EXPECT_EQ(ReadFileToString((dir.Path() / link).string()), "new");
  }
  EXPECT_EQ(ReadFileToString((dir.Path() / "real" / "t.xml").string()), "new");
  EXPECT_EQ(CountEntries(dir.Path() / "real"), 2u);  // no temporary file left beside them
}

TEST(SpecialFiles, AFifoAtTheTargetIsWrittenThroughOrRefused) {
  TempFolder dir;
  const fs::path fifo = dir.Path() / "out";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Nobody reads: a clear error at once instead of a hang, and the FIFO stays.
  try {
    AtomicFileWriter w(fifo.string());
    ADD_FAILURE() << "no error";
  } catch (const StreamError& e) {
    EXPECT_NE(std::string(e.what()).find("no process reads the FIFO"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
  // With a reader, the reader receives the bytes.
  auto got = ReadFifo(fifo);
  std::unique_ptr<AtomicFileWriter> w;
  for (int i = 0; i < 500 && !w; ++i) {  // until the reader has opened its end
    try {
      w = std::make_unique<AtomicFileWriter>(fifo.string());
    } catch (const StreamError&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->WritesThrough());
  w->GetStream().Write(std::string_view("through the pipe"));
  w->Commit();
  w.reset();
  EXPECT_EQ(got.get(), "through the pipe");
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(CountEntries(dir.Path()), 1u);
}

TEST(SpecialFiles, ACharacterDeviceAtTheTargetIsWrittenThrough) {
  AtomicFileWriter w("/dev/null");
  w.GetStream().Write(std::string_view("discarded"));
  w.Commit();
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  // Block devices, sockets and folders are refused.
  TempFolder dir;
  EXPECT_THROW(AtomicFileWriter(dir.Path().string()), StreamError);
}

TEST(SpecialFiles, ADeviceNodeOfOurOwnSurvives) {
  TempFolder dir;
  const fs::path node = dir.Path() / "null";
  if (::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
    GTEST_SKIP() << "cannot create a device node here (mknod needs root with CAP_MKNOD): " << std::strerror(errno);
  AtomicFileWriter w(node.string());
  w.GetStream().Write(std::string_view("x"));
  w.Commit();
  EXPECT_TRUE(fs::is_character_file(node));
  EXPECT_EQ(CountEntries(dir.Path()), 1u);
}

// A child writes a temporary file and is then ended by a signal: the file must be gone, and the
// child must still die of the signal.
TEST(SpecialFiles, ASignalRemovesTheTemporaryFiles) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    TempFolder dir;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(ready[0]);
      AtomicFileWriter w((dir.Path() / "out.xml").string());
      w.GetStream().Write(std::string(100000, 'x'));
      TempFile t(dir.Path(), "other");
      ::write(ready[1], "1", 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(CountEntries(dir.Path()), 2u);  // the writer's and the TempFile's
    ::kill(pid, sig);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_EQ(CountEntries(dir.Path()), 0u);
  }
}

}  // namespace
}  // namespace qpx
