#include <cstdio>
#include <filesystem>
#include <system_error>

#include "DemoDb.h"

namespace qpx::demodb {

namespace {

// Builds one file under a temporary name and moves it into place only when complete, so that an
// interrupted run never leaves a half-written database that looks finished.
void WriteFile(const std::filesystem::path& target, void (*fill)(Database&)) {
  std::filesystem::path tmp = target;
  tmp += ".part";
  std::error_code ec;
  std::filesystem::remove(tmp, ec);
  try {
    {
      auto db = OpenDatabase("sqlite:" + tmp.string(), OpenMode::Create);
      // A fixed page size and no write-ahead log: the bytes depend only on what is inserted.
      db->Execute("PRAGMA page_size = 4096");
      db->Execute("PRAGMA journal_mode = DELETE");
      fill(*db);
      db->Execute("VACUUM");
    }
    std::filesystem::rename(tmp, target);
  } catch (...) {
    std::filesystem::remove(tmp, ec);
    throw;
  }
}

}  // namespace

void WriteSqliteFiles(const std::string& folder) {
  std::filesystem::create_directories(folder);
  WriteFile(std::filesystem::path(folder) / "demo.db", &WriteDemo);
  WriteFile(std::filesystem::path(folder) / "northwind.db", &WriteNorthwind);
}

}  // namespace qpx::demodb
