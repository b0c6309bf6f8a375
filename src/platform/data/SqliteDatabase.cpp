// SQLite backend: a file opened read-only unless asked otherwise; types come from the declared
// column types, so a column declared CURRENCY reads as currency whatever SQLite stored.
#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "platform/AsciiCase.h"
#include "platform/Texts.h"
#include "platform/data/Backends.h"

namespace qpx::backends {

namespace {

// Upper-cases ASCII letters only.
std::string Upper(std::string_view s) { return UpperAscii(s); }

// Declared type to field kind: "VARCHAR(30)" is a String of 30 characters.
void KindFromDeclType(const char* decl, ColumnInfo& col) {
  // Expressions have no declared type, so the kind stays Unknown and RowStore's Finish settles it
  // from the values.
  if (!decl || !*decl) return;
  std::string t = Upper(decl);
  // Text before any parenthesis with trailing spaces trimmed: "VARCHAR (30)" gives base "VARCHAR".
  std::string base = t.substr(0, t.find('('));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  int size = 0;
  // atoi reads the first number after '(': "DECIMAL(10,2)" gives 10, and no parenthesis gives 0.
  if (std::size_t p = t.find('('); p != std::string::npos) size = std::atoi(t.c_str() + p + 1);
  if (base == "BOOLEAN" || base == "BOOL" || base == "BIT") col.kind = FieldKind::Boolean;
  else if (base == "SMALLINT" || base == "TINYINT") col.kind = FieldKind::SmallInt;
  else if (base == "BIGINT" || base == "INT8") col.kind = FieldKind::LargeInt;
  else if (base == "AUTOINCREMENT" || base == "COUNTER") col.kind = FieldKind::AutoInc;
  else if (base.find("INT") != std::string::npos) col.kind = FieldKind::Integer;
  else if (base == "CURRENCY" || base == "MONEY") col.kind = FieldKind::Currency;
  else if (base == "DECIMAL" || base == "NUMERIC") col.kind = FieldKind::Decimal, col.size = size;
  else if (base == "FLOAT" || base == "REAL" || base == "DOUBLE" || base == "DOUBLE PRECISION") col.kind = FieldKind::Float;
  else if (base == "DATE") col.kind = FieldKind::Date;
  else if (base == "DATETIME" || base == "TIMESTAMP") col.kind = FieldKind::DateTime;
  else if ((base.find("CHAR") != std::string::npos) && size > 0) col.kind = FieldKind::String, col.size = size;
  else if (base.find("CHAR") != std::string::npos || base == "TEXT" || base == "MEMO" || base == "CLOB")
    col.kind = FieldKind::Memo;
  else if (base == "GRAPHIC" || base == "IMAGE" || base == "PICTURE") col.kind = FieldKind::Graphic;
  else if (base == "BLOB" || base == "BINARY" || base == "VARBINARY") col.kind = FieldKind::Blob;
}

class SqliteDatabase final : public Database {
public:
  SqliteDatabase(sqlite3* db, std::string description) : Database(std::move(description)), db_(db) {}
  // The cached statement is finalized first, because sqlite3_close_v2 only defers the close while
  // statements remain.
  ~SqliteDatabase() override {
    if (cached_) sqlite3_finalize(cached_);
    sqlite3_close_v2(db_);
  }

  const char* BackendName() const override { return "sqlite"; }

  std::unique_ptr<RowStream> OpenStream(std::string_view sql, const std::vector<DataValue>& params,
                                        const ColumnHook& hook) override {
    // The Stmt guard finalizes the statement if Bind or the hook throws; setting st.s to null
    // passes ownership to the stream.
    Stmt st(Prepare(sql));
    Bind(st.s, params);
    std::vector<ColumnInfo> cols = Columns(st.s);
    if (hook) hook(cols);
    auto stream = std::make_unique<Stream>(*this, st.s, std::move(cols));
    st.s = nullptr;
    return stream;
  }

  std::vector<ColumnInfo> Describe(std::string_view sql, const std::vector<DataValue>&) override {
    // Only compiled, never stepped; the declared types are available from the prepared statement
    // alone.
    Stmt st(Prepare(sql));
    return Columns(st.s);
  }

