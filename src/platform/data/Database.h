#pragma once
// A connection to a database: SQLite files ("sqlite:PATH") and PostgreSQL servers ("postgresql://..."
// or libpq's "key=value" form). Values always travel as bound parameters; names are quoted.
#include <chrono>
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

// The rows of a running statement, fetched on demand. It must be destroyed before its database.
class RowStream {
public:
  virtual ~RowStream() = default;
  // The result's columns, with the caller's hook applied.
  const std::vector<ColumnInfo>& Columns() const { return columns_; }
  // Appends rows to `store` until `maxRows` rows or about `maxBytes` of text and bytes were added, or
  // the rows end; false once the rows have ended (and the statement is finished).
  virtual bool Fetch(RowStore& store, std::size_t maxRows, std::size_t maxBytes) = 0;

protected:
  std::vector<ColumnInfo> columns_;
};

// How long any one wait for the database may take (a statement running, the next rows arriving)
// before the query is abandoned with an error; zero waits for ever. PostgreSQL servers also get it
// as their statement_timeout. The default is 60 seconds.
std::chrono::milliseconds QueryTimeout();
void SetQueryTimeout(std::chrono::milliseconds timeout);

class Database {
public:
  virtual ~Database() = default;

  // The connection string with any password masked: the form every message shows.
  const std::string& Description() const { return description_; }
  virtual const char* BackendName() const = 0;  // "sqlite" or "postgresql"

  // Lets the caller adjust column kinds before rows are converted (declared field kinds).
  using ColumnHook = std::function<void(std::vector<ColumnInfo>&)>;
  // Runs a statement that returns rows and fetches them all. Parameters are written "?" in the SQL.
  std::unique_ptr<RowStore> Query(std::string_view sql, const std::vector<DataValue>& params = {},
                                  const ColumnHook& hook = {});
  // Starts a statement that returns rows; they are fetched through the stream as they are needed.
  virtual std::unique_ptr<RowStream> OpenStream(std::string_view sql, const std::vector<DataValue>& params = {},
                                                const ColumnHook& hook = {}) = 0;
  // The columns a statement would return, from the prepared statement alone: no row is read.
  virtual std::vector<ColumnInfo> Describe(std::string_view sql, const std::vector<DataValue>& params = {}) = 0;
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
