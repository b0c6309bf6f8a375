/*
 * Picks the demo data folder by trying, in order, $QPX_DATA_DIR, then folders near the running
 * program that hold demo.db, then the build's data folder or ".".
 */
#include "demodata/DataFolder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace qpx {

std::string FindDataFolder() {
  namespace fs = std::filesystem;
  // A variable that is set but empty counts as unset.
  if (const char* env = std::getenv("QPX_DATA_DIR"); env && *env) return env;
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    fs::path dir = exe.parent_path();
    for (const fs::path& candidate : {dir, dir / "share", dir.parent_path() / "share", dir.parent_path() / "share" / "quillpress"})
      if (fs::is_regular_file(candidate / "demo.db", ec)) return candidate.string();
  }
#ifdef QPX_BUILD_DATA_DIR
  return QPX_BUILD_DATA_DIR;
#else
  return ".";
#endif
}

}  // namespace qpx
