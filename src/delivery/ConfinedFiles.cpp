/*
 * Opens, creates, replaces and removes files confined beneath a base folder, walking one piece at
 * a time with openat and refusing symbolic links. SplitTransportPath turns a path into checked
 * pieces. OpenBaseFolder, then OpenFolderBelow or FolderBelowCache, yield a descriptor for the
 * leading pieces, and the functions ending in Below open a single name inside it. FdStream reads
 * and writes a raw descriptor, while ReplacingFdStream writes a hidden temporary file that Commit
 * renames over the target. TargetStream and ReadTargetStream forward to the platform's writer and
 * file stream for plain paths, and the removal functions delete trees without following links.
 */
#include "delivery/ConfinedFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <random>

#include "platform/Files.h"
#include "platform/Texts.h"

namespace qpx {

namespace {

// Both slash and backslash count as separators, so Windows-style paths split the same way.
bool IsSep(char c) noexcept { return c == '\\' || c == '/'; }

// Matches an ASCII letter followed by a colon, as in "C:" or "d:x".
bool HasDrivePrefix(std::string_view p) noexcept {
  return p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

[[noreturn]] void ThrowErr(const std::string& what, const std::string& name, int err) {
  // Builds messages such as: Cannot open file "a/b.txt": followed by the system text for err.
  throw StreamError("SStreamError", what + " " + Quote(name) + ": " + std::strerror(err));
}

[[noreturn]] void ThrowLink(const std::string& shownPath) {
  // A separate exception type from StreamError, so confinement refusals can be told apart from
  // ordinary I/O errors.
  throw EIOTransportError("SStreamError", "Refused to follow a link or leave the base folder at " + Quote(shownPath));
}


// After openat failed with `err` on `name` under `dirFd`: a link there is a confinement fault.
[[noreturn]] void FailStep(int dirFd, const std::string& name, int err, const char* what, const std::string& shown) {
  struct stat st {};
  // ELOOP is what O_NOFOLLOW reports for a final link. ENOTDIR and EEXIST count as a link only if
  // a non-following fstatat actually sees one there; otherwise the plain error is thrown.
  if (err == ELOOP || ((err == ENOTDIR || err == EEXIST) &&
                       ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)))
    ThrowLink(shown);
  ThrowErr(what, shown, err);
}

// Retries while openat is interrupted. O_CLOEXEC is added to every open so descriptors are not
// inherited across exec. On failure it returns -1 with errno from the last attempt.
int OpenAt(int dirFd, const char* name, int flags, unsigned mode = 0) {
  int fd;
  do {
    fd = ::openat(dirFd, name, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

std::string RandomSuffix() {
  // Each thread seeds its own engine once. Ten characters from a 36-letter alphabet give 36^10
  // possible suffixes.
  static thread_local std::mt19937_64 rng(std::random_device{}());
  static const char* digits = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s;
  for (int i = 0; i < 10; ++i) s += digits[rng() % 36];
  return s;
}

// A temporary file in `dirFd` replacing `name` when committed.
class ReplacingFdStream : public FdStream {
public:
  ReplacingFdStream(int fd, int dirFd, std::string temp, std::string target, std::string shown)
      : FdStream(fd, std::move(shown), true), dirFd_(dirFd), temp_(std::move(temp)), target_(std::move(target)) {}
  // An uncommitted stream closes its descriptor and unlinks the temporary file, leaving the target
  // untouched.
  ~ReplacingFdStream() override {
    if (!committed_) {
      CloseFd();
      ::unlinkat(dirFd_.Get(), temp_.c_str(), 0);
    }
  }
  void Commit() override {
    if (committed_) return;
    // The data is synced before the rename, so the target never names a file whose contents are
    // still unwritten.
    Flush();
    int fd = fd_;
    // fd_ is cleared before close, so neither a failure here nor the destructor closes it twice.
    // If close or rename throws, committed_ stays false and the destructor removes the temporary
    // file.
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) Fail("Cannot close file", errno);
    // Both names are relative to the same held folder, so the rename replaces the target within
    // that folder.
    if (::renameat(dirFd_.Get(), temp_.c_str(), dirFd_.Get(), target_.c_str()) != 0)
      ThrowErr(Tr("SCannotCreateFile", "Cannot create file"), name_, errno);
    committed_ = true;
  }

private:
  UniqueFd dirFd_;
  std::string temp_, target_;
  bool committed_ = false;
};

// The main target through the platform's writer (temporary file beside it, renamed on commit).
class TargetStream : public TqpxTransportStream {
public:
  explicit TargetStream(const std::string& path) : writer_(path) {}
  using Stream::Write;
  // Every call is forwarded to the AtomicFileWriter's stream, and Commit goes to the writer
  // itself. Name reaches GetStream through const_cast because Name is const.
  std::size_t Read(void* b, std::size_t n) override { return writer_.GetStream().Read(b, n); }
  void Write(const void* b, std::size_t n) override { writer_.GetStream().Write(b, n); }
  std::int64_t Seek(std::int64_t o, SeekOrigin w) override { return writer_.GetStream().Seek(o, w); }
  std::int64_t Size() override { return writer_.GetStream().Size(); }
  void SetSize(std::int64_t s) override { writer_.GetStream().SetSize(s); }
  void Flush() override { writer_.GetStream().Flush(); }
  std::string Name() const override { return const_cast<AtomicFileWriter&>(writer_).GetStream().Name(); }
  void Commit() override { writer_.Commit(); }
  bool Writes() const noexcept override { return true; }

private:
  AtomicFileWriter writer_;
};

class ReadTargetStream : public TqpxTransportStream {
public:
  // Forwards each call to a FileStream opened in Read mode on the plain path.
  explicit ReadTargetStream(const std::string& path) : file_(path, FileStream::Mode::Read) {}
  using Stream::Write;
  std::size_t Read(void* b, std::size_t n) override { return file_.Read(b, n); }
  void Write(const void* b, std::size_t n) override { file_.Write(b, n); }
  std::int64_t Seek(std::int64_t o, SeekOrigin w) override { return file_.Seek(o, w); }
  std::int64_t Size() override { return file_.Size(); }
  void SetSize(std::int64_t s) override { file_.SetSize(s); }
  std::string Name() const override { return file_.Name(); }

private:
  FileStream file_;
};

}  // namespace

std::string UnableToParsePathText(const std::string& path) {
  // For "a/b", this yields: Unable to parse path : "a/b" to Nodes.
  return "Unable to parse path : " + Quote(path) + " to Nodes";
}

bool HasControlChars(std::string_view text) noexcept {
  for (char c : text) {
    // The cast keeps bytes of 0x80 and above from turning negative, so only bytes below 0x20 and
    // DEL count; bytes of UTF-8 names pass.
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return true;
  }
  return false;
}

std::optional<std::vector<std::string>> SplitTransportPath(std::string_view path, std::string_view basePath,
                                                           bool isFile, bool* fromBase) {
  if (HasControlChars(path)) return std::nullopt;
  std::string_view rest = path;
  // The base's prefix goes only at a piece boundary: "out" never matches "outside".
  std::string_view base = basePath;
  while (base.size() > 1 && IsSep(base.back())) base.remove_suffix(1);
  bool stripped = false;
  // With base "out", "out/a.txt" leaves "/a.txt" and "out" alone leaves "". "outside/a" fails
  // because the character after the base is 's'. With base "/", "/x" leaves "x".
  if (!base.empty() && rest.substr(0, base.size()) == base &&
      (rest.size() == base.size() || IsSep(rest[base.size()]) || (base.size() == 1 && IsSep(base[0])))) {
    rest.remove_prefix(base.size());
    stripped = true;
  }
  if (fromBase) *fromBase = stripped;
  // Without the base, a path starting with "/", with "\\\\", or with a drive is refused. A single
  // leading backslash is not refused here and is dropped below, so "\a" reads as "a".
  if (!stripped && (rest.substr(0, 1) == "/" || rest.substr(0, 2) == "\\\\" || HasDrivePrefix(rest)))
    return std::nullopt;
  if (!rest.empty() && IsSep(rest.front())) rest.remove_prefix(1);
  // A drive may still appear after the dropped separator, as in "out/C:x" with base "out", and is
  // refused.
  if (HasDrivePrefix(rest)) return std::nullopt;
  // Only folders may end with a separator. For a file, "a/b/" leaves an empty last piece and is
  // refused below.
  if (!isFile && !rest.empty() && IsSep(rest.back())) rest.remove_suffix(1);
  std::vector<std::string> pieces;
  // An empty rest names the base itself: as a folder it yields no pieces, as a file it is refused.
  if (rest.empty()) {
    if (isFile) return std::nullopt;
    return pieces;
  }
  std::size_t start = 0;
  for (std::size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || IsSep(rest[i])) {
      std::string_view piece = rest.substr(start, i - start);
      // The loop runs to rest.size() inclusive to close the last piece. Empty pieces, as in
      // "a//b", and "." or ".." are refused, so no piece can climb out. "a/b.txt" yields {"a",
      // "b.txt"}.
      if (piece.empty() || piece == "." || piece == "..") return std::nullopt;
      pieces.emplace_back(piece);
      start = i + 1;
    }
  }
  return pieces;
}

// ---- descriptors ---------------------------------------------------------------------------------

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
  if (this != &o) {
    // The held descriptor is closed before taking the other's; the self-check keeps a self-move
    // from closing its own descriptor.
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

UniqueFd OpenBaseFolder(const std::string& basePath) {
  // An empty base means the current folder. The base path itself is opened without O_NOFOLLOW;
  // only the pieces below it are confined.
  std::string p = basePath.empty() ? "." : basePath;
  int fd = OpenAt(AT_FDCWD, p.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) ThrowErr(Tr("SCannotOpenFile", "Cannot open file"), p, errno);
  return UniqueFd(fd);
}

UniqueFd OpenFolderBelow(int baseFd, const std::vector<std::string>& pieces, std::size_t count, bool create,
                         unsigned mode, const std::string& shownPath) {
  // Reopening the base as "." gives the caller a descriptor it owns, even when count is 0.
  int fd = OpenAt(baseFd, ".", O_RDONLY | O_DIRECTORY);
  if (fd < 0) ThrowErr(Tr("SCannotOpenFile", "Cannot open file"), shownPath, errno);
  UniqueFd cur(fd);
  for (std::size_t i = 0; i < count && i < pieces.size(); ++i) {
    const char* name = pieces[i].c_str();
    int next = OpenAt(cur.Get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    // A missing piece is created only when create is set. EEXIST is tolerated in case the folder
    // appeared in between, and the folder is then reopened without following links.
    if (next < 0 && errno == ENOENT && create) {
      if (::mkdirat(cur.Get(), name, mode) != 0 && errno != EEXIST)
        ThrowErr(Tr("SCannotCreateDir", "Cannot create folder"), shownPath, errno);
      next = OpenAt(cur.Get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    }
    // A link at this step makes FailStep throw the confinement error instead of a plain one.
    if (next < 0) FailStep(cur.Get(), pieces[i], errno, "Cannot open folder", shownPath);
    cur = UniqueFd(next);
  }
  return cur;
}

bool FolderBelowCache::StillValid(int baseFd, const std::vector<std::string>& pieces, std::size_t count) const {
  // A hit needs the same base descriptor number, the same leading pieces and a full set of
  // recorded identities.
  if (!fd_ || baseFd != baseFd_ || count != pieces_.size() || ids_.size() != count) return false;
  for (std::size_t i = 0; i < count; ++i)
    if (pieces[i] != pieces_[i]) return false;
  // Level by level, never following a link on the last step, so a level swapped for a link no
  // longer matches the folder we hold.
  std::string prefix;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) prefix += '/';
    prefix += pieces[i];
    struct stat st {};
    // Each level must still be a folder with the device and inode recorded when it was opened.
    if (::fstatat(baseFd, prefix.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (ids_[i] != std::make_pair(static_cast<unsigned long>(st.st_dev), static_cast<unsigned long>(st.st_ino)))
      return false;
  }
  return true;
}

int FolderBelowCache::Open(int baseFd, const std::vector<std::string>& pieces, std::size_t count, bool create,
                           unsigned mode, const std::string& shownPath) {
  count = std::min(count, pieces.size());
  // With no pieces, the caller's own baseFd is returned; it is not owned by the cache and must not
  // be closed through it.
  if (count == 0) return baseFd;
  if (StillValid(baseFd, pieces, count)) return fd_.Get();
  // The cache is cleared first, so a throw from OpenFolderBelow leaves it empty rather than
  // holding a stale folder.
  Clear();
  UniqueFd fd = OpenFolderBelow(baseFd, pieces, count, create, mode, shownPath);
  std::vector<std::pair<unsigned long, unsigned long>> ids;
  std::string prefix;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) prefix += '/';
    prefix += pieces[i];
    struct stat st {};
    if (::fstatat(baseFd, prefix.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // If any level cannot be stat'ed, ids stays empty. StillValid then fails on the size check
      // and the next call reopens the folder.
      ids.clear();
      break;
    }
    ids.emplace_back(static_cast<unsigned long>(st.st_dev), static_cast<unsigned long>(st.st_ino));
  }
  // The folder opened must be the one the path names now, or the cache would vouch for another.
  struct stat held {};
  if (ids.empty() || ::fstat(fd.Get(), &held) != 0 ||
      ids.back() != std::make_pair(static_cast<unsigned long>(held.st_dev), static_cast<unsigned long>(held.st_ino)))
    ids.clear();
  baseFd_ = baseFd;
  pieces_.assign(pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(count));
  ids_ = std::move(ids);
  fd_ = std::move(fd);
  // The returned descriptor is borrowed: it stays valid until the next Open or Clear.
  return fd_.Get();
}

void FolderBelowCache::Clear() noexcept {
  fd_ = UniqueFd();
  // -1 never equals a real base descriptor, so StillValid misses until the next Open.
  baseFd_ = -1;
  pieces_.clear();
  ids_.clear();
}

// ---- streams -------------------------------------------------------------------------------------

FdStream::~FdStream() { CloseFd(); }

void FdStream::CloseFd() {
  if (fd_ >= 0) ::close(fd_);
  // Setting -1 makes repeated calls, and the destructor, harmless.
  fd_ = -1;
}

void FdStream::Fail(const char* what, int err) const { ThrowErr(what, name_, err); }

std::size_t FdStream::Read(void* buffer, std::size_t count) {
  if (fd_ < 0) Fail("Cannot read file", EBADF);
  for (;;) {
    ssize_t n = ::read(fd_, buffer, count);
    // A single read may return fewer bytes than asked, and 0 at end of file.
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) Fail("Cannot read file", errno);
  }
}

void FdStream::Write(const void* buffer, std::size_t count) {
  if (fd_ < 0) Fail("Cannot write file", EBADF);
  const char* p = static_cast<const char*>(buffer);
  while (count > 0) {
    ssize_t n = ::write(fd_, p, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot write file", errno);
    }
    // A write of 0 bytes is reported as ENOSPC rather than retried forever.
    if (n == 0) Fail("Cannot write file", ENOSPC);
    p += n;
    count -= static_cast<std::size_t>(n);
  }
}

std::int64_t FdStream::Seek(std::int64_t offset, SeekOrigin origin) {
  if (fd_ < 0) Fail("Cannot seek in file", EBADF);
  int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
  if (r < 0) Fail("Cannot seek in file", errno);
  return r;
}

std::int64_t FdStream::Size() {
  struct stat st {};
  // A closed stream reports EBADF instead of a stale errno.
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) Fail("Cannot get the size of file", fd_ < 0 ? EBADF : errno);
  return st.st_size;
}

void FdStream::SetSize(std::int64_t size) {
  if (fd_ < 0 || ::ftruncate(fd_, static_cast<off_t>(size)) != 0)
    Fail("Cannot set the size of file", fd_ < 0 ? EBADF : errno);
}

void FdStream::Flush() {
  // Only writing streams are synced. EINVAL and EROFS, given for descriptors that cannot be
  // synced, are not errors here.
  if (fd_ >= 0 && writes_ && ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS)
    Fail("Cannot flush file", errno);
}

std::unique_ptr<FdStream> OpenReadBelow(int dirFd, const std::string& name, const std::string& shownPath) {
  // name is a single entry of dirFd, opened without following a link there.
  int fd = OpenAt(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW);
  if (fd < 0) FailStep(dirFd, name, errno, Tr("SCannotOpenFile", "Cannot open file").c_str(), shownPath);
  struct stat st {};
  // Anything other than a regular file is refused: EISDIR for a folder, EINVAL for other kinds.
  // The descriptor is closed before the throw.
  if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
    ::close(fd);
    ThrowErr(Tr("SCannotOpenFile", "Cannot open file"), shownPath, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  }
  return std::make_unique<FdStream>(fd, shownPath, false);
}

std::unique_ptr<FdStream> CreatePrivateBelow(int dirFd, const std::string& name, const std::string& shownPath) {
  // Created exclusively with mode 0600, so the file is made here rather than reused.
  int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
  int fd = OpenAt(dirFd, name.c_str(), flags, 0600);
  if (fd < 0 && errno == EEXIST) {
    struct stat st {};
    // An existing regular file is removed and creation retried once. A link or other kind goes to
    // FailStep with EEXIST, which throws the confinement error for a link.
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      ::unlinkat(dirFd, name.c_str(), 0);
      fd = OpenAt(dirFd, name.c_str(), flags, 0600);
    } else {
      FailStep(dirFd, name, EEXIST, Tr("SCannotCreateFile", "Cannot create file").c_str(), shownPath);
    }
  }
  if (fd < 0) FailStep(dirFd, name, errno, Tr("SCannotCreateFile", "Cannot create file").c_str(), shownPath);
  return std::make_unique<FdStream>(fd, shownPath, true);
}

std::unique_ptr<FdStream> CreateReplacingBelow(int dirFd, const std::string& name, const std::string& shownPath) {
  // A link where the target is would be replaced by the rename, not followed; refuse it anyway,
  // since it says someone is playing with the folder.
  struct stat st {};
  bool exists = ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && S_ISLNK(st.st_mode)) ThrowLink(shownPath);
  // A folder at the target is refused with EISDIR.
  if (exists && S_ISDIR(st.st_mode)) ThrowErr(Tr("SCannotCreateFile", "Cannot create file"), shownPath, EISDIR);
  // A descriptor of its own for the folder, later handed to the stream so the rename happens in
  // this same folder.
  UniqueFd dir(OpenAt(dirFd, ".", O_RDONLY | O_DIRECTORY));
  if (!dir) ThrowErr(Tr("SCannotCreateFile", "Cannot create file"), shownPath, errno);
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The dot-prefixed name keeps at most 200 bytes of the target: 1+200+1+10+4 gives at most 216
    // bytes. A name clash just tries another suffix, up to 100 times.
    std::string temp = "." + name.substr(0, 200) + "." + RandomSuffix() + ".tmp";
    int fd = OpenAt(dir.Get(), temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) ThrowErr(Tr("SCannotCreateFile", "Cannot create file"), shownPath, errno);
    // The new file gets the old one's permissions, or those of a new file.
    if (exists) {
      (void)::fchmod(fd, st.st_mode & 07777);
    } else {
      // umask can only be read by setting it, so it is set to 0 and restored at once. With mask
      // 022, the file gets 0666 & ~022 = 0644. An existing target's permission bits are copied
      // instead, masked with 07777.
      mode_t mask = ::umask(0);
      ::umask(mask);
      (void)::fchmod(fd, 0666 & ~mask);
    }
    // Release hands the folder descriptor to the stream, whose UniqueFd then owns and closes it.
    int dfd = dir.Release();
    return std::make_unique<ReplacingFdStream>(fd, dfd, temp, name, shownPath);
  }
  ThrowErr(Tr("SCannotCreateFile", "Cannot create file"), shownPath, EEXIST);
}