  std::int64_t Execute(std::string_view sql, const std::vector<DataValue>& params) override {
    // Repeated statements (inserts of many rows) keep their prepared form.
    if (!cached_ || cachedSql_ != sql) {
      if (cached_) sqlite3_finalize(cached_);
      // Cleared before Prepare so that a failed prepare leaves no stale cache.
      cached_ = nullptr;
      cachedSql_.clear();
      Stmt st(Prepare(sql));
      cached_ = st.s;
      st.s = nullptr;
      cachedSql_ = std::string(sql);
    } else {
      // Reset and clear the old bindings before new ones are bound.
      sqlite3_reset(cached_);
      sqlite3_clear_bindings(cached_);
    }
    Bind(cached_, params);
    int rc;
    {
      Deadline d(*this);
      // Rows returned by the statement are stepped past and discarded.
      while ((rc = sqlite3_step(cached_)) == SQLITE_ROW) {
      }
    }
    if (rc != SQLITE_DONE) {
      // The message is taken before the reset; resetting the statement keeps it usable for the
      // next call.
      std::string msg = ErrorText(rc);
      sqlite3_reset(cached_);
      throw DataError("dbQueryFailed", Tr("dbQueryFailed", "Query failed") + " (" + Description() + "): " + msg);
    }
    sqlite3_reset(cached_);
    // The count comes from the last completed INSERT, UPDATE or DELETE on the connection.
    return sqlite3_changes64(db_);
  }

  std::vector<std::string> TableNames() override {
    // ESCAPE makes '_' literal, so only names beginning "sqlite_" are excluded.
    auto rows = Query("SELECT name FROM sqlite_master WHERE type IN ('table','view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name", {}, {});
    std::vector<std::string> out;
    for (std::size_t r = 0; r < rows->RowCount(); ++r) out.push_back(rows->Get(r, 0).AsText());
    return out;
  }

  // Reads the schema so that a file that is not a database fails now rather than at the first query.
  // Returns the error, empty when the file reads as a database.
  std::string Check() {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db_, "SELECT count(*) FROM sqlite_master", -1, &s, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(s);
    std::string msg = rc == SQLITE_ROW ? std::string() : std::string(sqlite3_errmsg(db_));
    // Finalizing a null statement, left by a failed prepare, does nothing.
    sqlite3_finalize(s);
    return msg;
  }

private:
  // Rows of one prepared statement, stepped as they are asked for.
  class Stream final : public RowStream {
  public:
    Stream(SqliteDatabase& db, sqlite3_stmt* s, std::vector<ColumnInfo> cols) : db_(db), s_(s) {
      columns_ = std::move(cols);
    }
    ~Stream() override {
      if (s_) sqlite3_finalize(s_);
    }

    // Returns true only when a limit stopped the stepping, so more rows may follow; the end or an
    // error finalizes the statement, and later calls return false.
    bool Fetch(RowStore& store, std::size_t maxRows, std::size_t maxBytes) override {
      if (!s_) return false;
      const int n = static_cast<int>(columns_.size());
      std::size_t bytes = 0;
      int rc = SQLITE_ROW;
      {
        // The deadline covers only this batch's stepping, and the Deadline's scope ends before the
        // error handling below runs.
        Deadline d(db_);
        for (std::size_t rows = 0; rows < maxRows && bytes < maxBytes; ++rows) {
          rc = sqlite3_step(s_);
          if (rc != SQLITE_ROW) break;
          for (int c = 0; c < n; ++c) {
            // The storage class of each value picks the Add call, and RowStore converts it to the
            // declared kind; that is how a CURRENCY column reads as currency.
            switch (sqlite3_column_type(s_, c)) {
              case SQLITE_NULL: store.AddNull(); break;
              case SQLITE_INTEGER: store.AddInt(sqlite3_column_int64(s_, c)); break;
              case SQLITE_FLOAT: store.AddFloat(sqlite3_column_double(s_, c)); break;
              case SQLITE_TEXT: {
                // The text is fetched before its byte count, the order SQLite documents for
                // getting text and its length.
                const unsigned char* t = sqlite3_column_text(s_, c);
                std::size_t len = static_cast<std::size_t>(sqlite3_column_bytes(s_, c));
                store.AddText(std::string_view(reinterpret_cast<const char*>(t), len));
                bytes += len;
                break;
              }
              default: {
                const void* b = sqlite3_column_blob(s_, c);
                std::size_t len = static_cast<std::size_t>(sqlite3_column_bytes(s_, c));
                // SQLite returns a null pointer for a zero-length blob.
                store.AddBytes(b ? std::string_view(static_cast<const char*>(b), len) : std::string_view());
                bytes += len;
                break;
              }
            }
          }
        }
      }
      store.ChargeMemory();
      if (rc == SQLITE_ROW) return true;
      if (rc != SQLITE_DONE) {
        // The message is read before finalize, and the stream is closed before the throw, so a
        // later Fetch returns false.
        std::string msg = db_.ErrorText(rc);
        sqlite3_finalize(s_);
        s_ = nullptr;
        db_.Throw(rc, msg);
      }
      sqlite3_finalize(s_);
      s_ = nullptr;
      return false;
    }

