/*
 * Implements byte streams over memory and POSIX file descriptors, and atomic file replacement
 * built on them. The Stream helpers ReadExact, ReadToEnd and CopyFrom call only the virtual Read,
 * Write, Seek and Size, so they behave alike for MemoryStream, FileStream and the write-through
 * stream. AtomicFileWriter opens a FileStream on a temporary file beside the target and registers
 * its path; Commit then flushes, closes and renames that file over the target, and without Commit
 * the destructor removes it. Failures throw StreamError, whose text joins a Tr message, the quoted
 * file name and, for system errors, strerror.
 */
#include "platform/Stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "platform/Files.h"
#include "platform/Texts.h"

namespace qpx {

namespace {

std::string Quoted(const std::string& fileName) { return "\"" + fileName + "\""; }

// Takes errno as a parameter captured by the caller, because building the message (Tr, string
// concatenation) may itself change errno.
[[noreturn]] void ThrowErrno(const std::string& what, const std::string& fileName, int err) {
  throw StreamError("SStreamError", what + " " + Quoted(fileName) + ": " + std::strerror(err));
}

}  // namespace

// ---- Stream -------------------------------------------------------------------------------------

void Stream::ReadExact(void* buffer, std::size_t count) {
  auto* p = static_cast<char*>(buffer);
  // Loops because Read may return fewer bytes than asked. A 0 before count reaches zero means the
  // source ended early: for count 10, reads of 6 then 4 succeed, but 6 then 0 throw.
  while (count > 0) {
    std::size_t n = Read(p, count);
    if (n == 0) {
      // The file name is appended only when the stream has one; memory streams report an empty
      // name.
      std::string name = Name();
      throw StreamError("SStreamError", Tr("SUnexpectedEnd", "Unexpected end of data") +
                                            (name.empty() ? std::string() : " in " + Quoted(name)));
    }
    p += n;
    count -= n;
  }
}

std::string Stream::ReadToEnd() {
  std::string out;
  // Only a capacity hint: the loop reads until Read returns 0, so a size that changes meanwhile
  // cannot cut the result short.
  std::int64_t rest = Size() - Position();
  if (rest > 0) out.reserve(static_cast<std::size_t>(rest));
  char buf[65536];
  for (;;) {
    std::size_t n = Read(buf, sizeof buf);
    if (n == 0) break;
    out.append(buf, n);
  }
  return out;
}

std::int64_t Stream::CopyFrom(Stream& source, std::int64_t count) {
  std::vector<char> buf(65536);
  std::int64_t done = 0;
  // A negative count copies until the source ends. A non-negative count must be met exactly, so an
  // early end throws instead of returning a short total.
  while (count < 0 || done < count) {
    std::size_t want = buf.size();
    // Caps the last chunk to what is still owed: count 100000 with done 65536 gives want 34464.
    if (count >= 0 && static_cast<std::int64_t>(want) > count - done) want = static_cast<std::size_t>(count - done);
    std::size_t n = source.Read(buf.data(), want);
    if (n == 0) {
      if (count >= 0) {
        std::string name = source.Name();
        throw StreamError("SStreamError", Tr("SUnexpectedEnd", "Unexpected end of data") +
                                              (name.empty() ? std::string() : " in " + Quoted(name)));
      }
      break;
    }
    Write(buf.data(), n);
    done += static_cast<std::int64_t>(n);
  }
  return done;
}

// ---- MemoryStream -------------------------------------------------------------------------------

std::size_t MemoryStream::Read(void* buffer, std::size_t count) {
  // A position past the end, which Seek allows, reads as end of data.
  if (pos_ >= data_.size()) return 0;
  std::size_t n = std::min(count, data_.size() - pos_);
  std::memcpy(buffer, data_.data() + pos_, n);
  pos_ += n;
  return n;
}

void MemoryStream::Write(const void* buffer, std::size_t count) {
  if (count == 0) return;
  // After a seek past the end, the gap is zero-filled first: writing at pos_ 10 into 4 bytes of
  // data leaves bytes 4 to 9 zero.
  if (pos_ > data_.size()) data_.resize(pos_, '\0');
  if (pos_ == data_.size()) {
    data_.append(static_cast<const char*>(buffer), count);
  } else {
    // Overwrites the bytes that exist from pos_ and appends the rest: data "abcdef", pos_ 4,
    // writing "XYZ" gives overlap 2 and "abcdXYZ".
    std::size_t overlap = std::min(count, data_.size() - pos_);
    data_.replace(pos_, overlap, static_cast<const char*>(buffer), count);
  }
  pos_ += count;
}

std::int64_t MemoryStream::Seek(std::int64_t offset, SeekOrigin origin) {
  std::int64_t base = origin == SeekOrigin::Begin ? 0
                      : origin == SeekOrigin::Current ? static_cast<std::int64_t>(pos_)
                                                      : static_cast<std::int64_t>(data_.size());
  std::int64_t p = base + offset;
  // Only negative targets are refused; positions past the end are kept and handled by Read and
  // Write.
  if (p < 0) throw StreamError("SStreamError", "Seek before the start of a memory stream");
  pos_ = static_cast<std::size_t>(p);
  return p;
}

void MemoryStream::SetSize(std::int64_t size) {
  if (size < 0) throw StreamError("SStreamError", "Negative stream size");
  // pos_ is left alone, so after shrinking the position may lie past the new end.
  data_.resize(static_cast<std::size_t>(size), '\0');
}

std::string MemoryStream::TakeData() {
  std::string out = std::move(data_);
  // A moved-from string is in an unspecified state; clear makes the empty result certain.
  data_.clear();
  pos_ = 0;
  return out;
}

// ---- FileStream ---------------------------------------------------------------------------------

FileStream::FileStream(std::string fileName, Mode mode) : fileName_(std::move(fileName)) {
  // The read modes open with O_NONBLOCK so that opening a FIFO cannot hang. The flag is cleared
  // again once the file is known to be regular; Create never sets it.
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::Read: flags |= O_RDONLY | O_NONBLOCK; break;
    case Mode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case Mode::ReadWrite: flags |= O_RDWR | O_NONBLOCK; break;
  }
  // Retries the open when a signal interrupts it.
  do {
    fd_ = ::open(fileName_.c_str(), flags, 0666);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) {
    int err = errno;
    ThrowErrno(Tr("SCannotOpenFile", "Cannot open file"), fileName_, err);
  }
  struct stat st {};
  // An fstat failure is not fatal here: st stays zeroed, which is no directory, and in the read
  // modes a zero mode is also not regular and is refused below.
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    ThrowErrno(Tr("SCannotOpenFile", "Cannot open file"), fileName_, EISDIR);
  }
  if (mode != Mode::Create) {
    // A FIFO, a device or a terminal would block or never end.
    if (!S_ISREG(st.st_mode)) {
      ::close(fd_);
      fd_ = -1;
      throw StreamError("SStreamError", Tr("SCannotOpenFile", "Cannot open file") + " " + Quoted(fileName_) + ": " +
                                            Tr("qpxNotRegularFile", "not a regular file"));
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  }
}