std::unique_ptr<TqpxTransportStream> CreateReplacingTarget(const std::string& path) {
  // Both take a plain path, with no openat walk or link checks.
  return std::make_unique<TargetStream>(path);
}

std::unique_ptr<TqpxTransportStream> OpenReadTarget(const std::string& path) {
  return std::make_unique<ReadTargetStream>(path);
}

// ---- private temporary folders -------------------------------------------------------------------

std::string MakePrivateTempFolder() {
  // mkdtemp replaces XXXXXX in place, so it needs a writable, NUL-terminated copy. It creates the
  // folder with mode 0700 and the final path is returned.
  std::string pattern = (SystemTempDir() / "qpx-transfer-XXXXXX").string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) ThrowErr(Tr("SCannotCreateDir", "Cannot create folder"), pattern, errno);
  return std::string(buf.data());
}

namespace {

void RemoveContents(int dirFd, int depth) noexcept {
  // Recursion stops at 256 levels, and whatever lies deeper is left in place.
  if (depth > 256) return;
  // closedir closes the descriptor given to fdopendir, so a duplicate is used and dirFd stays with
  // the caller.
  int dup = ::dup(dirFd);
  if (dup < 0) return;
  DIR* d = ::fdopendir(dup);
  if (!d) {
    ::close(dup);
    return;
  }
  // All names are read before any removal, so the folder is not changed while it is being listed.
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(std::move(n));
  }
  ::closedir(d);
  for (const auto& n : names) {
    // unlinkat without a flag removes files and links themselves, never a link's target. It fails
    // for folders, which are then opened without following, emptied and removed; other errors are
    // ignored.
    if (::unlinkat(dirFd, n.c_str(), 0) == 0) continue;
    int sub = OpenAt(dirFd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (sub < 0) continue;
    RemoveContents(sub, depth + 1);
    ::close(sub);
    ::unlinkat(dirFd, n.c_str(), AT_REMOVEDIR);
  }
}

}  // namespace

void RemoveBelowNoFollow(int dirFd, const std::string& name) noexcept {
  // Same order as RemoveContents: try the entry as a file or link first, then as a folder.
  if (::unlinkat(dirFd, name.c_str(), 0) == 0) return;
  int sub = OpenAt(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (sub < 0) return;
  RemoveContents(sub, 0);
  ::close(sub);
  ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);
}

void RemoveTreeNoFollow(const std::string& path) noexcept {
  if (path.empty()) return;
  std::string parent = path, name = path;
  // Splits at the last '/'. "/tmp/q" gives parent "/tmp" and name "q"; "/q" gives parent "/"; "q"
  // gives parent ".". The parent is opened following links; only the last piece and what lies
  // below it are not followed.
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    parent = ".";
  } else {
    parent = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
  int pfd = OpenAt(AT_FDCWD, parent.c_str(), O_RDONLY | O_DIRECTORY);
  if (pfd < 0) return;
  RemoveBelowNoFollow(pfd, name);
  ::close(pfd);
}

}  // namespace qpx
