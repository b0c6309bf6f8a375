// Names that try to leave the base folder are refused, whatever the direction of the transfer, and
// nothing appears outside the base.
#include <unistd.h>

#include "DeliveryTestUtil.h"
#include "delivery/IOTransportFile.h"

namespace qpx::test {
namespace {

// Builds base with a subfolder a, a sibling base-outside holding a sentinel file, and two links
// inside base that lead out: link to the folder and flink to the file.
class ConfinementTest : public ScratchTest {
protected:
  void SetUp() override {
    ScratchTest::SetUp();
    base_ = Dir() / "base";
    // The outside folder's path begins with the base path's text, which the "base prefix without
    // boundary" case depends on.
    outside_ = Dir() / "base-outside";
    fs::create_directories(base_ / "a");
    fs::create_directories(outside_);
    WriteAll(outside_ / "secret.txt", "sentinel");
    fs::create_directory_symlink(outside_, base_ / "link");
    fs::create_symlink(outside_ / "secret.txt", base_ / "flink");
  }
  // Each call gives a new unregistered file transport confined to base_; FileName is main.out in
  // the scratch folder, outside the base.
  std::unique_ptr<TqpxIOTransportFile> Make(TqpxFilterAccess access) {
    auto t = TqpxCustomIOTransport::CreateNoRegister<TqpxIOTransportFile>();
    t->BasePath = base_.string();
    t->FileName = (Dir() / "main.out").string();
    t->FilterAccess = access;
    return t;
  }
  fs::path base_, outside_;
};

struct Hostile {
  const char* label;
  std::string name;
};

// Each entry pairs a trace label with a name that is malformed (NUL, control characters, dot or
// empty pieces, drive or UNC forms) or that resolves outside the base, either by its text or
// through a link.
std::vector<Hostile> HostileNames(const fs::path& dir) {
  std::string base = (dir / "base").string();
  return {
      {"dotdot slash", "../x"},
      {"dotdot backslash", "..\\x"},
      {"down and up slash", "a/../../x"},
      {"down and up backslash", "a\\..\\..\\x"},
      {"dot piece", "./x"},
      {"dot piece inside", "a/./x"},
      {"empty piece", "a//x"},
      {"trailing separator", "a/x/"},
      {"absolute outside", (dir / "base-outside" / "x").string()},
      {"base prefix without boundary", base + "-outside/x"},
      {"base then dotdot", base + "/../base-outside/x"},
      {"drive prefix", "C:\\x"},
      {"drive relative", "c:x"},
      {"drive after separator", "\\C:\\x"},
      {"UNC", "\\\\server\\share\\x"},
      {"root", "/x"},
      {"NUL inside", std::string("x\0y", 3)},
      {"newline", "x\ny"},
      {"tab", "a/x\ty"},
      {"DEL", "x\x7Fy"},
      {"link folder out", "link/x"},
      {"link folder out backslash", "link\\x"},
      {"link file out", "flink"},
      {"only a separator", "\\"},
  };
}

// Every hostile name is tried for writing and for reading on a new transport. The tree snapshot
// taken first must match at the end, so no file, folder or temporary file appeared anywhere in the
// scratch folder.
TEST_F(ConfinementTest, EveryHostileNameIsRefusedInBothDirectionsAndNothingLeavesTheBase) {
  std::set<std::string> before = ListTree(Dir());
  for (const Hostile& h : HostileNames(Dir())) {
    for (TqpxFilterAccess access : {faWrite, faRead}) {
      SCOPED_TRACE(std::string(h.label) + (access == faWrite ? " (write)" : " (read)"));
      auto t = Make(access);
      ASSERT_TRUE(t->OpenFilter());
      bool refused = false;
      try {
        Stream* s = t->GetStream(h.name);
        // Reached only when GetStream accepted the name; refused then stays false and the
        // expectation below fails.
        s->Write("pwned");
        t->FreeStream(s);
      } catch (const StreamError& e) {
        refused = true;
        std::string text = e.what();
        // The refusal must carry one of these two messages, so an unrelated StreamError does not
        // pass as a refusal.
        bool namesIt = text.find("Unable to parse path : \"") != std::string::npos ||
                       text.find("link or leave the base folder") != std::string::npos;
        EXPECT_TRUE(namesIt) << text;
      }
      t->CloseFilter();
      EXPECT_TRUE(refused);
      // A refused name must not leave a file node in the transport's tree.
      EXPECT_EQ(t->RootNode().FilesCount(), 0);
    }
  }
  EXPECT_EQ(ListTree(Dir()), before);
  EXPECT_EQ(ReadAll(outside_ / "secret.txt"), "sentinel");
  ExpectTmpEmpty();
}

TEST_F(ConfinementTest, HostileContainersAreRefusedToo) {
  std::set<std::string> before = ListTree(Dir());
  // Container names get the same checks, including backslash climbs and control characters;
  // CreateContainer is called here without OpenFilter.
  for (const char* name : {"..", "a/..", "../up", "link/x", "a\\b\\..\\..\\..\\y", "x\ny"}) {
    SCOPED_TRACE(name);
    auto t = Make(faWrite);
    EXPECT_THROW(t->CreateContainer(name), StreamError);
    t->CloseFilter();
  }
  EXPECT_EQ(ListTree(Dir()), before);
}

TEST_F(ConfinementTest, ValidNamesLandBelowTheBase) {
  // The controls: the same transport writes where it should, so the refusals above mean something.
  auto t = Make(faWrite);
  ASSERT_TRUE(t->OpenFilter());
  // Slashes and backslashes both separate pieces, an absolute path inside the base is taken as is,
  // a leading backslash is dropped, and a colon after the first piece stays in the file name.
  for (const std::string& name : {std::string("ok.txt"), std::string("sub\\dir/x.txt"),
                                  (base_ / "a" / "abs.txt").string(), std::string("\\lead.txt"),
                                  std::string("a/b:c.txt")}) {
    Stream* s = t->GetStream(name);
    s->Write(name);
    t->FreeStream(s);
  }
  t->CloseFilter();
  EXPECT_EQ(ReadAll(base_ / "ok.txt"), "ok.txt");
  EXPECT_EQ(ReadAll(base_ / "sub" / "dir" / "x.txt"), "sub\\dir/x.txt");
  EXPECT_EQ(ReadAll(base_ / "a" / "abs.txt"), (base_ / "a" / "abs.txt").string());
  EXPECT_EQ(ReadAll(base_ / "lead.txt"), "\\lead.txt");
  EXPECT_TRUE(fs::exists(base_ / "a" / "b:c.txt"));
  // Written through a temporary file beside the target: nothing else is left.
  for (const auto& name : ListTree(base_)) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

TEST_F(ConfinementTest, AFolderSwappedForALinkDuringTheTransferIsRefused) {
  // The transport keeps the folder of the last stream open; a swap at any level must still be
  // seen, also when the link leads back to the very folder that was moved out of the base.
  struct Case {
    const char* first;
    const char* second;
    bool linkToMoved;
  };
  // The first two cases differ only in where the link leads; the third opens a folder two levels
  // down, so the swapped folder is an ancestor of the one in use.
  const Case cases[] = {
      {"a\\one.txt", "a\\two.txt", false},
      {"a\\one.txt", "a\\two.txt", true},
      {"a\\b\\one.txt", "a\\b\\two.txt", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.second) + (c.linkToMoved ? " (link to the moved folder)" : ""));
    auto t = Make(faWrite);
    ASSERT_TRUE(t->OpenFilter());
    // The first write makes the transport hold a (or a\b) before the swap.
    Stream* s = t->GetStream(c.first);
    s->Write("1");
    t->FreeStream(s);
    // Someone replaces base/a by a link to the outside while the transfer runs.
    fs::rename(base_ / "a", Dir() / "a-moved");
    fs::create_directory_symlink(c.linkToMoved ? Dir() / "a-moved" : outside_, base_ / "a");
    // Snapshots taken after the swap; the refused GetStream must add nothing to either folder.
    std::set<std::string> outsideBefore = ListTree(outside_);
    std::set<std::string> movedBefore = ListTree(Dir() / "a-moved");
    EXPECT_THROW(t->GetStream(c.second), EIOTransportError);
    t->CloseFilter();
    EXPECT_EQ(ListTree(outside_), outsideBefore);
    EXPECT_EQ(ListTree(Dir() / "a-moved"), movedBefore);
    // Keeps the check above from passing on an empty folder: one.txt from the first stream is
    // there.
    EXPECT_FALSE(movedBefore.empty());
    // fs::remove deletes the link itself, not its target, so the next case can create base/a
    // again.
    fs::remove(base_ / "a");
    fs::remove_all(Dir() / "a-moved");
    ExpectTmpEmpty();
  }
}

TEST_F(ConfinementTest, ATemporaryContainerIsPrivateAndGoesWithItsFiles) {
  auto t = Make(faWrite);
  t->CreateTempContainer();
  // CreateTempContainer points BasePath at a new folder directly under TMPDIR, which the fixture
  // set to Tmp().
  fs::path folder = t->BasePath;
  ASSERT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(folder.parent_path(), Tmp());
  // Only the owner may read, write or enter the folder, and its files are owner read-write only.
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  ASSERT_TRUE(t->CreateContainer("xl"));
  Stream* s = t->GetStream("xl\\workbook.xml");
  s->Write("<workbook/>");
  EXPECT_EQ(fs::status(folder / "xl" / "workbook.xml").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // A link planted in the container is removed, never followed.
  fs::create_directory_symlink(outside_, folder / "xl" / "planted");
  t->FreeStream(s);
  // FreeTempContainer deletes the folder and its files; the intact sentinel shows the planted link
  // was removed without recursing into its target.
  t->FreeTempContainer();
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(ReadAll(outside_ / "secret.txt"), "sentinel");
  ExpectTmpEmpty();
}

}  // namespace
}  // namespace qpx::test