FileStream::~FileStream() {
  if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<FileStream> FileStream::CreateTemporary(const std::string& dir, const std::string& prefix,
                                                         bool unlinkNow) {
  std::error_code ec;
  // An empty, missing or non-directory dir falls back to SystemTempDir; passing ec keeps
  // is_directory from throwing.
  std::string folder = (!dir.empty() && std::filesystem::is_directory(dir, ec)) ? dir : SystemTempDir().string();
  std::string pattern = (std::filesystem::path(folder) / (prefix + "XXXXXX")).string();
  // mkostemp replaces the trailing XXXXXX in place, so it needs a writable, NUL-terminated copy of
  // the pattern.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) {
    int err = errno;
    // The error names the pattern, since no file name was made.
    ThrowErrno(Tr("SCannotCreateFile", "Cannot create file"), pattern, err);
  }
  std::string path(name.data());
  // The descriptor stays usable after unlink; the file's space is freed when it is closed.
  if (unlinkNow) ::unlink(path.c_str());
  // Uses the private descriptor constructor, which make_unique cannot reach.
  return std::unique_ptr<FileStream>(new FileStream(fd, path));
}

void FileStream::CheckOpen() const {
  if (fd_ < 0) throw StreamError("SStreamError", "File " + Quoted(fileName_) + " is closed");
}

void FileStream::Fail(const char* what) const {
  int err = errno;
  ThrowErrno(what, fileName_, err);
}

std::size_t FileStream::Read(void* buffer, std::size_t count) {
  CheckOpen();
  for (;;) {
    // A single read: a short count is returned as is and 0 means end of file. EINTR retries; any
    // other error throws.
    ssize_t n = ::read(fd_, buffer, count);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) Fail("Cannot read file");
  }
}

void FileStream::Write(const void* buffer, std::size_t count) {
  CheckOpen();
  const char* p = static_cast<const char*>(buffer);
  while (count > 0) {
    // write may take only part of the buffer, so the loop advances until every byte is written.
    ssize_t n = ::write(fd_, p, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot write file");
    }
    p += n;
    count -= static_cast<std::size_t>(n);
  }
}

std::int64_t FileStream::Seek(std::int64_t offset, SeekOrigin origin) {
  CheckOpen();
  int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
  // lseek accepts positions past the end; a negative result is an error and throws.
  off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
  if (r < 0) Fail("Cannot seek in file");
  return static_cast<std::int64_t>(r);
}