  private:
    SqliteDatabase& db_;
    sqlite3_stmt* s_;
  };

  // The query timeout for the statements stepped while it lives: SQLite's progress callback stops
  // the statement once the time is up.
  struct Deadline {
    SqliteDatabase& db;
    explicit Deadline(SqliteDatabase& d) : db(d) {
      auto limit = QueryTimeout();
      db.deadline_ = limit.count() > 0 ? std::chrono::steady_clock::now() + limit : std::chrono::steady_clock::time_point::max();
      db.timedOut_ = false;
    }
    ~Deadline() { db.deadline_ = std::chrono::steady_clock::time_point::max(); }
  };

  // A non-zero return makes SQLite stop the statement with SQLITE_INTERRUPT; timedOut_ lets
  // ErrorText and Throw tell this from other interrupts.
  static int Progress(void* self) {
    auto* db = static_cast<SqliteDatabase*>(self);
    if (std::chrono::steady_clock::now() < db->deadline_) return 0;
    db->timedOut_ = true;
    return 1;
  }

  std::string ErrorText(int rc) const {
    // Falls back from the connection's message to the generic text for the code when the message
    // is empty.
    if (rc == SQLITE_INTERRUPT && timedOut_) return backends::TimeoutText();
    const char* m = sqlite3_errmsg(db_);
    return m && *m ? std::string(m) : std::string(sqlite3_errstr(rc));
  }

  [[noreturn]] void Throw(int rc, const std::string& msg) {
    if (rc == SQLITE_INTERRUPT && timedOut_)
      throw DataError("dbQueryTimeout", Tr("dbQueryFailed", "Query failed") + " (" + Description() + "): " + msg);
    throw DataError("dbQueryFailed", Tr("dbQueryFailed", "Query failed") + " (" + Description() + "): " + msg);
  }

  std::vector<ColumnInfo> Columns(sqlite3_stmt* s) {
    int n = sqlite3_column_count(s);
    std::vector<ColumnInfo> cols(static_cast<std::size_t>(n));
    for (int c = 0; c < n; ++c) {
      const char* name = sqlite3_column_name(s, c);
      cols[c].name = name ? name : "";
      KindFromDeclType(sqlite3_column_decltype(s, c), cols[c]);
    }
    return cols;
  }

  // Finalizes the statement unless ownership was taken by clearing s.
  struct Stmt {
    sqlite3_stmt* s = nullptr;
    explicit Stmt(sqlite3_stmt* p) : s(p) {}
    Stmt(const Stmt&) = delete;
    ~Stmt() {
      if (s) sqlite3_finalize(s);
    }
  };

  [[noreturn]] void Fail(const char* name, const char* text) {
    throw DataError(name, Tr(name, text) + " (" + Description() + "): " + sqlite3_errmsg(db_));
  }

  sqlite3_stmt* Prepare(std::string_view sql) {
    sqlite3_stmt* s = nullptr;
    const char* tail = nullptr;
    // Only the first statement in the text is compiled; tail is not used, so text after it is not
    // run.
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &s, &tail) != SQLITE_OK) {
      if (s) sqlite3_finalize(s);
      Fail("dbQueryFailed", "Query failed");
    }
    // SQLite gives no statement for text that is only whitespace or comments.
    if (!s) throw DataError("dbQueryFailed", Tr("dbQueryFailed", "Query failed") + " (" + Description() + "): empty statement");
    return s;
  }

