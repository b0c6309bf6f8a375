/*
 * Creates temporary files and folders, writes and reads whole files, and finds the program's data
 * and settings folders on a POSIX system. Each temporary file is entered in a fixed table of slots
 * that a signal handler reads, so an interrupt, termination or hang-up removes the file before the
 * process ends. The handler is installed on the first registration. TempFile and TempFolder remove
 * what they created when destroyed, unless Release hands the path to the caller.
 * WriteFileAtomically writes through a TempFile beside the target, then renames it over the
 * target.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <mutex>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/Error.h"
#include "platform/Texts.h"

namespace fs = std::filesystem;

namespace qpx {

namespace {

std::string SystemError(const fs::path& path, std::string_view what, int err) {
  return path.string() + ": " + std::string(what) + " (" + std::strerror(err) + ")";
}

std::string Template(const fs::path& dir, std::string_view prefix, std::string_view suffix) {
  std::string name(prefix.empty() ? "qpx" : prefix);
  if (name.find('/') != std::string::npos || suffix.find('/') != std::string::npos)
    throw Exception("a temporary name must not contain '/'");
  // mkstemps replaces the six X's and keeps the suffix: an empty prefix in /tmp with ".pdf" gives
  // "/tmp/qpx-XXXXXX.pdf". A '/' would place the file in another folder, so it is refused.
  return (dir.empty() ? SystemTempDir() : dir).string() + "/" + name + "-XXXXXX" + std::string(suffix);
}

// write may take fewer bytes than asked or be interrupted by a signal, so the loop goes on until
// every byte is written.
void WriteAll(int fd, const std::uint8_t* data, std::size_t size, const fs::path& path) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Exception(SystemError(path, Tr("qpxWriteFailed", "cannot write the file"), errno));
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// ---- temporary paths removed when a signal ends the process

constexpr int kTempSlots = 64;
// 0 free, 1 being filled or emptied, 2 holds a path the handler removes.
std::atomic<int> gSlotState[kTempSlots];
// Fixed arrays are used because the signal handler cannot allocate. A registered path must be
// shorter than PATH_MAX.
char gSlotPath[kTempSlots][PATH_MAX];

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction gPrevious[3];

// Touches only atomics, fixed arrays and system calls, since a signal can interrupt the program
// anywhere. After removing the registered files, it passes the signal to the handler installed
// before, if there was one.
extern "C" void CleanupOnSignal(int sig, siginfo_t* info, void* context) {
  for (int i = 0; i < kTempSlots; ++i)
    if (gSlotState[i].load(std::memory_order_acquire) == 2) ::unlink(gSlotPath[i]);
  int k = 0;
  while (k < 2 && kCleanupSignals[k] != sig) ++k;
  const struct sigaction& prev = gPrevious[k];
  if ((prev.sa_flags & SA_SIGINFO) && prev.sa_sigaction) {
    prev.sa_sigaction(sig, info, context);
    return;
  }
  if (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN) {
    prev.sa_handler(sig);
    return;
  }
  // The default action: end the process as the signal would have.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void InstallCleanupHandlers() {
  for (int k = 0; k < 3; ++k) {
    struct sigaction old {};
    if (::sigaction(kCleanupSignals[k], nullptr, &old) != 0) continue;
    // A signal the process ignores (nohup) stays ignored: it must not remove anything either.
    if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) continue;
    // The old action is kept so CleanupOnSignal can pass the signal on to it.
    gPrevious[k] = old;
    struct sigaction sa {};
    sa.sa_sigaction = CleanupOnSignal;
    // SA_RESTART makes system calls interrupted by the signal resume instead of failing with EINTR
    // when a chained handler returns.
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    ::sigaction(kCleanupSignals[k], &sa, nullptr);
  }
}

}  // namespace

// Returns the slot to pass to UnregisterTempPath. It returns -1 when the path is empty, too long,
// or all 64 slots are taken; the file then exists but is not removed on a signal.
int RegisterTempPath(const std::string& path) noexcept {
  static std::once_flag installed;
  if (path.empty() || path.size() >= PATH_MAX) return -1;
  try {
    std::call_once(installed, InstallCleanupHandlers);
  } catch (...) {
    return -1;
  }
  for (int i = 0; i < kTempSlots; ++i) {
    int expected = 0;
    // Claiming a slot by moving it from 0 to 1 keeps two threads out of the same slot. The handler
    // skips state 1, and storing 2 only after the copy lets it see the whole path.
    if (!gSlotState[i].compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) continue;
    std::memcpy(gSlotPath[i], path.c_str(), path.size() + 1);
    gSlotState[i].store(2, std::memory_order_release);
    return i;
  }
  return -1;
}

void UnregisterTempPath(int slot) noexcept {
  if (slot < 0 || slot >= kTempSlots) return;
  // Marking the slot busy before clearing the path keeps the handler from unlinking a half-cleared
  // name. A slot of -1 is ignored.
  gSlotState[slot].store(1, std::memory_order_release);
  gSlotPath[slot][0] = '\0';
  gSlotState[slot].store(0, std::memory_order_release);
}

fs::path SystemTempDir() {
  const char* env = std::getenv("TMPDIR");
  std::error_code ec;
  // TMPDIR is used only when it names an existing folder.
  if (env && *env && fs::is_directory(env, ec)) return fs::path(env);
  return fs::path("/tmp");
}

// ---- TempFile

TempFile::TempFile(const fs::path& dir, std::string_view prefix, std::string_view suffix) {
  std::string name = Template(dir, prefix, suffix);
  // mkstemps writes the chosen name into its argument, so it needs a writable, NUL-terminated
  // copy.
  std::vector<char> buf(name.begin(), name.end());
  buf.push_back('\0');
  int fd = ::mkstemps(buf.data(), static_cast<int>(suffix.size()));
  if (fd < 0) throw Exception(SystemError(name, Tr("qpxTempFailed", "cannot create a temporary file"), errno));
  ::fchmod(fd, 0600);
  fd_ = fd;
  path_ = buf.data();
  slot_ = RegisterTempPath(path_.string());
}

TempFile::~TempFile() { Reset(); }

// The moved-from object is left empty, so its destructor removes nothing.
TempFile::TempFile(TempFile&& o) noexcept : path_(std::move(o.path_)), fd_(o.fd_), slot_(o.slot_) {
  o.path_.clear();
  o.fd_ = -1;
  o.slot_ = -1;
}

TempFile& TempFile::operator=(TempFile&& o) noexcept {
  if (this != &o) {
    // The file this object held is removed before the other's is taken over.
    Reset();
    path_ = std::move(o.path_);
    fd_ = o.fd_;
    slot_ = o.slot_;
    o.path_.clear();
    o.fd_ = -1;
    o.slot_ = -1;
  }
  return *this;
}

void TempFile::Reset() noexcept {
  UnregisterTempPath(slot_);
  slot_ = -1;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
}

void TempFile::Write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) throw Exception(path_.string() + ": the temporary file is closed");
  WriteAll(fd_, bytes.data(), bytes.size(), path_);
}

void TempFile::Write(std::string_view text) {
  Write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void TempFile::Close() {
  if (fd_ < 0) return;
  int fd = fd_;
  fd_ = -1;
  // EINVAL means the file cannot be synced, which is not treated as a failure. The fsync error is
  // saved because close may change errno. The path stays registered, so the destructor still
  // removes the file.
  bool synced = ::fsync(fd) == 0 || errno == EINVAL;
  int err = errno;
  if (::close(fd) != 0 || !synced)
    throw Exception(SystemError(path_, Tr("qpxWriteFailed", "cannot write the file"), synced ? errno : err));
}

// Stops removal on signal and on destruction, and the caller now owns the file at the returned
// path.
fs::path TempFile::Release() {
  UnregisterTempPath(slot_);
  slot_ = -1;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  fs::path p = std::move(path_);
  path_.clear();
  return p;
}

// ---- TempFolder

TempFolder::TempFolder(const fs::path& parent, std::string_view prefix) {
  std::string name = Template(parent, prefix, "");
  std::vector<char> buf(name.begin(), name.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data()))
    throw Exception(SystemError(name, Tr("qpxTempDirFailed", "cannot create a temporary folder"), errno));
  ::chmod(buf.data(), 0700);
  path_ = buf.data();
}

TempFolder::~TempFolder() { Reset(); }

TempFolder::TempFolder(TempFolder&& o) noexcept : path_(std::move(o.path_)) { o.path_.clear(); }

TempFolder& TempFolder::operator=(TempFolder&& o) noexcept {
  if (this != &o) {
    Reset();
    path_ = std::move(o.path_);
    o.path_.clear();
  }
  return *this;
}

void TempFolder::Reset() noexcept {
  if (!path_.empty()) {
    std::error_code ec;
    // Reset is noexcept, so errors from the removal are ignored.
    fs::remove_all(path_, ec);
  }
  path_.clear();
}

fs::path TempFolder::Release() {
  fs::path p = std::move(path_);
  path_.clear();
  return p;
}

// ---- Whole files

void WriteFileAtomically(const fs::path& target, std::span<const std::uint8_t> bytes, unsigned mode) {
  // A symbolic link (a settings file kept elsewhere) stays a link: its target is replaced.
  fs::path path = target;
  std::error_code linkError;
  if (fs::is_symlink(target, linkError)) {
    fs::path real = fs::canonical(target, linkError);
    if (!linkError) path = real;
  }
  // The temporary file is made in the target's own folder so the rename stays on one file system.
  // Readers then see either the old or the new content.
  fs::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  struct stat old {};
  bool existed = ::stat(path.c_str(), &old) == 0;
  if (existed && !S_ISREG(old.st_mode)) throw Exception(path.string() + ": not a regular file");
  // The name starts with '.' and the target's name, such as ".settings.xml-XXXXXX.tmp" beside
  // "settings.xml".
  TempFile tmp(dir, "." + path.filename().string(), ".tmp");
  if (existed) {
    ::fchmod(tmp.Fd(), old.st_mode & 07777);
  } else {
    // umask cannot be read without setting it, so it is set to 0 and restored at once. A new file
    // gets `mode` without the umask bits.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(tmp.Fd(), mode & ~mask & 07777);
  }
  // If writing or syncing throws, tmp's destructor removes the temporary file and the target stays
  // as it was.
  tmp.Write(bytes);
  tmp.Close();
  if (::rename(tmp.Path().c_str(), path.c_str()) != 0)
    throw Exception(SystemError(path, Tr("qpxWriteFailed", "cannot write the file"), errno));
  // After the rename the temporary name no longer exists, and Release keeps the destructor and the
  // signal handler from acting on it.
  tmp.Release();
}

void WriteFileAtomically(const fs::path& path, std::string_view text, unsigned mode) {
  WriteFileAtomically(path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                      mode);
}

std::string ReadFileText(const fs::path& path, std::uintmax_t maxBytes) {
  auto tooLarge = [&] { return FormatError(path.string() + ": " + Tr("qpxFileTooLarge", "the file is too large")); };
  // Non-blocking, so that opening a FIFO without a writer cannot hang before fstat tells what it is.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw Exception(SystemError(path, Tr("qpxCannotOpen", "cannot open the file"), errno));
  // Closes the descriptor on every way out, thrown errors included.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw Exception(SystemError(path, Tr("qpxCannotRead", "cannot read the file"), errno));
  if (!S_ISREG(st.st_mode))
    throw Exception(path.string() + ": " + Tr("qpxNotRegularFile", "not a regular file"));
  if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) throw tooLarge();
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::string text;
  text.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Exception(SystemError(path, Tr("qpxCannotRead", "cannot read the file"), errno));
    }
    if (n == 0) break;
    // The file may grow while it is read.
    if (text.size() + static_cast<std::size_t>(n) > maxBytes) throw tooLarge();
    text.append(buf, static_cast<std::size_t>(n));
  }
  return text;
}

// ---- Folders

fs::path ProgramPath() {
  std::error_code ec;
  // The link in /proc to the running executable; the result is empty when it cannot be read.
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : p;
}

fs::path ProgramDir() { return ProgramPath().parent_path(); }

fs::path DataDir() {
  // Search order: QPX_DATA_DIR, "share" beside the program, "../share/quillpress" from it, the
  // build-time folder when defined, and otherwise "share" beside the program even when it is
  // missing.
  if (const char* env = std::getenv("QPX_DATA_DIR"); env && *env) return fs::path(env);
  std::error_code ec;
  fs::path dir = ProgramDir();
  if (!dir.empty()) {
    if (fs::is_directory(dir / "share", ec)) return dir / "share";
    if (fs::is_directory(dir / ".." / "share" / "quillpress", ec))
      return (dir / ".." / "share" / "quillpress").lexically_normal();
  }
#ifdef QPX_BUILD_SHARE_DIR
  return fs::path(QPX_BUILD_SHARE_DIR);
#else
  return dir / "share";
#endif
}

fs::path ConfigDir() {
  // Relative values are ignored, as the base-directory convention asks.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return fs::path(xdg) / "quillpress";
  const char* home = std::getenv("HOME");
  std::string h = home && *home ? home : "";
  if (h.empty()) {
    // Without HOME, the home folder comes from the user database, and without that, from the
    // temporary folder.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) h = pw->pw_dir;
  }
  if (h.empty()) h = SystemTempDir().string();
  return fs::path(h) / ".config" / "quillpress";
}

}  // namespace qpx
