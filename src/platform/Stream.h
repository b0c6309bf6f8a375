#pragma once
// Byte streams: the one way the library reads and writes files and buffers (templates, prepared
// reports, temporary page stores, exports, transports). Every stream is seekable.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Error.h"

namespace qpx {

// A file or stream operation failed; the text names the file and the system's reason.
class StreamError : public Exception {
public:
  using Exception::Exception;
};

enum class SeekOrigin { Begin, Current, End };

class Stream {
public:
  virtual ~Stream() = default;
  Stream() = default;
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // Reads up to `count` bytes; returns how many were read (0 only at the end of the data).
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  // Writes all `count` bytes or throws StreamError.
  virtual void Write(const void* buffer, std::size_t count) = 0;
  // Moves the position and returns the new one; a position before 0 throws StreamError. Seeking past
  // the end is allowed: a later write fills the gap with zero bytes.
  virtual std::int64_t Seek(std::int64_t offset, SeekOrigin origin) = 0;
  virtual std::int64_t Size() = 0;
  // Truncates or extends (with zero bytes); the position stays where it was.
  virtual void SetSize(std::int64_t size) = 0;
  // Pushes buffered data to the file system (no-op for memory).
  virtual void Flush() {}
  // The file name for messages; empty for streams without one.
  virtual std::string Name() const { return {}; }

  std::int64_t Position() { return Seek(0, SeekOrigin::Current); }
  void SetPosition(std::int64_t position) { Seek(position, SeekOrigin::Begin); }

  // Reads exactly `count` bytes or throws StreamError ("unexpected end of data").
  void ReadExact(void* buffer, std::size_t count);
  void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }
  // Everything from the position to the end.
  std::string ReadToEnd();
  // Copies `count` bytes (all the rest when negative) from `source`'s position to this stream.
  std::int64_t CopyFrom(Stream& source, std::int64_t count = -1);
};

// A growable buffer in memory.
class MemoryStream : public Stream {
public:
  MemoryStream() = default;
  explicit MemoryStream(std::string data) : data_(std::move(data)) {}

  using Stream::Write;
  std::size_t Read(void* buffer, std::size_t count) override;
  void Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(data_.size()); }
  void SetSize(std::int64_t size) override;

  const std::string& Data() const noexcept { return data_; }
  // Hands the bytes over and leaves the stream empty at position 0.
  std::string TakeData();

private:
  std::string data_;
  std::size_t pos_ = 0;
};

// A file through POSIX descriptors; unbuffered (readers and writers above keep their own buffers).
class FileStream : public Stream {
public:
  enum class Mode {
    Read,       // existing regular file, reading only; other readers may have it open too
    Create,     // creates or truncates, reading and writing
    ReadWrite,  // existing regular file, reading and writing
  };

  // Throws StreamError naming the file ("Cannot open file \"x\": No such file or directory").
  // Read and ReadWrite refuse anything but a regular file (a FIFO, /dev/zero or a terminal would
  // block or never end) without blocking in the open itself.
  FileStream(std::string fileName, Mode mode);
  ~FileStream() override;

  // A new file with a unique name in `dir` (SystemTempDir() of Files.h when empty or missing),
  // mode 0600, opened for reading and writing. With `unlinkNow` the name is removed at once, so
  // nothing is left behind whatever happens to the process; FileName() still tells the old name.
  static std::unique_ptr<FileStream> CreateTemporary(const std::string& dir = {},
                                                     const std::string& prefix = "qpx",
                                                     bool unlinkNow = false);

  using Stream::Write;
  std::size_t Read(void* buffer, std::size_t count) override;
  void Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
  std::int64_t Size() override;
  void SetSize(std::int64_t size) override;
  void Flush() override;  // fsync
  std::string Name() const override { return fileName_; }

  const std::string& FileName() const noexcept { return fileName_; }
  // Closes the descriptor now (errors of close are reported); later use throws.
  void Close();

private:
  FileStream(int fd, std::string fileName) : fd_(fd), fileName_(std::move(fileName)) {}
  [[noreturn]] void Fail(const char* what) const;
  void CheckOpen() const;
  int fd_ = -1;
  std::string fileName_;
};

// Writes a file so that it is either complete or not there: the data goes to a temporary file beside
// the target (a unique name, or `tempName` when given), which replaces the target by rename only once
// everything was written and flushed. Without Commit the temporary file is removed, also when the
// process is ended by SIGINT, SIGTERM or SIGHUP.
// Only a regular file is ever replaced: a symbolic link is followed to its target (which is then
// replaced); a character device or a FIFO is written through directly (a FIFO needs a reader
// already, else StreamError); anything else (folder, block device, socket) throws StreamError.
class AtomicFileWriter {
public:
  explicit AtomicFileWriter(std::string fileName, std::string tempName = {});
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  Stream& GetStream() { return *stream_; }
  // Empty when writing through to a device or FIFO.
  const std::string& TempName() const noexcept { return tempName_; }
  // The file written in the end (the target of a symbolic link).
  const std::string& TargetName() const noexcept { return fileName_; }
  bool WritesThrough() const noexcept { return tempName_.empty(); }
  // Flushes, closes and renames over the target; throws StreamError on failure (the target is kept).
  void Commit();

private:
  void Unregister() noexcept;
  std::string fileName_;
  std::string tempName_;
  std::unique_ptr<Stream> stream_;
  FileStream* file_ = nullptr;  // stream_ when it is the temporary file
  int cleanupSlot_ = -1;
  bool committed_ = false;
};

// Shorthand: runs `write` on an AtomicFileWriter's stream and commits when it returns.
void WriteFileAtomically(const std::string& fileName, const std::function<void(Stream&)>& write);

// The whole content of a regular file of at most `maxBytes`; throws StreamError naming it.
std::string ReadFileToString(const std::string& fileName, std::uint64_t maxBytes = 256ull << 20);

}  // namespace qpx
