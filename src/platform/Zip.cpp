#include "platform/Zip.h"

#include <algorithm>
#include <ctime>

#include "platform/Checksum.h"
#include "platform/Stream.h"

namespace qpx {

namespace {

constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;
constexpr std::uint16_t kMax16 = 0xFFFF;
constexpr std::uint16_t kUtf8Flag = 0x0800;

struct Out {
  std::string b;
  void U16(std::uint32_t v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>((v >> 8) & 0xFF);
  }
  void U32(std::uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  void U64(std::uint64_t v) {
    U32(static_cast<std::uint32_t>(v));
    U32(static_cast<std::uint32_t>(v >> 32));
  }
};

std::uint32_t Clip32(std::uint64_t v) { return v >= kMax32 ? kMax32 : static_cast<std::uint32_t>(v); }

bool NeedsUtf8Flag(const std::string& name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace

ZipTime ZipTime::Now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::uint16_t ZipTime::DosDate() const {
  int y = std::clamp(year, 1980, 2107);
  return static_cast<std::uint16_t>((y - 1980) << 9 | std::clamp(month, 1, 12) << 5 | std::clamp(day, 1, 31));
}

std::uint16_t ZipTime::DosTime() const {
  return static_cast<std::uint16_t>(std::clamp(hour, 0, 23) << 11 | std::clamp(minute, 0, 59) << 5 |
                                    std::clamp(second, 0, 59) / 2);
}

ZipWriter::ZipWriter(Stream& out) : out_(out), base_(out.Position()), time_(ZipTime::Now()) {}

ZipWriter::~ZipWriter() = default;

void ZipWriter::WriteRaw(const void* data, std::size_t size) {
  out_.Write(data, size);
  written_ += size;
}

void ZipWriter::WriteLocalHeader(Entry& e, bool zip64) {
  Out h;
  h.U32(0x04034b50);
  h.U16(zip64 ? 45 : 20);
  h.U16(NeedsUtf8Flag(e.name) ? kUtf8Flag : 0);
  h.U16(static_cast<std::uint16_t>(e.method));
  h.U16(e.time);
  h.U16(e.date);
  h.U32(e.crc);
  h.U32(zip64 ? kMax32 : static_cast<std::uint32_t>(e.compressed));
  h.U32(zip64 ? kMax32 : static_cast<std::uint32_t>(e.size));
  h.U16(static_cast<std::uint32_t>(e.name.size()));
  h.U16(zip64 ? 20 : 0);
  h.b += e.name;
  if (zip64) {
    h.U16(0x0001);
    h.U16(16);
    h.U64(e.size);
    h.U64(e.compressed);
  }
  e.localZip64 = zip64;
  out_.Write(h.b);
}

void ZipWriter::BeginEntry(const std::string& name, ZipMethod method, int level, bool mayExceed4GiB) {
  if (finished_) throw Exception("The zip archive is already finished");
  if (open_) EndEntry();
  if (name.empty() || name.size() > kMax16 || name.find('\0') != std::string::npos)
    throw Exception("Bad zip entry name \"" + name + "\"");
  Entry e{name, method, time_.DosDate(), time_.DosTime()};
  e.offset = Offset();
  std::int64_t before = out_.Position();
  WriteLocalHeader(e, mayExceed4GiB || forceZip64_);
  written_ += static_cast<std::uint64_t>(out_.Position() - before);
  entries_.push_back(std::move(e));
  open_ = true;
  if (method == ZipMethod::Deflated)
    deflater_ = std::make_unique<Deflater>(ZFormat::Raw, level, [this](const char* p, std::size_t n) {
      WriteRaw(p, n);
      entries_.back().compressed += n;
    });
}

void ZipWriter::Write(const void* data, std::size_t size) {
  if (!open_) throw Exception("No zip entry is open");
  Entry& e = entries_.back();
  e.crc = Crc32({static_cast<const char*>(data), size}, e.crc);
  e.size += size;
  if (deflater_) {
    deflater_->Write(data, size);
  } else {
    WriteRaw(data, size);
    e.compressed += size;
  }
}

void ZipWriter::EndEntry() {
  if (!open_) return;
  if (deflater_) {
    deflater_->Finish();
    deflater_.reset();
  }
  open_ = false;
  Entry& e = entries_.back();
  if (!e.localZip64 && (e.size >= kMax32 || e.compressed >= kMax32))
    throw Exception("Zip entry \"" + e.name + "\" reached 4 GiB; it must be begun as a large entry");
  // Fill in the sizes and CRC now known.
  std::int64_t end = out_.Position();
  out_.SetPosition(base_ + static_cast<std::int64_t>(e.offset));
  WriteLocalHeader(e, e.localZip64);
  out_.SetPosition(end);
}

void ZipWriter::AddEntry(const std::string& name, std::string_view data, ZipMethod method, int level) {
  BeginEntry(name, method, level, data.size() >= 0xFFFF0000ull);
  Write(data.data(), data.size());
  EndEntry();
}

void ZipWriter::Finish() {
  if (finished_) return;
  EndEntry();
  const std::uint64_t cdStart = Offset();
  for (const Entry& e : entries_) {
    Out x;  // the zip64 extra: only the fields whose 32-bit slot overflows, in this order
    const bool big = forceZip64_;
    if (big || e.size >= kMax32) x.U64(e.size);
    if (big || e.compressed >= kMax32) x.U64(e.compressed);
    if (big || e.offset >= kMax32) x.U64(e.offset);
    bool zip64 = !x.b.empty();
    Out h;
    h.U32(0x02014b50);
    // Made by Unix: readers then take the names as they stand (UTF-8 flagged), not as a DOS code
    // page, and the attributes as permissions.
    h.U16(3u << 8 | (zip64 ? 45 : 20));
    h.U16(zip64 ? 45 : 20);
    h.U16(NeedsUtf8Flag(e.name) ? kUtf8Flag : 0);
    h.U16(static_cast<std::uint16_t>(e.method));
    h.U16(e.time);
    h.U16(e.date);
    h.U32(e.crc);
    h.U32(big ? kMax32 : Clip32(e.compressed));
    h.U32(big ? kMax32 : Clip32(e.size));
    h.U16(static_cast<std::uint32_t>(e.name.size()));
    h.U16(zip64 ? static_cast<std::uint32_t>(x.b.size() + 4) : 0);
    h.U16(0);  // comment
    h.U16(0);  // disk
    h.U16(0);  // internal attributes
    const bool folder = e.name.back() == '/';
    h.U32(folder ? (040755u << 16 | 0x10) : 0100644u << 16);
    h.U32(big ? kMax32 : Clip32(e.offset));
    h.b += e.name;
    if (zip64) {
      h.U16(0x0001);
      h.U16(static_cast<std::uint32_t>(x.b.size()));
      h.b += x.b;
    }
    WriteRaw(h.b.data(), h.b.size());
  }
  const std::uint64_t cdSize = Offset() - cdStart;
  const std::uint64_t count = entries_.size();
  Out t;
  const bool zip64End = forceZip64_ || count >= kMax16 || cdSize >= kMax32 || cdStart >= kMax32;
  if (zip64End) {
    const std::uint64_t record = Offset();
    t.U32(0x06064b50);
    t.U64(44);
    t.U16(45);
    t.U16(45);
    t.U32(0);
    t.U32(0);
    t.U64(count);
    t.U64(count);
    t.U64(cdSize);
    t.U64(cdStart);
    t.U32(0x07064b50);
    t.U32(0);
    t.U64(record);
    t.U32(1);
  }
  t.U32(0x06054b50);
  t.U16(0);
  t.U16(0);
  t.U16(count >= kMax16 || forceZip64_ ? kMax16 : static_cast<std::uint32_t>(count));
  t.U16(count >= kMax16 || forceZip64_ ? kMax16 : static_cast<std::uint32_t>(count));
  t.U32(forceZip64_ ? kMax32 : Clip32(cdSize));
  t.U32(forceZip64_ ? kMax32 : Clip32(cdStart));
  t.U16(0);
  WriteRaw(t.b.data(), t.b.size());
  finished_ = true;
}

}  // namespace qpx
