// The file transport's writes: targets replaced only by complete files, containers assembled in a
// private folder, and the platform's errors when the disk is full or the folder unwritable.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "DeliveryTestUtil.h"
#include "delivery/FileDialog.h"
#include "delivery/IOTransportFile.h"

namespace qpx::test {
namespace {

class FileTransportTest : public ScratchTest {
protected:
  // A write transport whose target is `target` and whose base is the target's folder.
  std::unique_ptr<TqpxIOTransportFile> Writer(const fs::path& target) {
    auto t = TqpxCustomIOTransport::CreateNoRegister<TqpxIOTransportFile>();
    t->FileName = target.string();
    t->BasePath = target.parent_path().string();
    t->FilterAccess = faWrite;
    return t;
  }
  // Runs `body` in a child process; returns what it wrote to the pipe (its error text).
  std::string InChild(const std::function<std::string()>& body) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    // Forking keeps the body's process-wide changes, such as a file size limit or a dropped root
    // user, away from the test runner.
    pid_t pid = ::fork();
    // The child sends its text through the pipe and leaves with _exit, skipping the gtest teardown
    // and atexit handlers it inherited.
    if (pid == 0) {
      ::close(fds[0]);
      std::string text;
      try {
        text = body();
      } catch (const std::exception& e) {
        text = std::string("exception: ") + e.what();
      }
      (void)!::write(fds[1], text.data(), text.size());
      ::_exit(0);
    }
    ::close(fds[1]);
    // Reads until EOF, which arrives only because the parent closed its own write end first.
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal instead of exiting fails here.
    EXPECT_TRUE(WIFEXITED(status));
    return out;
  }
};

TEST_F(FileTransportTest, AFailedOrUnfinishedTransferLeavesTheOldTargetAndNoPartialFile) {
  fs::path dir = Dir() / "out";
  fs::create_directory(dir);
  WriteAll(dir / "report.pdf", "previous");
  WriteAll(dir / "part.txt", "previous part");
  struct Case {
    const char* label;
    bool markFailed, freeStream;
  };
  // Two ways to abort: mark the transfer failed and free the streams, or never free them. Both
  // must leave the old contents and no temporary file beside them.
  for (Case c : {Case{"marked failed, then freed", true, true}, Case{"never freed", false, false}}) {
    SCOPED_TRACE(c.label);
    auto t = Writer(dir / "report.pdf");
    ASSERT_TRUE(t->OpenFilter());
    Stream* main = t->GetStream();
    Stream* part = t->GetStream("part.txt");
    main->Write("half a new fi");
    part->Write("half a new pa");
    if (c.markFailed) t->TransferFailed();
    if (c.freeStream) {
      t->FreeStream(main);
      t->FreeStream(part);
    }
    t->CloseFilter();
    EXPECT_EQ(ReadAll(dir / "report.pdf"), "previous");
    EXPECT_EQ(ReadAll(dir / "part.txt"), "previous part");
    // The exact listing shows that no temporary sibling was left.
    EXPECT_EQ(ListTree(dir), (std::set<std::string>{"part.txt", "report.pdf"}));
  }
  // The same transfer completed replaces both, keeping the old file's permissions.
  fs::permissions(dir / "report.pdf", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The completed run: after FreeStream the target shows in WrittenFiles.
  auto t = Writer(dir / "report.pdf");
  ASSERT_TRUE(t->OpenFilter());
  Stream* main = t->GetStream();
  main->Write("complete");
  t->FreeStream(main);
  EXPECT_EQ(t->WrittenFiles(), (std::vector<std::string>{(dir / "report.pdf").string()}));
  t->CloseFilter();
  EXPECT_EQ(ReadAll(dir / "report.pdf"), "complete");
  // The replaced file keeps the permissions the old one had.
  EXPECT_EQ(fs::status(dir / "report.pdf").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ExpectTmpEmpty();
}

TEST_F(FileTransportTest, AFullDiskGivesThePlatformErrorNamingTheFileAndTheOldTargetSurvives) {
  fs::path dir = Dir() / "out";
  fs::create_directory(dir);
  WriteAll(dir / "out.xlsx", "previous workbook");
  WriteAll(dir / "sheet.xml", "previous sheet");
  // An empty name writes the main target, sheet.xml a named part; each gets its own child process.
  for (std::string name : {std::string(), std::string("sheet.xml")}) {
    SCOPED_TRACE(name.empty() ? "main target" : name);
    std::string text = InChild([&] {
      // A disk that takes 4 KiB per file.
      ::signal(SIGXFSZ, SIG_IGN);
      // A 4096-byte RLIMIT_FSIZE makes the 64 KiB write fail, and ignoring SIGXFSZ turns that into
      // an error instead of killing the child.
      rlimit lim{4096, 4096};
      ::setrlimit(RLIMIT_FSIZE, &lim);
      auto t = Writer(dir / "out.xlsx");
      std::string result = "no error";
      t->OpenFilter();
      Stream* s = t->GetStream(name);
      try {
        s->Write(std::string(64 * 1024, 'x'));
        t->FreeStream(s);
      } catch (const std::exception& e) {
        // The stream is still freed after marking the transfer failed, so no partial file replaces
        // the old one.
        t->TransferFailed();
        t->FreeStream(s);
        result = e.what();
      }
      t->CloseFilter();
      return result;
    });
    // The error text must carry the platform's message and the name of the file being written.
    EXPECT_NE(text.find("File too large"), std::string::npos) << text;
    EXPECT_NE(text.find(name.empty() ? "out.xlsx" : "sheet.xml"), std::string::npos) << text;
  }
  EXPECT_EQ(ReadAll(dir / "out.xlsx"), "previous workbook");
  EXPECT_EQ(ReadAll(dir / "sheet.xml"), "previous sheet");
  EXPECT_EQ(ListTree(dir), (std::set<std::string>{"out.xlsx", "sheet.xml"}));
  ExpectTmpEmpty();
}

TEST_F(FileTransportTest, AnUnwritableFolderGivesThePlatformErrorNamingTheFile) {
  fs::path dir = Dir() / "locked";
  fs::create_directory(dir);
  WriteAll(dir / "out.pdf", "previous");
  // Others may only enter the scratch folder and only read and enter dir, so a child running as an
  // unprivileged user reaches dir but cannot create files in it.
  fs::permissions(Dir(), fs::perms::owner_all | fs::perms::others_exec);
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                           fs::perms::others_exec);
  std::string text = InChild([&] {
    // root writes anywhere: the child gives that up first.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return std::string("no setuid");
    auto t = Writer(dir / "out.pdf");
    t->OpenFilter();
    std::string result = "no error";
    try {
      Stream* s = t->GetStream();
      s->Write("new");
      t->FreeStream(s);
    } catch (const std::exception& e) {
      result = e.what();
    }
    t->CloseFilter();
    return result;
  });
  // Write permission is restored so the fixture can delete the scratch folder.
  fs::permissions(dir, fs::perms::owner_all);
  EXPECT_NE(text.find("Permission denied"), std::string::npos) << text;
  EXPECT_NE(text.find("out.pdf"), std::string::npos) << text;
  EXPECT_EQ(ReadAll(dir / "out.pdf"), "previous");
  EXPECT_EQ(ListTree(dir), (std::set<std::string>{"out.pdf"}));
}

TEST_F(FileTransportTest, PartsAssembledInATemporaryContainerAreListedReopenedAndRemoved) {
  auto t = Writer(Dir() / "book.xlsx");
  ASSERT_TRUE(t->OpenFilter());
  // TempFilter gives a second transport based in a new folder under TMPDIR, where parts are
  // assembled before being packed into the main target.
  TqpxCustomIOTransport& parts = t->TempFilter();
  fs::path folder = parts.BasePath;
  EXPECT_EQ(folder.parent_path(), Tmp());
  ASSERT_TRUE(parts.CreateContainer("xl"));
  ASSERT_TRUE(parts.CreateContainer("_rels"));
  for (const char* name : {"xl\\workbook.xml", "_rels\\.rels", "[Content_Types].xml"}) {
    Stream* s = parts.GetStream(name);
    s->Write(std::string("<") + name + "/>");
  }
  std::vector<std::string> open;
  // true lists only streams still open, here all three.
  parts.CopyStreamsNames(open, true);
  EXPECT_EQ(open.size(), 3u);
  // After CloseAllStreams nothing is loaded; LoadClosedStreams reopens the closed files so
  // LoadStreamsList returns them again.
  parts.CloseAllStreams();
  std::vector<std::pair<std::string, Stream*>> streams;
  parts.LoadStreamsList(streams);
  EXPECT_TRUE(streams.empty());
  parts.LoadClosedStreams();
  parts.LoadStreamsList(streams);
  ASSERT_EQ(streams.size(), 3u);
  std::string packed;
  // Names come back as full paths, in the order the expected string shows, and each part holds the
  // name it was written under.
  for (auto& [name, s] : streams) packed += fs::relative(name, folder).generic_string() + "=" + s->ReadToEnd() + ";";
  EXPECT_EQ(packed, "[Content_Types].xml=<[Content_Types].xml/>;_rels/.rels=<_rels\\.rels/>;xl/workbook.xml=<xl\\workbook.xml/>;");
  Stream* out = t->GetStream();
  out->Write(packed);
  t->FreeStream(out);
  t->CloseFilter();
  // Closing the outer transport removes the parts folder as well.
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(ReadAll(Dir() / "book.xlsx"), packed);
  ExpectTmpEmpty();
}

TEST_F(FileTransportTest, StagedStreamsOfADeliveringTransportLiveInItsInternalFilter) {
  auto t = TqpxCustomIOTransport::CreateNoRegister<TqpxIOTransportFile>();
  t->FilterAccess = faWrite;
  // With no base or target set, the staged stream is created in an internal filter the transport
  // owns, yet it counts in the transport's own tree.
  Stream* s = t->GetStagedStream("mail\\attachment.pdf");
  s->Write("attached");
  fs::path staged = fs::path(t->InternalFilter().BasePath) / "mail" / "attachment.pdf";
  EXPECT_EQ(t->RootNode().FilesCount(), 1);
  t->FreeStream(s);
  EXPECT_EQ(ReadAll(staged), "attached");
  // Given back once: the staging tree no longer holds it, and nothing is freed twice.
  EXPECT_EQ(t->InternalFilter().RootNode().Find(s, true), nullptr);
  // Staged names are held to the same confinement checks.
  EXPECT_THROW(t->GetStagedStream("../escape"), EIOTransportError);
  t->CloseFilter();
  // CloseFilter disposes of the internal filter.
  EXPECT_FALSE(t->HasInternalFilter());
  ExpectTmpEmpty();
}

TEST_F(FileTransportTest, ContainersCanBeSelectedAndDeleted) {
  auto t = Writer(Dir() / "x.out");
  t->CreateTempContainer();
  ASSERT_TRUE(t->CreateContainer("pics"));
  ASSERT_TRUE(t->CreateContainer("pics\\big"));
  // Selecting a container that does not exist fails.
  EXPECT_FALSE(t->SetCurrentContainer("nope"));
  ASSERT_TRUE(t->SetCurrentContainer("pics"));
  EXPECT_EQ(&t->CurrentContainer(), t->RootNode().Find("pics"));
  Stream* s = t->GetStream("big\\1.png");  // below the current container
  t->FreeStream(s);
  EXPECT_TRUE(fs::exists(fs::path(t->BasePath) / "pics" / "big" / "1.png"));
  // Names here are relative to the current container pics; deleting big removes its folder and
  // file from disk and from the counts.
  t->DeleteContainer("big");
  EXPECT_FALSE(fs::exists(fs::path(t->BasePath) / "pics" / "big"));
  EXPECT_EQ(t->RootNode().FilesCount(), 0);
  // An empty name selects the root node again.
  ASSERT_TRUE(t->SetCurrentContainer(""));
  EXPECT_EQ(&t->CurrentContainer(), &t->RootNode());
  t->FreeTempContainer();
  ExpectTmpEmpty();
}


TEST(DialogFilter, SplitsDescriptionsAndMasks) {
  struct Case {
    std::string filter;
    std::vector<std::pair<std::string, std::vector<std::string>>> expected;
  };
  // Entries alternate description and mask, separated by |; masks split on ; with spaces trimmed.
  // A description without a mask gets *, and an empty description takes the mask text.
  const Case cases[] = {
      {"", {}},
      {"Prepared report (*.qv3)|*.qv3", {{"Prepared report (*.qv3)", {"*.qv3"}}}},
      {"Pictures|*.png; *.jpg ;*.bmp|All|*.*",
       {{"Pictures", {"*.png", "*.jpg", "*.bmp"}}, {"All", {"*.*"}}}},
      // A description missing its mask, and an empty description.
      {"Report files", {{"Report files", {"*"}}}},
      {"|*.csv", {{"*.csv", {"*.csv"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    auto got = ParseDialogFilter(c.filter);
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].description, c.expected[i].first);
      EXPECT_EQ(got[i].masks, c.expected[i].second);
    }
  }
}

}  // namespace
}  // namespace qpx::test
