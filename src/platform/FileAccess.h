#pragma once
// What scripts of a template may touch: in restricted mode (a server building reports from
// uploaded templates) files only below the template's folder and the output folder, script units
// only below the template's folder, and no external process. Unrestricted by default.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Error.h"

namespace qpx {

class FileAccessDenied : public Exception {
public:
  using Exception::Exception;
};

class FileAccessPolicy {
public:
  bool Restricted() const { return restricted_; }
  void SetRestricted(bool value) { restricted_ = value; }

  // The folders: relative ones are taken from the current folder. An empty one is not set.
  void SetTemplateFolder(const std::filesystem::path& folder);
  void SetOutputFolder(const std::filesystem::path& folder);
  const std::filesystem::path& TemplateFolder() const { return templateFolder_; }
  const std::filesystem::path& OutputFolder() const { return outputFolder_; }

  // Whether a file may be read or written / a unit read; always true when unrestricted.
  bool MayAccessFile(const std::filesystem::path& path) const;
  bool MayUseUnit(const std::filesystem::path& path) const;
  // The same, throwing FileAccessDenied with a message naming the file.
  void CheckFile(const std::filesystem::path& path) const;
  void CheckUnit(const std::filesystem::path& path) const;
  // Throws FileAccessDenied in restricted mode.
  void CheckProcess(const std::string& what) const;

  // The policy of `qpx --sandbox` and of hosts that set no policy of their own.
  static FileAccessPolicy& Process();

  // True when `path`, made absolute and resolved (symbolic links and "..") as far as it exists,
  // lies in `folder` or below.
  static bool IsBelow(const std::filesystem::path& path, const std::filesystem::path& folder);

private:
  bool restricted_ = false;
  std::filesystem::path templateFolder_, outputFolder_;
};

}  // namespace qpx
