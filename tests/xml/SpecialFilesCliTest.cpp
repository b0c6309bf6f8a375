// qpx against special files and hostile sizes, as users (and attackers) drive it: outputs that are
// links, devices or FIFOs, inputs that never end, and a document nested a million deep.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>

#include "TestUtil.h"
#include "support/QpxRun.h"

namespace qpx {
namespace {

// Bundles a time limit with the text fed to the program's standard input.
test::RunOptions Limit(double seconds, std::string stdinText = {}) {
  test::RunOptions o;
  o.timeoutSeconds = seconds;
  o.stdinText = std::move(stdinText);
  return o;
}

namespace fs = std::filesystem;
using test::RunQpx;
using test::TempFolder;

// A one-page report; outputs are checked for the TqpxReportPage text it contains.
constexpr const char* kTemplate =
    "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n"
    "<TqpxReport><TqpxReportPage Name=\"Page1\"/></TqpxReport>\r\n";

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Opening a FIFO for reading blocks until a writer opens it, so the reader runs on its own thread.
// It reads until the writer closes and read returns 0.
std::future<std::string> ReadFifo(const std::string& fifo) {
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

// Both writing commands, with the same input template.
std::vector<std::vector<std::string>> Writers(const std::string& in, const std::string& out) {
  return {{"xml", "format", in, out}, {"convert", in, out}};
}

TEST(SpecialFilesCli, ALinkAtOutHasItsTargetReplaced) {
  TempFolder dir;
  const std::string in = dir.File("in.qt3");
  WriteText(in, kTemplate);
  fs::create_directory(dir.File("real"));
  for (const auto& args : Writers(in, dir.File("link.qt3"))) {
    SCOPED_TRACE(args[0]);
    // Reset for each command: the link's target holds stale text and the link is recreated.
    WriteText(dir.File("real/t.qt3"), "old");
    fs::remove(dir.File("link.qt3"));
    fs::create_symlink("real/t.qt3", dir.File("link.qt3"));
    auto r = RunQpx(args, Limit(60));
    EXPECT_EQ(r.exitCode, 0) << r.Output();
    // The link itself must survive, with its target holding the new report.
    EXPECT_TRUE(fs::is_symlink(dir.File("link.qt3")));
    std::string written = ReadFileToString(dir.File("real/t.qt3"));
    EXPECT_NE(written.find("TqpxReportPage"), std::string::npos) << written;
    // Only t.qt3 may remain in real, so no temporary file is left beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.File("real")), {}), 1);
  }
}

TEST(SpecialFilesCli, AFifoAtOutStaysAFifo) {
  TempFolder dir;
  const std::string in = dir.File("in.qt3");
  WriteText(in, kTemplate);
  const std::string fifo = dir.File("out.qt3");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const auto& args : Writers(in, fifo)) {
    SCOPED_TRACE(args[0]);
    // Nobody reads: refused at once.
    auto r = RunQpx(args, Limit(60));
    EXPECT_EQ(r.exitCode, 1) << r.Output();
    // The error message must name the cause.
    EXPECT_NE(r.Output().find("no process reads the FIFO"), std::string::npos) << r.Output();
    EXPECT_TRUE(fs::is_fifo(fifo));
    // A reader receives the output.
    auto got = ReadFifo(fifo);
    r = RunQpx(args, Limit(60));
    EXPECT_EQ(r.exitCode, 0) << r.Output();
    EXPECT_NE(got.get().find("TqpxReportPage"), std::string::npos);
    EXPECT_TRUE(fs::is_fifo(fifo));
  }
  // Only the input and the FIFO remain: nothing was renamed over the FIFO or left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), {}), 2);
}

TEST(SpecialFilesCli, ADeviceAtOutStaysADevice) {
  TempFolder dir;
  const std::string in = dir.File("in.qt3");
  WriteText(in, kTemplate);
  const std::string node = dir.File("null");
  // Creating the node needs privileges the test may lack, in which case the test is skipped.
  if (::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
    GTEST_SKIP() << "cannot create a device node here (mknod needs root with CAP_MKNOD): " << std::strerror(errno);
  for (const auto& args : Writers(in, node)) {
    SCOPED_TRACE(args[0]);
    auto r = RunQpx(args, Limit(60));
    EXPECT_EQ(r.exitCode, 0) << r.Output();
    struct stat st {};
    ASSERT_EQ(::stat(node.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    // The node keeps its device numbers, so it was written through rather than replaced by a
    // regular file.
    EXPECT_EQ(st.st_rdev, ::makedev(1, 3));
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), {}), 2);
}

TEST(SpecialFilesCli, DevNullAtOutIsWrittenThrough) {
  TempFolder dir;
  const std::string in = dir.File("in.qt3");
  WriteText(in, kTemplate);
  for (const auto& args : Writers(in, "/dev/null")) {
    SCOPED_TRACE(args[0]);
    auto r = RunQpx(args, Limit(60));
    EXPECT_EQ(r.exitCode, 0) << r.Output();
    // /dev/null must still be a character device afterwards.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
  }
}

// Inputs that would block or never end: each command ends at once with a clear error.
TEST(SpecialFilesCli, SpecialFilesAsInputAreRefused) {
  TempFolder dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // ParentReport references to /dev/zero or the FIFO check that paths named inside a template are
  // refused, just like paths given directly.
  const std::string parentZero = dir.File("child-zero.qt3");
  WriteText(parentZero, "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>"
                        "<TqpxReport ParentReport=\"/dev/zero\"/>");
  const std::string parentFifo = dir.File("child-fifo.qt3");
  WriteText(parentFifo, "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>"
                        "<TqpxReport ParentReport=\"" + fifo + "\"/>");
  const std::vector<std::vector<std::string>> runs = {
      {"xml", "format", "/dev/zero"},
      {"xml", "format", fifo, dir.File("o.xml")},
      {"check", "/dev/zero"},
      {"check", fifo},
      {"check", parentZero},
      {"check", parentFifo},
      {"convert", parentZero, dir.File("o.qt3")},
      {"script", "run", "/dev/zero"},
      {"script", "run", fifo},
      {"script", "parse", "/dev/stdin"},
      {"strings", "SInvalidInteger", "--lang", "/dev/zero"},
  };
  for (const auto& args : runs) {
    std::string line;
    for (const auto& a : args) line += a + " ";
    SCOPED_TRACE(line);
    // Every run gets stdin text, so the /dev/stdin case has input to read. The 30-second limit
    // turns a hang into timedOut.
    auto r = RunQpx(args, Limit(30, "begin end."));
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1) << r.Output();
    // Either message is accepted as a clear error.
    const bool clear = r.Output().find("not a regular file") != std::string::npos ||
                       r.Output().find("no such file") != std::string::npos;
    EXPECT_TRUE(clear) << r.Output();
  }
  // No refused run may leave an output file behind.
  EXPECT_FALSE(fs::exists(dir.File("o.xml")));
  EXPECT_FALSE(fs::exists(dir.File("o.qt3")));
}

// Indenting stops at a fixed depth: the layout of a million nested elements stays a small
// multiple of the input instead of two blanks per level per line (a terabyte).
TEST(SpecialFilesCli, AMillionDeepDocumentFormatsWithinAFewTimesItsSize) {
  TempFolder dir;
  const std::string in = dir.File("deep.xml");
  // Each level adds seven bytes, three for <a> and four for </a>, and the reserve adds room for
  // the header.
  constexpr int kDepth = 1000000;
  {
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>";
    text.reserve(static_cast<std::size_t>(kDepth) * 7 + 64);
    for (int i = 0; i < kDepth; ++i) text += "<a>";
    for (int i = 0; i < kDepth; ++i) text += "</a>";
    WriteText(in, text);
  }
  const std::string out = dir.File("out.xml");
  // A generous limit for a loaded sanitizer build; the old layout would write for hours.
  auto r = RunQpx({"xml", "format", in, out}, Limit(300));
  ASSERT_FALSE(r.timedOut);
  ASSERT_EQ(r.exitCode, 0) << r.Output();
  const auto inSize = fs::file_size(in), outSize = fs::file_size(out);
  // The formatted output may be at most 64 times the size of the input.
  EXPECT_LE(outSize, 64 * inSize);
  // Deep lines carry the same fixed indent.
  std::ifstream f(out, std::ios::binary);
  std::string line;
  std::size_t lines = 0, widest = 0;
  while (std::getline(f, line)) {
    ++lines;
    // Counts each line's leading spaces; the widest indent in the file must equal the fixed cap of
    // 64.
    widest = std::max(widest, line.find_first_not_of(' '));
  }
  EXPECT_EQ(lines, 2u * kDepth);  // the header, two lines per level, one for the innermost
  EXPECT_EQ(widest, 64u);
}

}  // namespace
}  // namespace qpx