  void Bind(sqlite3_stmt* s, const std::vector<DataValue>& params) {
    int expected = sqlite3_bind_parameter_count(s);
    // The count must match exactly; parameters bind by position starting at 1.
    if (expected != static_cast<int>(params.size()))
      throw DataError("dbParamCount", Tr("dbParamCount", "Wrong number of query parameters") + ": " +
                                          std::to_string(params.size()) + " given, " + std::to_string(expected) + " expected");
    for (int k = 0; k < expected; ++k) {
      const DataValue& v = params[static_cast<std::size_t>(k)];
      int rc = SQLITE_OK;
      switch (v.type) {
        case CellType::Null: rc = sqlite3_bind_null(s, k + 1); break;
        case CellType::Bool: case CellType::Int: rc = sqlite3_bind_int64(s, k + 1, v.i); break;
        case CellType::Float: rc = sqlite3_bind_double(s, k + 1, v.d); break;
        case CellType::Currency:
          // Whole amounts bind as integers so that comparisons with integer columns hold.
          rc = v.i % 10000 == 0 ? sqlite3_bind_int64(s, k + 1, v.i / 10000)
                                : sqlite3_bind_double(s, k + 1, static_cast<double>(v.i) / 10000.0);
          break;
        case CellType::DateTime: {
          std::string t = FormatIsoDateTime(v.d);
          // A date alone gets a midnight time, so a bound date always has a time part.
          if (t.size() == 10) t += " 00:00:00";
          // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because t is destroyed at
          // the end of this case.
          rc = sqlite3_bind_text(s, k + 1, t.c_str(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
          break;
        }
        case CellType::Text:
          rc = sqlite3_bind_text64(s, k + 1, v.s.data(), v.s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
          break;
        case CellType::Bytes: rc = sqlite3_bind_blob64(s, k + 1, v.s.data(), v.s.size(), SQLITE_TRANSIENT); break;
      }
      if (rc != SQLITE_OK) Fail("dbQueryFailed", "Query failed");
    }
  }

  sqlite3* db_;
  sqlite3_stmt* cached_ = nullptr;
  std::string cachedSql_;
  // max means no deadline; only Deadline sets an earlier time.
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
  bool timedOut_ = false;

public:
  // SQLite calls Progress after about every 4000 virtual machine instructions, so a long statement
  // is checked often.
  void InstallProgressHandler() { sqlite3_progress_handler(db_, 4000, &SqliteDatabase::Progress, this); }
};

}  // namespace

std::unique_ptr<Database> OpenSqlite(const std::string& path, const std::string& description, OpenMode mode) {
  if (path.empty())
    throw DataError("dbFileNotFound", Tr("dbFileNotFound", "Database file not found") + ": \"" + description + "\"");
  std::error_code ec;
  // Create mode skips the check, because it may make a new file.
  if (mode != OpenMode::Create && !std::filesystem::exists(path, ec))
    throw DataError("dbFileNotFound", Tr("dbFileNotFound", "Database file not found") + ": \"" + path + "\"");
  int flags = mode == OpenMode::ReadOnly ? SQLITE_OPEN_READONLY
              : mode == OpenMode::ReadWrite ? SQLITE_OPEN_READWRITE
                                            : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  // A plain path, never a "file:" URI with options of its own.
  std::string name = path.rfind("file:", 0) == 0 ? "./" + path : path;
  sqlite3* db = nullptr;
  // NOMUTEX gives the connection no mutex of its own, so two threads must not use it at the same
  // time.
  int rc = sqlite3_open_v2(name.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // db is null only when SQLite could not allocate the connection; closing a null handle does
    // nothing.
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    throw DataError("dbOpenFailed", Tr("dbOpenFailed", "Cannot open database") + " \"" + path + "\": " + msg);
  }
  // Extended codes give errors such as SQLITE_IOERR their detailed variants.
  sqlite3_extended_result_codes(db, 1);
  // Waits up to 5000 ms on a database locked by another connection before returning SQLITE_BUSY.
  sqlite3_busy_timeout(db, 5000);
  auto out = std::make_unique<SqliteDatabase>(db, description);
  out->InstallProgressHandler();
  std::string problem = out->Check();
  if (!problem.empty())
    throw DataError("dbOpenFailed", Tr("dbOpenFailed", "Cannot open database") + " \"" + path + "\": " + problem);
  return out;
}

}  // namespace qpx::backends
