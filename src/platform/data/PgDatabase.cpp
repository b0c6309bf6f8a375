// PostgreSQL backend through libpq. Values come back as text and are converted once while fetching;
// bytea arrives in hex and is decoded to bytes.
#include <libpq-fe.h>

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>

#include "platform/MemoryBudget.h"
#include "platform/Texts.h"
#include "platform/data/Backends.h"

namespace qpx::backends {

namespace {

// Type OIDs of the built-in types (they are fixed by the server catalogue).
enum : Oid {
  kBool = 16, kBytea = 17, kChar = 18, kName = 19, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOid = 26,
  kFloat4 = 700, kFloat8 = 701, kMoney = 790, kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTime = 1083,
  kTimestamp = 1114, kTimestamptz = 1184, kNumeric = 1700,
};

// Builds a column from a libpq type OID and type modifier. A varchar or bpchar modifier is its
// length + 4, so varchar(30) has 34 and gives String of 30; -1 (no length) gives Memo. A numeric
// modifier is ((precision << 16) | scale) + 4, so numeric(10,2) gives 655366 and size 10.
ColumnInfo ColumnFromType(const char* name, Oid type, int mod) {
  ColumnInfo c;
  c.name = name ? name : "";
  switch (type) {
    case kBool: c.kind = FieldKind::Boolean; break;
    case kInt2: c.kind = FieldKind::SmallInt; break;
    case kInt4: case kOid: c.kind = FieldKind::Integer; break;
    case kInt8: c.kind = FieldKind::LargeInt; break;
    case kFloat4: case kFloat8: c.kind = FieldKind::Float; break;
    case kNumeric:
      c.kind = FieldKind::Decimal;
      c.size = mod >= 4 ? ((mod - 4) >> 16) & 0xffff : 0;
      break;
    case kDate: c.kind = FieldKind::Date; break;
    case kTimestamp: case kTimestamptz: c.kind = FieldKind::DateTime; break;
    case kVarchar: case kBpchar:
      c.kind = mod >= 4 ? FieldKind::String : FieldKind::Memo;
      c.size = mod >= 4 ? mod - 4 : 0;
      break;
    case kChar: c.kind = FieldKind::String; c.size = 1; break;
    case kName: c.kind = FieldKind::String; c.size = 63; break;
    case kBytea: c.kind = FieldKind::Blob; break;
    case kText: default: c.kind = FieldKind::Memo; break;  // money, time and others read as text
  }
  if (type == kMoney || type == kTime) c.kind = FieldKind::Memo;
  return c;
}

// Returns -1 for anything but a hex digit, which makes DecodeHexBytea reject the whole value.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// bytea's hex output "\x0a1b..." to bytes; false for any other form.
bool DecodeHexBytea(std::string_view t, std::string& out) {
  // Each byte needs two digits after "\x", so the total length must be even: "\x0a1b" is 6 long
  // and gives 2 bytes. On failure, out may hold a partial result, and the caller falls back to
  // text.
  if (t.size() < 2 || t[0] != '\\' || t[1] != 'x' || t.size() % 2) return false;
  out.resize((t.size() - 2) / 2);
  for (std::size_t i = 2, k = 0; i < t.size(); i += 2, ++k) {
    int hi = HexDigit(t[i]), lo = HexDigit(t[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[k] = static_cast<char>(hi * 16 + lo);
  }
  return true;
}

// Strips only trailing newlines and spaces; libpq messages end with a newline, and lines inside
// the message are kept.
std::string FirstLine(const char* msg) {
  std::string s = msg ? msg : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// Installed as the notice processor so that server notices are dropped instead of being printed by
// libpq's default handler.
void IgnoreNotice(void*, const char*) {}

PGconn* Connect(const std::string& conninfo, const std::string& description) {
  // A server that does not answer must not hang the caller; the string's own timeout wins.
  const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
  const char* values[] = {"10", "quillpress", conninfo.c_str(), nullptr};
  // With expand_dbname set to 1, libpq parses conninfo as a whole connection string; its settings
  // come after the keys above and override them.
  PGconn* conn = PQconnectdbParams(keys, values, 1);
  // libpq returns null only when it cannot allocate the connection object.
  if (!conn) throw DataError("dbConnectFailed", Tr("dbConnectFailed", "Cannot connect to the database") + " (" + description + ")");
  if (PQstatus(conn) != CONNECTION_OK) {
    std::string msg = FirstLine(PQerrorMessage(conn));
    if (msg.empty()) msg = Tr("dbNoReason", "the server and the client library gave no reason");
    // A connection that failed still owns memory and must be finished before the throw.
    PQfinish(conn);
    throw DataError("dbConnectFailed",
                    Tr("dbConnectFailed", "Cannot connect to the database") + " (" + description + "): " + msg);
  }
  PQsetNoticeProcessor(conn, IgnoreNotice, nullptr);
  return conn;
}

class PgDatabase final : public Database {
public:
  // Takes ownership of conn; the destructor finishes it.
  PgDatabase(PGconn* conn, std::string description) : Database(std::move(description)), conn_(conn) {}
  ~PgDatabase() override {
    if (conn_) PQfinish(conn_);
  }

  const char* BackendName() const override { return "postgresql"; }

  // Sends the statement, reads the first result to learn the columns, and queues that result in
  // pending so that the first Fetch returns its row. It then makes the stream the active one, the
  // only stream allowed to read more results from the connection.
  std::unique_ptr<RowStream> OpenStream(std::string_view sql, const std::vector<DataValue>& params,
                                        const ColumnHook& hook) override {
    SendParams(sql, params);
    // One row per result: memory stays with the rows the caller keeps, whatever the result's size.
    PQsetSingleRowMode(conn_);
    auto stream = std::make_unique<Stream>(*this);
    // The first result tells the columns (or the statement's error).
    PGresult* first = NextResult();
    ExecStatusType st = first ? PQresultStatus(first) : PGRES_FATAL_ERROR;
    // COMMAND_OK covers statements without rows; they give a stream with no columns whose Fetch
    // ends at once.
    if (st != PGRES_SINGLE_TUPLE && st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) FailAndFinish(first);
    int n = PQnfields(first);
    std::vector<ColumnInfo> cols;
    for (int c = 0; c < n; ++c) {
      stream->types.push_back(PQftype(first, c));
      cols.push_back(ColumnFromType(PQfname(first, c), stream->types.back(), PQfmod(first, c)));
    }
    if (hook) hook(cols);
    stream->SetColumns(std::move(cols));
    stream->pending.push_back(first);
    active_ = stream.get();
    return stream;
  }

  // Prepares the text as the unnamed statement and asks for its description, so column names and
  // types are known without running it; the parameters are not used.
  std::vector<ColumnInfo> Describe(std::string_view sql, const std::vector<DataValue>&) override {
    std::string text = NumberPlaceholders(sql);
    Begin();
    if (!PQsendPrepare(conn_, "", text.c_str(), 0, nullptr)) FailSend();
    // The prepare result must be read out before the describe can be sent; a syntax error is
    // thrown here.
    FinishCommand();
    Begin();
    if (!PQsendDescribePrepared(conn_, "")) FailSend();
    PGresult* r = NextResult();
    if (!r || PQresultStatus(r) != PGRES_COMMAND_OK) FailAndFinish(r);
    std::vector<ColumnInfo> cols;
    for (int c = 0, n = PQnfields(r); c < n; ++c) cols.push_back(ColumnFromType(PQfname(r, c), PQftype(r, c), PQfmod(r, c)));
    PQclear(r);
    // Reads the describe to its end so that the connection is free for the next statement.
    FinishCommand();
    return cols;
  }

  std::int64_t Execute(std::string_view sql, const std::vector<DataValue>& params) override {
    SendParams(sql, params);
    // Returns the count of the last result that reported one, for example 3 for "INSERT 0 3".
    return FinishCommand();
  }

  std::vector<std::string> TableNames() override {
    // Only the current schema is listed; tables in other schemas on the search path are not
    // returned.
    auto rows = Query("SELECT table_name::text FROM information_schema.tables WHERE table_schema = current_schema() "
                      "ORDER BY 1", {}, {});
    std::vector<std::string> out;
    for (std::size_t r = 0; r < rows->RowCount(); ++r) out.push_back(rows->Get(r, 0).AsText());
    return out;
  }

  // Runs the session set-up (several statements in one text) under the query timeout.
  void Setup(const std::string& text) {
    Begin();
    // PQsendQuery uses the simple protocol, which accepts several statements in one text, unlike
    // PQsendQueryParams.
    if (!PQsendQuery(conn_, text.c_str())) FailSend();
    FinishCommand();
  }

private:
  // The rows of one statement in single-row mode. While it is the connection's active stream its
  // rows arrive from the server; a statement started meanwhile first moves the rest into `pending`.
  class Stream final : public RowStream {
  public:
    explicit Stream(PgDatabase& db) : db_(db) {}
    // Results queued by Drain belong to this stream alone and are freed with it.
    ~Stream() override {
      for (PGresult* r : pending) PQclear(r);
      pending.clear();
      // Dropped before its end (a limit reached): the rows still coming are not read; the connection
      // is closed and opened again for the next statement.
      if (db_.active_ == this) db_.Close(std::string(), true);
    }
    void SetColumns(std::vector<ColumnInfo> cols) { columns_ = std::move(cols); }

    // Returns true while more rows may follow. The limits are checked between results; in
    // single-row mode each holds at most one row, so maxRows is not exceeded. Bytes count only
    // value lengths, so the byte limit can be passed by one row.
    bool Fetch(RowStore& store, std::size_t maxRows, std::size_t maxBytes) override {
      std::size_t rows = 0, bytes = 0;
      while (!done_ && rows < maxRows && bytes < maxBytes) {
        PGresult* r = nullptr;
        if (!pending.empty()) {
          r = pending.front();
          pending.pop_front();
          // The first result is queued by OpenStream without a charge, so the min keeps the charge
          // from dropping below zero.
          pendingCharge_.Resize(pendingCharge_.Bytes() - std::min<std::uint64_t>(pendingCharge_.Bytes(), ResultBytes(r)));
        } else if (db_.active_ == this) {
          r = db_.NextResult();
        }
        if (!r) {
          done_ = true;
          if (db_.active_ == this) db_.active_ = nullptr;
          break;
        }
        ExecStatusType st = PQresultStatus(r);
        // Single-row mode sends each row as SINGLE_TUPLE, then a TUPLES_OK with no rows, then a
        // null result.
        if (st == PGRES_SINGLE_TUPLE || st == PGRES_TUPLES_OK) {
          for (int row = 0, n = PQntuples(r); row < n; ++row) {
            bytes += AddRow(store, r, row);
            ++rows;
          }
          PQclear(r);
        } else if (st == PGRES_COMMAND_OK) {
          PQclear(r);
        } else {
          done_ = true;
          for (PGresult* p : pending) PQclear(p);
          pending.clear();
          // FailAndFinish reads the rest of the statement and throws its own error, so the lines
          // below run only for an error that Drain had queued.
          if (db_.active_ == this) {
            db_.active_ = nullptr;
            db_.FailAndFinish(r);
          }
          std::string msg = db_.Message(r);
          PQclear(r);
          throw DataError("dbQueryFailed", Tr("dbQueryFailed", "Query failed") + " (" + db_.Description() + "): " + msg);
        }
      }
      // May throw MemoryLimitError after the rows have already been added to the store.
      store.ChargeMemory();
      return !done_;
    }

    // Moves the rows still on the connection into `pending`.
    void Drain() {
      // Reads to the statement's end and charges each queued result so that buffered rows count
      // against the memory budget; a timeout or lost connection during the read throws.
      while (PGresult* r = db_.NextResult()) {
        pendingCharge_.Resize(pendingCharge_.Bytes() + ResultBytes(r));
        pending.push_back(r);
      }
    }

    // One OID per column; AddRow walks this list, so its length is the column count.
    std::vector<Oid> types;
    // Results read from the connection but not yet given to Fetch, oldest first.
    std::deque<PGresult*> pending;

  private:
    // An estimate: 64 bytes per result plus each value's length plus 16 per value. One row of
    // three 10-byte values counts 64 + 3 × 26 = 142.
    static std::uint64_t ResultBytes(PGresult* r) {
      std::uint64_t n = 64;
      for (int row = 0, rows = PQntuples(r); row < rows; ++row)
        for (int c = 0, cols = PQnfields(r); c < cols; ++c) n += static_cast<std::uint64_t>(PQgetlength(r, row, c)) + 16;
      return n;
    }

    std::size_t AddRow(RowStore& store, PGresult* r, int row) {
      std::size_t bytes = 0;
      for (std::size_t c = 0; c < types.size(); ++c) {
        int ci = static_cast<int>(c);
        if (PQgetisnull(r, row, ci)) {
          store.AddNull();
          continue;
        }
        // Values arrive as text because SendParams asks for text results; the store converts them
        // to each column's kind.
        std::string_view v(PQgetvalue(r, row, ci), static_cast<std::size_t>(PQgetlength(r, row, ci)));
        bytes += v.size();
        // bytesBuf_ is reused between values, and AddBytes copies it into the store. Bytea text
        // that does not decode is stored through AddText, and booleans arrive as "t" or "f".
        if (types[c] == kBytea && DecodeHexBytea(v, bytesBuf_)) store.AddBytes(bytesBuf_);
        else if (types[c] == kBool) store.AddInt(v == "t" ? 1 : 0);
        else store.AddText(v);
      }
      return bytes;
    }

    PgDatabase& db_;
    bool done_ = false;
    std::string bytesBuf_;
    MemoryCharge pendingCharge_{"fetched rows"};
  };

  // Opens the connection again after a Close that asked for it and repeats the session setup;
  // otherwise a closed connection throws with the reason kept by Close.
  PGconn* Conn() {
    if (!conn_ && reopen_) {
      // Cleared before connecting, so a failed reconnect is not tried again and later calls report
      // the lost connection.
      reopen_ = false;
      conn_ = Connect(conninfo_, Description());
      Setup(setup_);
    }
    if (!conn_)
      throw DataError("dbConnectionLost", Tr("dbConnectionLost", "Connection to the database was lost") + " (" +
                                              Description() + "): " + closedWhy_);
    return conn_;
  }

  // Makes the connection free for a new statement.
  void Begin() {
    Conn();
    if (active_) {
      Stream* s = active_;
      s->Drain();
      // Only the connection's claim is dropped; the stream keeps its queued rows.
      if (active_ == s) active_ = nullptr;
    }
  }

  void SendParams(std::string_view sql, const std::vector<DataValue>& params) {
    Begin();
    std::string text = NumberPlaceholders(sql);
    // The strings must live until the send, because values points into them.
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size());
    std::vector<int> lengths(params.size()), formats(params.size());
    for (std::size_t k = 0; k < params.size(); ++k) {
      const DataValue& v = params[k];
      char buf[40];
      switch (v.type) {
        case CellType::Null: break;
        case CellType::Bool: texts[k] = v.i ? "true" : "false"; break;
        case CellType::Int: texts[k] = std::to_string(v.i); break;
        case CellType::Float:
          // 17 significant digits are enough for a double to read back unchanged.
          std::snprintf(buf, sizeof buf, "%.17g", v.d);
          texts[k] = buf;
          break;
        case CellType::Currency: texts[k] = FormatScaledDecimal(v.i); break;
        case CellType::DateTime: texts[k] = FormatIsoDateTime(v.d); break;
        case CellType::Text: texts[k] = v.s; break;
        // Bytes go in binary format (1) so that the server receives the exact bytes; lengths are
        // used only for binary parameters.
        case CellType::Bytes: texts[k] = v.s; formats[k] = 1; break;
      }
      // A null pointer is how libpq sends SQL NULL.
      values[k] = v.type == CellType::Null ? nullptr : texts[k].c_str();
      lengths[k] = static_cast<int>(texts[k].size());
    }
    // With no parameter types the server infers them; result format 0 asks for the text results
    // that AddRow expects.
    if (!PQsendQueryParams(conn_, text.c_str(), static_cast<int>(params.size()), nullptr, values.data(), lengths.data(),
                           formats.data(), 0))
      FailSend();
  }

  // The next result of the running statement (nullptr once it has ended), waiting at most the query
  // timeout for it. A server that stays silent longer loses the connection.
  PGresult* NextResult() {
    PGconn* c = Conn();
    auto limit = QueryTimeout();
    // The server's own statement_timeout has a moment to answer first with its clearer message.
    auto deadline = std::chrono::steady_clock::now() + limit + std::chrono::milliseconds(limit.count() > 0 ? 500 : 0);
    // Once PQisBusy is false, PQgetResult returns without blocking.
    while (PQisBusy(c)) {
      int wait = -1;
      if (limit.count() > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) TimedOut();
        // The extra millisecond keeps poll from waking just before the deadline; the cap keeps the
        // wait within int.
        wait = static_cast<int>(std::min<long long>(left.count() + 1, 1 << 30));
      }
      pollfd p{PQsocket(c), POLLIN, 0};
      int r = ::poll(&p, 1, wait);
      // An interrupted poll loops; a zero return also loops, and the deadline check above then
      // times out.
      if (r < 0 && errno != EINTR) Lost(std::strerror(errno));
      // PQconsumeInput fails only when reading from the socket fails, which ends the connection.
      if (r > 0 && !PQconsumeInput(c)) Lost(FirstLine(PQerrorMessage(c)));
    }
    return PQgetResult(c);
  }

  // Reads the statement's results to its end; the changed row count, or the first error.
  std::int64_t FinishCommand() {
    std::int64_t changed = 0;
    PGresult* failed = nullptr;
    while (PGresult* r = NextResult()) {
      ExecStatusType st = PQresultStatus(r);
      if (st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK || st == PGRES_SINGLE_TUPLE) {
        const char* t = PQcmdTuples(r);
        if (t && *t) changed = std::atoll(t);
        PQclear(r);
      } else if (!failed) {
        failed = r;
      } else {
        PQclear(r);
      }
    }
    if (failed) FailAndFinish(failed);
    return changed;
  }

  // Falls back from the result's message to the connection's message, then to a closed-connection
  // text, then to a no-reason text.
  std::string Message(PGresult* r) {
    std::string msg = r ? FirstLine(PQresultErrorMessage(r)) : std::string();
    if (msg.empty() && conn_) msg = FirstLine(PQerrorMessage(conn_));
    if (msg.empty() && conn_ && PQstatus(conn_) == CONNECTION_BAD) msg = Tr("dbClosedByServer", "the server closed the connection");
    if (msg.empty()) msg = Tr("dbNoReason", "the server and the client library gave no reason");
    return msg;
  }

  // Throws the error of a failed result after reading the rest of its statement.
  [[noreturn]] void FailAndFinish(PGresult* r) {
    std::string msg = Message(r);
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    bool timeout = state && std::strcmp(state, "57014") == 0;  // query_canceled: statement_timeout
    PQclear(r);
    if (conn_) {
      // The stream's remaining rows are discarded here, not drained, so the stream loses its claim
      // on the connection.
      if (active_) active_ = nullptr;
      // Errors while reading the rest are swallowed so that the original message is the one
      // thrown; if that read closed the connection, the check below reports a lost connection
      // instead.
      try {
        while (PGresult* rest = NextResult()) PQclear(rest);
      } catch (const DataError&) {
      }
    }
    if (!conn_ || PQstatus(conn_) == CONNECTION_BAD)
      throw DataError("dbConnectionLost",
                      Tr("dbConnectionLost", "Connection to the database was lost") + " (" + Description() + "): " + msg);
    if (timeout) msg = TimeoutText() + " (" + msg + ")";
    throw DataError(timeout ? "dbQueryTimeout" : "dbQueryFailed",
                    Tr("dbQueryFailed", "Query failed") + " (" + Description() + "): " + msg);
  }

  // Used after a send call failed; Message then takes the reason from the connection.
  [[noreturn]] void FailSend() { FailAndFinish(nullptr); }

  [[noreturn]] void TimedOut() {
    // The server does not answer; its connection is given up, as its state is unknown.
    Close(TimeoutText());
    throw DataError("dbQueryTimeout", Tr("dbQueryFailed", "Query failed") + " (" + Description() + "): " + closedWhy_);
  }

  [[noreturn]] void Lost(std::string why) {
    if (why.empty()) why = Tr("dbClosedByServer", "the server closed the connection");
    Close(why);
    throw DataError("dbConnectionLost",
                    Tr("dbConnectionLost", "Connection to the database was lost") + " (" + Description() + "): " + why);
  }

  // Frees the active stream's queued results, because they belong to the statement on the closed
  // connection. With reopen set, the next Conn() connects again and repeats the setup.
  void Close(std::string why, bool reopen = false) {
    reopen_ = reopen;
    if (active_) {
      for (PGresult* r : active_->pending) PQclear(r);
      active_->pending.clear();
    }
    active_ = nullptr;
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
    closedWhy_ = std::move(why);
  }

public:
  // Kept so that Conn can reconnect and run the same session setup.
  std::string conninfo_, setup_;

private:
  PGconn* conn_;
  // The stream allowed to read results from the connection, or null; it is not owned.
  Stream* active_ = nullptr;
  std::string closedWhy_;
  bool reopen_ = false;
};

}  // namespace

std::unique_ptr<Database> OpenPostgres(const std::string& conninfo, const std::string& description, OpenMode mode) {
  std::string setup = "SET client_encoding = 'UTF8'; SET DateStyle = 'ISO, YMD'; SET extra_float_digits = 3; "
                      "SET statement_timeout = " + std::to_string(QueryTimeout().count()) + ";";
  // Read-only mode is applied per session through the default for new transactions.
  if (mode == OpenMode::ReadOnly) setup += " SET default_transaction_read_only = on;";
  auto db = std::make_unique<PgDatabase>(Connect(conninfo, description), description);
  db->conninfo_ = conninfo;
  db->setup_ = setup;
  try {
    db->Setup(setup);
  } catch (const DataError& e) {
    // A failure in the setup is reported as a failed connect, keeping the timeout name; the
    // destroyed db finishes the connection.
    throw DataError(e.Name() == "dbQueryTimeout" ? "dbQueryTimeout" : "dbConnectFailed",
                    Tr("dbConnectFailed", "Cannot connect to the database") + " (" + description + "): " + e.what());
  }
  return db;
}

}  // namespace qpx::backends
