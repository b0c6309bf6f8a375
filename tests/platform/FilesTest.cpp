/*
 * Exercises the temporary files and folders (private modes, removal by their owner, moves,
 * Release), WriteFileAtomically (whole replacement, mode keeping, failures, symbolic links), the
 * size limit of ReadFileText, and the program, data and config folder lookups that follow
 * environment variables. ModeOf reads permission bits through stat. Tests that change environment
 * variables restore them afterwards, so later tests see the old values.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/Error.h"
#include "platform/Files.h"

namespace {

namespace fs = std::filesystem;

unsigned ModeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
  // bits.
  return st.st_mode & 07777;
}

TEST(Files, TempFileIsPrivateAndRemovedByItsOwner) {
  qpx::TempFolder dir;
  fs::path path;
  {
    qpx::TempFile f(dir.Path(), "seg", ".bin");
    path = f.Path();
    EXPECT_EQ(path.parent_path(), dir.Path());
    // The name starts with the prefix and a dash and ends with the given extension.
    EXPECT_EQ(path.filename().string().rfind("seg-", 0), 0u);
    EXPECT_EQ(path.extension(), ".bin");
    EXPECT_EQ(ModeOf(path), 0600u);
    f.Write(std::string_view("hello"));
    f.Close();
    EXPECT_EQ(qpx::ReadFileText(path), "hello");
  }
  // Leaving the scope destroys f, which removes its file.
  EXPECT_FALSE(fs::exists(path));

  fs::path kept;
  {
    qpx::TempFile f(dir.Path());
    // Release hands back the path, so the file outlives the TempFile.
    kept = f.Release();
  }
  EXPECT_TRUE(fs::exists(kept));
}

TEST(Files, MovedTempFileIsRemovedOnce) {
  qpx::TempFile a;
  fs::path path = a.Path();
  qpx::TempFile b(std::move(a));
  // The moved-from object's path is empty, so only the last owner, c, removes the file.
  EXPECT_TRUE(a.Path().empty());
  EXPECT_EQ(b.Path(), path);
  {
    qpx::TempFile c = std::move(b);
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST(Files, TempFolderIsPrivateAndRemovedWithItsContents) {
  fs::path path;
  {
    qpx::TempFolder dir;
    path = dir.Path();
    EXPECT_EQ(ModeOf(path), 0700u);
    fs::create_directories(path / "a" / "b");
    std::ofstream(path / "a" / "b" / "f.txt") << "x";
  }
  // Removal is recursive: the nested folders and the file go with the folder.
  EXPECT_FALSE(fs::exists(path));
}

TEST(Files, TempNamesCannotEscapeTheFolder) {
  // A prefix containing "../" is refused, and so is a folder that does not exist.
  EXPECT_THROW(qpx::TempFile(fs::path(), "../x"), qpx::Exception);
  EXPECT_THROW(qpx::TempFile(fs::path("/nonexistent-folder-qpx")), qpx::Exception);
}

TEST(Files, AtomicWriteReplacesWholeFilesAndKeepsTheMode) {
  qpx::TempFolder dir;
  fs::path target = dir.Path() / "out.txt";
  qpx::WriteFileAtomically(target, std::string_view("first"), 0640);
  EXPECT_EQ(qpx::ReadFileText(target), "first");
  // umask can only be read by setting it, so the old mask is put back at once. With a mask of 077,
  // the expected mode is 0640 & ~077 = 0600.
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(ModeOf(target), 0640u & ~mask);
  ::chmod(target.c_str(), 0604);
  // No mode is given here, so the 0604 set by chmod on the existing file is kept.
  qpx::WriteFileAtomically(target, std::string_view("second"));
  EXPECT_EQ(qpx::ReadFileText(target), "second");
  EXPECT_EQ(ModeOf(target), 0604u);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
  // A failed write leaves nothing behind and the target untouched.
  EXPECT_THROW(qpx::WriteFileAtomically(dir.Path() / "missing" / "x.txt", std::string_view("y")), qpx::Exception);
  fs::create_directory(dir.Path() / "sub");
  // The target is a folder, so the write fails. Afterwards only out.txt and sub remain, giving the
  // count of 2.
  EXPECT_THROW(qpx::WriteFileAtomically(dir.Path() / "sub", std::string_view("y")), qpx::Exception);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
}

TEST(Files, AtomicWriteThroughALinkReplacesTheLinkedFile) {
  qpx::TempFolder dir;
  fs::create_directory(dir.Path() / "real");
  qpx::WriteFileAtomically(dir.Path() / "real" / "s.ini", std::string_view("old"));
  fs::create_symlink(dir.Path() / "real" / "s.ini", dir.Path() / "link.ini");
  // The link stays a link, and the file it points to gets the new content.
  qpx::WriteFileAtomically(dir.Path() / "link.ini", std::string_view("new"));
  EXPECT_TRUE(fs::is_symlink(dir.Path() / "link.ini"));
  EXPECT_EQ(qpx::ReadFileText(dir.Path() / "real" / "s.ini"), "new");
}

TEST(Files, ReadFileTextRefusesOversizedFiles) {
  qpx::TempFolder dir;
  qpx::WriteFileAtomically(dir.Path() / "f", std::string_view("0123456789"));
  // The limit is in bytes: 5 is below the file's 10, while exactly 10 is allowed.
  EXPECT_THROW(qpx::ReadFileText(dir.Path() / "f", 5), qpx::FormatError);
  EXPECT_EQ(qpx::ReadFileText(dir.Path() / "f", 10), "0123456789");
  EXPECT_THROW(qpx::ReadFileText(dir.Path() / "none"), qpx::Exception);
}

TEST(Files, ProgramAndDataFolders) {
  EXPECT_EQ(qpx::ProgramPath().filename(), "test_platform");
  EXPECT_TRUE(fs::is_directory(qpx::ProgramDir()));
  const char* old = std::getenv("QPX_DATA_DIR");
  // The value is copied, because setenv may invalidate the pointer that getenv returned.
  std::string saved = old ? old : "";
  ::setenv("QPX_DATA_DIR", "/opt/qpx-data", 1);
  EXPECT_EQ(qpx::DataDir(), fs::path("/opt/qpx-data"));
  ::unsetenv("QPX_DATA_DIR");
  // With the variable unset, the lookup falls back to the share folder under QPX_BINARY_DIR.
  EXPECT_EQ(qpx::DataDir(), fs::path(QPX_BINARY_DIR) / "share");  // the build tree's folder
  // The variable is restored only if it was set before; otherwise it stays unset.
  if (old) ::setenv("QPX_DATA_DIR", saved.c_str(), 1);
}

TEST(Files, ConfigDirFollowsXdgConfigHome) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", "/x/conf", 1);
  // An absolute XDG_CONFIG_HOME is used directly with quillpress appended.
  EXPECT_EQ(qpx::ConfigDir(), fs::path("/x/conf/quillpress"));
  ::setenv("XDG_CONFIG_HOME", "relative/conf", 1);  // ignored: not absolute
  EXPECT_EQ(qpx::ConfigDir().filename(), "quillpress");
  // With the relative value ignored, the folder falls back to quillpress under a .config parent.
  EXPECT_EQ(qpx::ConfigDir().parent_path().filename(), ".config");
  if (old) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
