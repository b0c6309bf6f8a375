#pragma once
// A zip archive writer (PKWARE APPNOTE): entries stored or raw-deflated, standard CRC-32, DOS times
// that a caller may fix for reproducible output, and zip64 records exactly where an archive needs
// them (an entry or offset at 4 GiB or more, or more than 65534 entries); smaller archives carry
// none, no data descriptors and no comments.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Compression.h"

namespace qpx {

class Stream;

enum class ZipMethod : std::uint16_t { Stored = 0, Deflated = 8 };

// A local date and time as zip keeps it (two-second steps, years 1980 to 2107).
struct ZipTime {
  int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  static ZipTime Now();  // local time
  std::uint16_t DosDate() const;
  std::uint16_t DosTime() const;
};

class ZipWriter {
public:
  // Writes from `out`'s position on; offsets in the archive count from there.
  explicit ZipWriter(Stream& out);
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // The time given to the entries added after this call (default: the time the writer was made).
  void SetTime(const ZipTime& time) { time_ = time; }
  // Writes zip64 records for every entry and the end of the archive even where the sizes would not
  // need them (for readers' tests, and for callers that cannot know sizes in advance).
  void SetForceZip64(bool v) { forceZip64_ = v; }

  // One entry from a buffer. Names use "/" between folders; a name ending in "/" is a folder.
  void AddEntry(const std::string& name, std::string_view data, ZipMethod method = ZipMethod::Deflated,
                int level = kDefaultCompression);

  // One entry written in pieces; with `mayExceed4GiB` the local header makes room for zip64 sizes
  // (needed only when the entry's size is not known to stay below 4 GiB).
  void BeginEntry(const std::string& name, ZipMethod method = ZipMethod::Deflated, int level = kDefaultCompression,
                  bool mayExceed4GiB = false);
  void Write(const void* data, std::size_t size);
  void Write(std::string_view data) { Write(data.data(), data.size()); }
  void EndEntry();

  // Writes the central directory and the end records; no entries afterwards.
  void Finish();

  std::size_t EntryCount() const { return entries_.size(); }

private:
  struct Entry {
    std::string name;
    ZipMethod method;
    std::uint16_t date, time;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0, size = 0, offset = 0;
    bool localZip64 = false;
  };
  void WriteLocalHeader(Entry& e, bool zip64);
  void WriteRaw(const void* data, std::size_t size);
  std::uint64_t Offset() const { return written_; }

  Stream& out_;
  std::int64_t base_;
  std::uint64_t written_ = 0;
  ZipTime time_;
  std::vector<Entry> entries_;
  std::unique_ptr<Deflater> deflater_;
  bool open_ = false, finished_ = false, forceZip64_ = false;
};

}  // namespace qpx
