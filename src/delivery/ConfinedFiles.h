#pragma once
// Files below a transport's base folder: names checked piece by piece, every step opened relative
// to the folder above it without following links, written through a temporary file that replaces
// the target only when the transfer succeeded, and private temporary folders removed without
// following links.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Stream.h"

namespace qpx {

// A name that leaves the base folder, or a link on the way: the text names the path.
class EIOTransportError : public StreamError {
public:
  using StreamError::StreamError;
};

// "Unable to parse path : "NAME" to Nodes"
std::string UnableToParsePathText(const std::string& path);

// The pieces of a transport name below `basePath`. Pieces are cut at "\" and "/" alike; an empty
// piece, ".", "..", control characters and NUL are refused, and so is an absolute path or a drive
// prefix unless it lies under `basePath` (compared with case, at a piece boundary). One leading
// separator means the base itself; a folder name may end with one separator. Nothing (nullopt)
// when refused; an empty list is the base.
// `fromBase` tells whether the name began with the base.
std::optional<std::vector<std::string>> SplitTransportPath(std::string_view path, std::string_view basePath,
                                                           bool isFile, bool* fromBase = nullptr);
bool HasControlChars(std::string_view text) noexcept;

// A descriptor closed with its owner.
class UniqueFd {
public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  UniqueFd& operator=(UniqueFd&& o) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int Get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }
  int Release() noexcept {
    int f = fd_;
    fd_ = -1;
    return f;
  }

private:
  int fd_ = -1;
};

// The base folder itself (the user chose it: a link to it is followed).
UniqueFd OpenBaseFolder(const std::string& basePath);
// The folder `pieces[0..count)` below `baseFd`, made (with `mode`) where missing when `create`;
// a link or a non-folder on the way raises EIOTransportError naming `shownPath`.
UniqueFd OpenFolderBelow(int baseFd, const std::vector<std::string>& pieces, std::size_t count, bool create,
                         unsigned mode, const std::string& shownPath);

// A folder below a base kept open between streams, with the identity of every folder on its way,
// so that reusing it costs a stat per level instead of opening every level again. A level that
// has been swapped (for a link, say) since makes it stale, and the caller opens the path anew.
class FolderBelowCache {
public:
  // The descriptor of `pieces[0..count)` below `baseFd`, reused while every level is the one seen.
  int Open(int baseFd, const std::vector<std::string>& pieces, std::size_t count, bool create, unsigned mode,
           const std::string& shownPath);
  void Clear() noexcept;

private:
  bool StillValid(int baseFd, const std::vector<std::string>& pieces, std::size_t count) const;
  int baseFd_ = -1;
  std::vector<std::string> pieces_;
  std::vector<std::pair<unsigned long, unsigned long>> ids_;  // (device, inode) per level
  UniqueFd fd_;
};

// A stream a transport hands out: written files are put in place by Commit; a stream freed
// without it leaves the previous file as it was.
class TqpxTransportStream : public Stream {
public:
  virtual void Commit() {}
  virtual bool Writes() const noexcept { return false; }
};

// A stream over a descriptor; errors name the file.
class FdStream : public TqpxTransportStream {
public:
  FdStream(int fd, std::string name, bool writes) : fd_(fd), name_(std::move(name)), writes_(writes) {}
  ~FdStream() override;
  using Stream::Write;
  std::size_t Read(void* buffer, std::size_t count) override;
  void Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
  std::int64_t Size() override;
  void SetSize(std::int64_t size) override;
  void Flush() override;
  std::string Name() const override { return name_; }
  bool Writes() const noexcept override { return writes_; }

protected:
  [[noreturn]] void Fail(const char* what, int err) const;
  void CloseFd();
  int fd_;
  std::string name_;
  bool writes_;
};

// Opens `name` in the folder `dirFd` for reading, never through a link.
std::unique_ptr<FdStream> OpenReadBelow(int dirFd, const std::string& name, const std::string& shownPath);
// A new file `name` in a private folder: O_CREAT | O_EXCL | O_NOFOLLOW, 0600 (an older file of
// that name, never a link, is removed first).
std::unique_ptr<FdStream> CreatePrivateBelow(int dirFd, const std::string& name, const std::string& shownPath);
// Writing `name` in `dirFd` through a temporary file beside it that replaces it on Commit.
std::unique_ptr<FdStream> CreateReplacingBelow(int dirFd, const std::string& name, const std::string& shownPath);

// The main target of a transfer (anywhere the user chose): through the platform's atomic writer.
std::unique_ptr<TqpxTransportStream> CreateReplacingTarget(const std::string& path);
std::unique_ptr<TqpxTransportStream> OpenReadTarget(const std::string& path);

// A new folder in the system's temporary folder, mode 0700.
std::string MakePrivateTempFolder();
// Removes a folder with everything in it; links are removed, never followed. Errors are ignored.
void RemoveTreeNoFollow(const std::string& path) noexcept;
// Removes `name` (a folder with its content, or a file) from `dirFd` without following links.
void RemoveBelowNoFollow(int dirFd, const std::string& name) noexcept;

}  // namespace qpx
