#pragma once
// Temporary files and folders owned by RAII objects, atomic file replacement, and the folders
// the program finds its data and settings in.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace qpx {

// $TMPDIR when it names a folder, else /tmp.
std::filesystem::path SystemTempDir();

// A new file with a unique name, mode 0600, open for reading and writing; removed (and closed)
// when the owner goes, unless Release() kept it.
class TempFile {
public:
  // In `dir` (empty: SystemTempDir()), named prefix + random part + suffix.
  explicit TempFile(const std::filesystem::path& dir = {}, std::string_view prefix = "qpx", std::string_view suffix = "");
  ~TempFile();
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  int Fd() const { return fd_; }
  // Appends all bytes at the current position; throws an Exception naming the file on failure.
  void Write(std::span<const std::uint8_t> bytes);
  void Write(std::string_view text);
  // Flushes to disk and closes the descriptor; the file stays until the owner goes.
  void Close();
  // Keeps the file: the owner no longer removes it. Returns its path.
  std::filesystem::path Release();

private:
  void Reset() noexcept;
  std::filesystem::path path_;
  int fd_ = -1;
  int slot_ = -1;  // RegisterTempPath's
};

// A new folder with a unique name, mode 0700; removed with everything in it when the owner goes.
class TempFolder {
public:
  explicit TempFolder(const std::filesystem::path& parent = {}, std::string_view prefix = "qpx");
  ~TempFolder();
  TempFolder(TempFolder&& other) noexcept;
  TempFolder& operator=(TempFolder&& other) noexcept;
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path Release();

private:
  void Reset() noexcept;
  std::filesystem::path path_;
};

// Replaces (or creates) `path` with `bytes`: written to a temporary file in the same folder,
// synced and renamed over the target, so readers see the old or the new file, never a part.
// The new file keeps the old one's permissions; a new file gets `mode` (less the umask).
void WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         unsigned mode = 0644);
void WriteFileAtomically(const std::filesystem::path& path, std::string_view text, unsigned mode = 0644);

// Reads a whole regular file; throws an Exception naming it when it cannot be opened, is not a
// regular file (a FIFO or device would block or never end) or is larger than `maxBytes`.
std::string ReadFileText(const std::filesystem::path& path, std::uintmax_t maxBytes = 256ull * 1024 * 1024);

// Temporary files that must not outlive the process when a signal ends it: the first
// registration installs handlers for SIGINT, SIGTERM and SIGHUP that unlink every registered path
// (async-signal-safe) and then let the signal take its course (the previous handler, or the default
// action re-raised). Returns a slot for UnregisterTempPath, or -1 when the table is full.
int RegisterTempPath(const std::string& path) noexcept;
void UnregisterTempPath(int slot) noexcept;

// The running program's file and folder (from /proc/self/exe).
std::filesystem::path ProgramPath();
std::filesystem::path ProgramDir();

// The folder with the program's data files (fonts.conf, grammars, language files): $QPX_DATA_DIR
// when set; else "share" beside the program, or ../share/quillpress from it; else the build
// tree's share folder.
std::filesystem::path DataDir();

// $XDG_CONFIG_HOME/quillpress, or ~/.config/quillpress (not created here).
std::filesystem::path ConfigDir();

}  // namespace qpx
