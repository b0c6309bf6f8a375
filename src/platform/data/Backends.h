#pragma once
// The backends behind OpenDatabase.
#include <memory>
#include <string>

#include "platform/data/Database.h"

namespace qpx::backends {

// "the query took longer than the time limit of 60 s": why a query was abandoned.
std::string TimeoutText();

std::unique_ptr<Database> OpenSqlite(const std::string& path, const std::string& description, OpenMode mode);
std::unique_ptr<Database> OpenPostgres(const std::string& conninfo, const std::string& description, OpenMode mode);

}  // namespace qpx::backends
