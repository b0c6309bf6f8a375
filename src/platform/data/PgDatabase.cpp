// PostgreSQL backend through libpq. Values come back as text and are converted once while fetching;
// bytea arrives in hex and is decoded to bytes.
#include <libpq-fe.h>

#include <cstdio>
#include <cstring>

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

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// bytea's hex output "\x0a1b..." to bytes; false for any other form.
bool DecodeHexBytea(std::string_view t, std::string& out) {
  if (t.size() < 2 || t[0] != '\\' || t[1] != 'x' || t.size() % 2) return false;
  out.resize((t.size() - 2) / 2);
  for (std::size_t i = 2, k = 0; i < t.size(); i += 2, ++k) {
    int hi = HexDigit(t[i]), lo = HexDigit(t[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[k] = static_cast<char>(hi * 16 + lo);
  }
  return true;
}

std::string FirstLine(const char* msg) {
  std::string s = msg ? msg : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

void IgnoreNotice(void*, const char*) {}

class PgDatabase final : public Database {
public:
  PgDatabase(PGconn* conn, std::string description) : Database(std::move(description)), conn_(conn) {}
  ~PgDatabase() override { PQfinish(conn_); }

  const char* BackendName() const override { return "postgresql"; }

  std::unique_ptr<RowStore> Query(std::string_view sql, const std::vector<DataValue>& params,
                                  const ColumnHook& hook) override {
    Result r(Run(sql, params));
    int n = PQnfields(r.r);
    std::vector<ColumnInfo> cols;
    std::vector<Oid> types;
    for (int c = 0; c < n; ++c) {
      types.push_back(PQftype(r.r, c));
      cols.push_back(ColumnFromType(PQfname(r.r, c), types.back(), PQfmod(r.r, c)));
    }
    if (hook) hook(cols);
    auto store = std::make_unique<RowStore>(std::move(cols));
    int rows = PQntuples(r.r);
    store->Reserve(static_cast<std::size_t>(rows));
    std::string bytes;
    for (int row = 0; row < rows; ++row) {
      for (int c = 0; c < n; ++c) {
        if (PQgetisnull(r.r, row, c)) {
          store->AddNull();
          continue;
        }
        std::string_view v(PQgetvalue(r.r, row, c), static_cast<std::size_t>(PQgetlength(r.r, row, c)));
        if (types[c] == kBytea && DecodeHexBytea(v, bytes)) store->AddBytes(bytes);
        else if (types[c] == kBool) store->AddInt(v == "t" ? 1 : 0);
        else store->AddText(v);
      }
    }
    store->Finish();
    return store;
  }

  std::int64_t Execute(std::string_view sql, const std::vector<DataValue>& params) override {
    Result r(Run(sql, params));
    const char* t = PQcmdTuples(r.r);
    return t && *t ? std::atoll(t) : 0;
  }

  std::vector<std::string> TableNames() override {
    auto rows = Query("SELECT table_name::text FROM information_schema.tables WHERE table_schema = current_schema() "
                      "ORDER BY 1", {}, {});
    std::vector<std::string> out;
    for (std::size_t r = 0; r < rows->RowCount(); ++r) out.push_back(rows->Get(r, 0).AsText());
    return out;
  }

private:
  struct Result {
    PGresult* r;
    explicit Result(PGresult* p) : r(p) {}
    Result(const Result&) = delete;
    ~Result() { PQclear(r); }
  };

  PGresult* Run(std::string_view sql, const std::vector<DataValue>& params) {
    std::string text = NumberPlaceholders(sql);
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
          std::snprintf(buf, sizeof buf, "%.17g", v.d);
          texts[k] = buf;
          break;
        case CellType::Currency: texts[k] = FormatScaledDecimal(v.i); break;
        case CellType::DateTime: texts[k] = FormatIsoDateTime(v.d); break;
        case CellType::Text: texts[k] = v.s; break;
        case CellType::Bytes: texts[k] = v.s; formats[k] = 1; break;
      }
      values[k] = v.type == CellType::Null ? nullptr : texts[k].c_str();
      lengths[k] = static_cast<int>(texts[k].size());
    }
    PGresult* r = PQexecParams(conn_, text.c_str(), static_cast<int>(params.size()), nullptr, values.data(),
                               lengths.data(), formats.data(), 0);
    ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK) return r;
    std::string msg = FirstLine(r ? PQresultErrorMessage(r) : PQerrorMessage(conn_));
    if (msg.empty()) msg = FirstLine(PQerrorMessage(conn_));
    PQclear(r);
    if (PQstatus(conn_) == CONNECTION_BAD)
      throw DataError("dbConnectionLost",
                      Tr("dbConnectionLost", "Connection to the database was lost") + " (" + Description() + "): " + msg);
    throw DataError("dbQueryFailed", Tr("dbQueryFailed", "Query failed") + " (" + Description() + "): " + msg);
  }

  PGconn* conn_;
};

}  // namespace

std::unique_ptr<Database> OpenPostgres(const std::string& conninfo, const std::string& description, OpenMode mode) {
  // A server that does not answer must not hang the caller; the string's own timeout wins.
  const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
  const char* values[] = {"10", "quillpress", conninfo.c_str(), nullptr};
  PGconn* conn = PQconnectdbParams(keys, values, 1);
  if (!conn) throw DataError("dbConnectFailed", Tr("dbConnectFailed", "Cannot connect to the database") + " (" + description + ")");
  if (PQstatus(conn) != CONNECTION_OK) {
    std::string msg = FirstLine(PQerrorMessage(conn));
    PQfinish(conn);
    throw DataError("dbConnectFailed",
                    Tr("dbConnectFailed", "Cannot connect to the database") + " (" + description + "): " + msg);
  }
  PQsetNoticeProcessor(conn, IgnoreNotice, nullptr);
  std::string setup = "SET client_encoding = 'UTF8'; SET DateStyle = 'ISO, YMD'; SET extra_float_digits = 3;";
  if (mode == OpenMode::ReadOnly) setup += " SET default_transaction_read_only = on;";
  PGresult* r = PQexec(conn, setup.c_str());
  bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
  std::string msg = ok ? std::string() : FirstLine(PQerrorMessage(conn));
  PQclear(r);
  if (!ok) {
    PQfinish(conn);
    throw DataError("dbConnectFailed",
                    Tr("dbConnectFailed", "Cannot connect to the database") + " (" + description + "): " + msg);
  }
  return std::make_unique<PgDatabase>(conn, description);
}

}  // namespace qpx::backends
