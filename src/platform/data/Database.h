#pragma once
// A connection to a database: SQLite files ("sqlite:PATH") and PostgreSQL servers ("postgresql://..."
// or libpq's "key=value" form). Values always travel as bound parameters; names are quoted.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/DataTypes.h"
#include "platform/data/RowStore.h"

namespace qpx {

enum class OpenMode {
  ReadOnly,   // the default: reports only read
  ReadWrite,  // an existing database
  Create,     // a SQLite file is created when missing
};

class Database {
public:
  virtual ~Database() = default;

  // The connection string with any password masked: the form every message shows.
  const std::string& Description() const { return description_; }
  virtual const char* BackendName() const = 0;  // "sqlite" or "postgresql"

  // Lets the caller adjust column kinds before rows are converted (declared field kinds).
  using ColumnHook = std::function<void(std::vector<ColumnInfo>&)>;
  // Runs a statement that returns rows and fetches them all. Parameters are written "?" in the SQL.
  virtual std::unique_ptr<RowStore> Query(std::string_view sql, const std::vector<DataValue>& params = {},
                                          const ColumnHook& hook = {}) = 0;
  // Runs a statement without rows; returns the number of rows it changed.
  virtual std::int64_t Execute(std::string_view sql, const std::vector<DataValue>& params = {}) = 0;
  // Tables and views, sorted by name.
  virtual std::vector<std::string> TableNames() = 0;
  bool HasTable(std::string_view name);

protected:
  explicit Database(std::string description) : description_(std::move(description)) {}

private:
  std::string description_;
};

// Opens "sqlite:PATH", "postgresql://...", "postgres://...", a libpq "key=value ..." string, or the
// path of an existing SQLite file. Throws DataError with the masked connection string.
std::unique_ptr<Database> OpenDatabase(const std::string& connection, OpenMode mode = OpenMode::ReadOnly);

// The connection string with passwords replaced by "****" (URI user info, "password=" pairs and
// URI query parameters).
std::string MaskConnectionString(std::string_view connection);

// A name as an SQL identifier in double quotes; embedded quotes are doubled. Throws DataError for
// names that cannot be identifiers (empty or holding a NUL).
std::string QuoteIdentifier(std::string_view name);

// Rewrites "?" placeholders outside strings, quoted names and comments as "$1", "$2", ...
std::string NumberPlaceholders(std::string_view sql);

// Case-insensitive comparison of ASCII names.
bool SameName(std::string_view a, std::string_view b);

}  // namespace qpx
