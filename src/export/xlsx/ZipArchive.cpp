/*
 * Collects file paths and writes them, or named streams, as zip entries through ZipWriter.
 * Problems while collecting are recorded in an error list instead of being thrown. Entry times
 * come from SOURCE_DATE_EPOCH when it holds a valid number; otherwise each file's modification
 * time or the current time is used. SaveToFile builds the archive in a temporary file and renames
 * it into place only after the archive is complete.
 */
#include "export/xlsx/ZipArchive.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace qpx {

namespace {

// Parts this small gain nothing from deflate.
constexpr std::int64_t kStoreBelow = 129;

ZipTime FromTimeT(std::time_t t, bool utc) {
  std::tm tm{};
  if (utc) gmtime_r(&t, &tm);
  else localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace

std::optional<ZipTime> TqpxZipArchive::FixedTime() {
  const char* v = std::getenv("SOURCE_DATE_EPOCH");
  if (!v || !*v) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const long long secs = std::strtoll(v, &end, 10);
  // Overflow, trailing characters and negative values are rejected: "42abc" and "-1" both give
  // nothing, so entry times fall back to file or current times.
  if (errno != 0 || *end != '\0' || secs < 0) return std::nullopt;
  return FromTimeT(static_cast<std::time_t>(secs), true);
}

void TqpxZipArchive::AddFile(const std::string& fileName) {
  std::error_code ec;
  // The error_code overload turns a failed check into "not regular" instead of throwing, and
  // folders are rejected as well.
  if (!std::filesystem::is_regular_file(fileName, ec)) {
    errors_.push_back("File " + fileName + " not found!");
    return;
  }
  files_.push_back(fileName);
}

void TqpxZipArchive::AddDir(const std::string& dirName) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<std::string> found;
  // Iteration stops at the first error, but the files found before it are still added.
  for (fs::recursive_directory_iterator it(dirName, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) found.push_back(it->path().string());
  if (ec) errors_.push_back("Folder " + dirName + ": " + ec.message());
  std::sort(found.begin(), found.end());
  for (auto& f : found) files_.push_back(std::move(f));
}

void TqpxZipArchive::Clear() {
  files_.clear();
  errors_.clear();
}

std::string TqpxZipArchive::EntryName(const std::string& path) const {
  std::string name = path;
  // This is a plain prefix match. With RootFolder "C:\out", "C:\out\xl\a.xml" becomes "\xl\a.xml",
  // then "/xl/a.xml", then "xl/a.xml".
  if (!RootFolder.empty() && name.compare(0, RootFolder.size(), RootFolder) == 0) name.erase(0, RootFolder.size());
  std::replace(name.begin(), name.end(), '\\', '/');
  while (!name.empty() && name.front() == '/') name.erase(0, 1);
  return name;
}

void TqpxZipArchive::AddEntry(ZipWriter& zip, const std::string& name, Stream& data, const ZipTime& time) {
  zip.SetTime(time);
  data.SetPosition(0);
  const std::int64_t size = data.Size();
  // Entries below 129 bytes are stored rather than deflated. Sizes of 0xFFFF0000 bytes or more
  // begin the entry with the Zip64 flag.
  zip.BeginEntry(name, size < kStoreBelow ? ZipMethod::Stored : ZipMethod::Deflated, kDefaultCompression,
                 size >= 0xFFFF0000ll);
  char buf[1 << 16];
  for (std::size_t n; (n = data.Read(buf, sizeof buf)) > 0;) zip.Write(buf, n);
  zip.EndEntry();
}

void TqpxZipArchive::SaveToStream(Stream& stream) {
  ZipWriter zip(stream);
  zip.SetForceZip64(ForceZip64);
  const auto fixed = FixedTime();
  const int count = FileCount();
  for (int i = 0; i < count; ++i) {
    const std::string& f = files_[static_cast<std::size_t>(i)];
    ZipTime time = fixed ? *fixed : ZipTime::Now();
    struct stat st{};
    // Without a fixed time, the file's modification time in local time is used. If stat fails, the
    // current time remains.
    if (!fixed && ::stat(f.c_str(), &st) == 0) time = FromTimeT(st.st_mtime, false);
    FileStream in(f, FileStream::Mode::Read);
    AddEntry(zip, EntryName(f), in, time);
    if (OnProgress) OnProgress(i + 1, count);
  }
  zip.Finish();
}

void TqpxZipArchive::SaveToStreamFromList(Stream& stream, const std::vector<std::pair<std::string, Stream*>>& streams) {
  ZipWriter zip(stream);
  zip.SetForceZip64(ForceZip64);
  const auto fixed = FixedTime();
  const ZipTime time = fixed ? *fixed : ZipTime::Now();
  const int count = static_cast<int>(streams.size());
  for (int i = 0; i < count; ++i) {
    AddEntry(zip, EntryName(streams[static_cast<std::size_t>(i)].first), *streams[static_cast<std::size_t>(i)].second,
             time);
    if (OnProgress) OnProgress(i + 1, count);
  }
  zip.Finish();
}

void TqpxZipArchive::SaveToFile(const std::string& fileName) {
  namespace fs = std::filesystem;
  const fs::path target(fileName);
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // The temporary file is created in the target's folder, so the rename stays within one file
  // system.
  auto tmp = FileStream::CreateTemporary(dir.string(), ".zip");
  const std::string tmpName = tmp->FileName();
  try {
    SaveToStream(*tmp);
    tmp->Close();
    fs::rename(tmpName, target);
  } catch (...) {
    std::error_code ec;
    fs::remove(tmpName, ec);
    throw;
  }
}

}  // namespace qpx
