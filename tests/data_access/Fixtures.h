#pragma once
// The dataset tests run once on the SQLite files and once on a private PostgreSQL server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "PgServer.h"
#include "demodata/DataFolder.h"
#include "demodata/ReportData.h"

namespace qpx::testing {

class BackendTest : public ::testing::TestWithParam<std::string> {
protected:
  bool IsPostgres() const { return GetParam() == "postgresql"; }

  // The connection string of "demo" or "northwind" on this test's backend.
  std::string Connection(const std::string& which) {
    if (IsPostgres()) return PgServer::Instance().ConnectionString(which);
    return "sqlite:" + (std::filesystem::path(FindDataFolder()) / (which + ".db")).string();
  }

  // A database the test may write to.
  std::unique_ptr<Database> Scratch() {
    if (IsPostgres()) return OpenDatabase(PgServer::Instance().ConnectionString("scratch"), OpenMode::ReadWrite);
    scratchFile_ = std::filesystem::temp_directory_path() /
                   ("qpx-scratch-" + std::to_string(::getpid()) + "-" + std::to_string(++scratchCount_) + ".db");
    std::filesystem::remove(scratchFile_);
    return OpenDatabase("sqlite:" + scratchFile_.string(), OpenMode::Create);
  }

  void SetUp() override {
    if (IsPostgres()) {
      try {
        PgServer::Instance();
      } catch (const std::exception& e) {
        FAIL() << "the private PostgreSQL server could not be started: " << e.what();
      }
    }
  }

  void TearDown() override {
    if (!scratchFile_.empty()) std::filesystem::remove(scratchFile_);
  }

  // The data module on this backend.
  std::unique_ptr<TReportData> Module() {
    auto m = std::make_unique<TReportData>();
    m->OpenDatabase("ADOConnection1", Connection("demo"));
    m->OpenDatabase("ADOConnection2", Connection("northwind"));
    return m;
  }

private:
  std::filesystem::path scratchFile_;
  int scratchCount_ = 0;
};

inline std::string BackendName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }

}  // namespace qpx::testing
