/*
 * Decides whether paths lie inside the configured folders by comparing resolved paths component by
 * component. The setters resolve each folder once when it is stored, and IsBelow resolves both
 * sides again on every check. The Check methods turn a negative answer into FileAccessDenied, and
 * Process holds one policy for the whole program.
 */
#include "platform/FileAccess.h"

namespace qpx {

namespace fs = std::filesystem;

namespace {

// Returns an empty path when no absolute form can be built, which IsBelow treats as outside every
// folder. When resolving links fails, it falls back to lexical cleanup of "." and "..".
fs::path Resolved(const fs::path& p) {
  std::error_code ec;
  fs::path abs = fs::absolute(p, ec);
  if (ec) return {};
  fs::path r = fs::weakly_canonical(abs, ec);
  return ec ? abs.lexically_normal() : r;
}

}  // namespace

void FileAccessPolicy::SetTemplateFolder(const fs::path& folder) {
  templateFolder_ = folder.empty() ? fs::path() : Resolved(folder);
}

void FileAccessPolicy::SetOutputFolder(const fs::path& folder) {
  outputFolder_ = folder.empty() ? fs::path() : Resolved(folder);
}

bool FileAccessPolicy::IsBelow(const fs::path& path, const fs::path& folder) {
  if (folder.empty() || path.empty()) return false;
  fs::path p = Resolved(path), f = Resolved(folder);
  if (p.empty() || f.empty()) return false;
  auto pi = p.begin();
  // Comparing whole components means "/srv/tpl" does not contain "/srv/tplx/a", which a plain
  // string prefix test would accept.
  for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
    if (fi->empty()) continue;  // the trailing separator of "dir/"
    if (pi == p.end() || *pi != *fi) return false;
  }
  return true;
}

bool FileAccessPolicy::MayAccessFile(const fs::path& path) const {
  if (!restricted_) return true;
  return IsBelow(path, templateFolder_) || IsBelow(path, outputFolder_);
}

bool FileAccessPolicy::MayUseUnit(const fs::path& path) const {
  // Units may come only from the template's folder, never from the output folder.
  return !restricted_ || IsBelow(path, templateFolder_);
}

void FileAccessPolicy::CheckFile(const fs::path& path) const {
  if (!MayAccessFile(path))
    throw FileAccessDenied("Access to '" + path.string() +
                           "' is denied: restricted mode allows only the template's and the output folder");
}

void FileAccessPolicy::CheckUnit(const fs::path& path) const {
  if (!MayUseUnit(path))
    throw FileAccessDenied("Unit '" + path.string() + "' is denied: restricted mode allows only the template's folder");
}

void FileAccessPolicy::CheckProcess(const std::string& what) const {
  if (restricted_) throw FileAccessDenied("Running '" + what + "' is denied in restricted mode");
}

FileAccessPolicy& FileAccessPolicy::Process() {
  // Built on the first call and kept for the rest of the program.
  static FileAccessPolicy policy;
  return policy;
}

}  // namespace qpx