std::int64_t FileStream::Size() {
  CheckOpen();
  struct stat st {};
  if (::fstat(fd_, &st) != 0) Fail("Cannot get the size of file");
  return static_cast<std::int64_t>(st.st_size);
}

void FileStream::SetSize(std::int64_t size) {
  CheckOpen();
  if (size < 0) throw StreamError("SStreamError", "Negative size for file " + Quoted(fileName_));
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) Fail("Cannot set the size of file");
}

void FileStream::Flush() {
  CheckOpen();
  // EINVAL and EROFS mean the descriptor cannot be synced (a special file or a read-only file
  // system) and are not treated as failures.
  if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) Fail("Cannot flush file");
}

void FileStream::Close() {
  if (fd_ < 0) return;
  int fd = fd_;
  // fd_ is cleared before close, so neither a throw here nor the destructor closes the descriptor
  // a second time.
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) Fail("Cannot close file");
}

// ---- AtomicFileWriter ---------------------------------------------------------------------------

namespace {

// Output to a character device or a FIFO: written in order, no seeking back.
class WriteThroughStream : public Stream {
public:
  // Takes ownership of fd and closes it in the destructor.
  WriteThroughStream(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~WriteThroughStream() override { ::close(fd_); }
  using Stream::Write;
  // Nothing can be read back, so Read always reports end of data.
  std::size_t Read(void*, std::size_t) override { return 0; }
  void Write(const void* buffer, std::size_t count) override {
    const char* p = static_cast<const char*>(buffer);
    while (count > 0) {
      ssize_t n = ::write(fd_, p, count);
      if (n < 0) {
        if (errno == EINTR) continue;
        int err = errno;
        ThrowErrno("Cannot write file", name_, err);
      }
      p += n;
      count -= static_cast<std::size_t>(n);
      // written_ counts the bytes written and serves as both Position and Size.
      written_ += n;
    }
  }
  // Only seeks that do not move are accepted: Position(), which is offset 0 from Current, an
  // offset of 0 from End, or SetPosition to the current count. Anything else throws ESPIPE.
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override {
    if (offset == 0 && origin != SeekOrigin::Begin) return written_;
    if (origin == SeekOrigin::Begin && offset == written_) return written_;
    ThrowErrno("Cannot seek in file", name_, ESPIPE);
  }
  std::int64_t Size() override { return written_; }
  void SetSize(std::int64_t) override { ThrowErrno("Cannot set the size of file", name_, ESPIPE); }
  std::string Name() const override { return name_; }

private:
  int fd_;
  std::string name_;
  std::int64_t written_ = 0;
};

// The file a name finally stands for: symbolic links followed (also a link to a file not there yet).
std::string FollowLinks(const std::string& name) {
  namespace fs = std::filesystem;
  fs::path p = name;
  // Follows at most 40 links before throwing ELOOP.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    // Stops at the first name that is not a link, including one that does not exist, so a dangling
    // link yields the path of its missing target.
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p.string();
    std::error_code ec;
    fs::path target = fs::read_symlink(p, ec);
    if (ec) return p.string();
    // A relative target is resolved against the link's folder: link /a/b pointing to ../c gives
    // /a/../c.
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  ThrowErrno(Tr("SCannotCreateFile", "Cannot create file"), name, ELOOP);
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(std::string fileName, std::string tempName)
    : fileName_(FollowLinks(fileName)), tempName_(std::move(tempName)) {
  // A temporary name made from a link's name goes beside the link's target, so that the rename
  // stays within one folder (and one file system).
  if (fileName_ != fileName && tempName_ == fileName + ".tmp") tempName_ = fileName_ + ".tmp";
  // stat, not lstat, of the resolved name; target keeps the mode bits for the chmod below.
  struct stat target {};
  const bool exists = ::stat(fileName_.c_str(), &target) == 0;
  if (exists && !S_ISREG(target.st_mode)) {
    // Renaming over a device node or a FIFO would destroy it: write through, or refuse.
    if (!S_ISCHR(target.st_mode) && !S_ISFIFO(target.st_mode))
      throw StreamError("SStreamError", Tr("SCannotCreateFile", "Cannot create file") + " " + Quoted(fileName_) +
                                            ": " + Tr("qpxNotRegularFile", "not a regular file"));
    int fd;
    do {
      // Non-blocking: a FIFO that nobody reads fails (ENXIO) instead of hanging.
      fd = ::open(fileName_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      int err = errno;
      if (err == ENXIO && S_ISFIFO(target.st_mode))
        throw StreamError("SStreamError", Tr("SCannotOpenFile", "Cannot open file") + " " + Quoted(fileName_) +
                                              ": " + Tr("qpxFifoNoReader", "no process reads the FIFO"));
      ThrowErrno(Tr("SCannotOpenFile", "Cannot open file"), fileName_, err);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // An empty tempName_ marks write-through: WritesThrough reports it, file_ stays null, and
    // Commit and the destructor have nothing to rename or remove.
    tempName_.clear();
    stream_ = std::make_unique<WriteThroughStream>(fd, fileName_);
    return;
  }
  // A replaced file keeps its permissions.
  const bool replacing = exists;
  // Shared by both creation paths. It copies the permission bits of a file being replaced onto the
  // temporary file, registers the path through RegisterTempPath (the slot that Unregister
  // releases), and keeps a raw FileStream pointer for Commit.
  auto open = [&](std::unique_ptr<FileStream> f) {
    if (replacing) ::chmod(tempName_.c_str(), target.st_mode & 07777);
    cleanupSlot_ = RegisterTempPath(tempName_);
    file_ = f.get();
    stream_ = std::move(f);
  };
  // A given tempName is created, or truncated if it exists, with Mode::Create.
  if (!tempName_.empty()) {
    open(std::make_unique<FileStream>(tempName_, FileStream::Mode::Create));
    return;
  }
  // A unique name beside the target, created exclusively with the usual permissions (not mkstemp's
  // 0600: the result is an ordinary user file).
  std::random_device rd;
  // Seeds with random_device mixed with the process id.
  std::mt19937_64 rng(rd() ^ (static_cast<std::uint64_t>(::getpid()) << 32));
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // Tries up to 100 names with 8 random characters, such as report.pdf.k3Xa9QzB.tmp. O_EXCL makes
  // a taken name fail with EEXIST, which moves on to the next attempt.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix = ".";
    for (int i = 0; i < 8; ++i) suffix += kChars[rng() % (sizeof kChars - 1)];
    std::string candidate = fileName_ + suffix + ".tmp";
    int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      tempName_ = candidate;
      open(std::make_unique<FileStream>(tempName_, FileStream::Mode::ReadWrite));
      return;
    }
    // Any error other than a name clash ends the search at once.
    if (errno != EEXIST) {
      int err = errno;
      ThrowErrno(Tr("SCannotCreateFile", "Cannot create file"), candidate, err);
    }
  }
  // Every one of the 100 attempts hit an existing name.
  ThrowErrno(Tr("SCannotCreateFile", "Cannot create file"), fileName_, EEXIST);
}

void AtomicFileWriter::Unregister() noexcept {
  // cleanupSlot_ is reset to -1 afterwards, so a second call, such as the destructor's after
  // Commit, passes -1 rather than a released slot.
  UnregisterTempPath(cleanupSlot_);
  cleanupSlot_ = -1;
}

AtomicFileWriter::~AtomicFileWriter() {
  if (!committed_) {
    // Destroying the stream first closes the descriptor before the temporary file is unlinked. A
    // write-through stream has no temporary name and is only closed.
    stream_.reset();
    if (!tempName_.empty()) ::unlink(tempName_.c_str());
  }
  Unregister();
}

void AtomicFileWriter::Commit() {
  // Repeated calls return at once. Write-through has nothing to rename, so the stream is only
  // closed.
  if (committed_) return;
  if (!file_) {
    committed_ = true;
    stream_.reset();
    return;
  }
  // Flushed and closed before the rename, so the target is replaced only by complete data. If any
  // step throws, committed_ stays false and the destructor removes the temporary file.
  file_->Flush();
  file_->Close();
  if (::rename(tempName_.c_str(), fileName_.c_str()) != 0) {
    int err = errno;
    ThrowErrno(Tr("SCannotCreateFile", "Cannot create file"), fileName_, err);
  }
  committed_ = true;
  Unregister();
}

void WriteFileAtomically(const std::string& fileName, const std::function<void(Stream&)>& write) {
  AtomicFileWriter w(fileName);
  // If write throws, Commit is skipped and w's destructor removes the temporary file.
  write(w.GetStream());
  w.Commit();
}

std::string ReadFileToString(const std::string& fileName, std::uint64_t maxBytes) {
  FileStream f(fileName, FileStream::Mode::Read);
  auto tooLarge = [&] {
    return StreamError("SStreamError", Tr("SCannotOpenFile", "Cannot open file") + " " + Quoted(fileName) + ": " +
                                           Tr("qpxFileTooLarge", "the file is too large"));
  };
  // Refuses an oversized file before reserving any memory.
  if (static_cast<std::uint64_t>(f.Size()) > maxBytes) throw tooLarge();
  std::string out;
  out.reserve(static_cast<std::size_t>(f.Size()));
  char buf[65536];
  for (;;) {
    std::size_t n = f.Read(buf, sizeof buf);
    if (n == 0) break;
    // The file may grow while it is read.
    if (out.size() + n > maxBytes) throw tooLarge();
    out.append(buf, n);
  }
  return out;
}

}  // namespace qpx
