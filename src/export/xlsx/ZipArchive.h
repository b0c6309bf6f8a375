#pragma once
// A zip container of files or named streams, as the Office formats package their parts.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Stream.h"
#include "platform/Zip.h"

namespace qpx {

class TqpxZipArchive {
public:
  // Removed from the front of every entry name.
  std::string RootFolder;
  std::string Comment;
  // Called after each entry with the entry's number (from 1) and the count.
  std::function<void(int done, int count)> OnProgress;
  // Zip64 records even where the sizes do not need them.
  bool ForceZip64 = false;

  const std::vector<std::string>& Errors() const noexcept { return errors_; }
  const std::vector<std::string>& FileList() const noexcept { return files_; }
  int FileCount() const noexcept { return static_cast<int>(files_.size()); }

  // A missing file adds "File NAME not found!" to Errors and is skipped.
  void AddFile(const std::string& fileName);
  // Every file below the folder, in name order.
  void AddDir(const std::string& dirName);
  void Clear();

  // Entries from the listed files, dated by each file's modification time. SaveToFile writes the
  // archive next to the target and renames it into place only when it is complete.
  void SaveToFile(const std::string& fileName);
  void SaveToStream(Stream& stream);
  // Entries from named streams (read from their start), dated now.
  void SaveToStreamFromList(Stream& stream, const std::vector<std::pair<std::string, Stream*>>& streams);

  // The entry name of a path: RootFolder removed, "\" turned into "/".
  std::string EntryName(const std::string& path) const;
  // The time SOURCE_DATE_EPOCH names (as UTC), when it is set to a valid number.
  static std::optional<ZipTime> FixedTime();

private:
  void AddEntry(ZipWriter& zip, const std::string& name, Stream& data, const ZipTime& time);

  std::vector<std::string> files_;
  std::vector<std::string> errors_;
};

}  // namespace qpx
