// Rows per second through the dataset cursor (First / Next / Value, and the report's value type),
// beside a bare libsqlite3 or libpq loop over the same 1,000,000 rows in the same run.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <memory>
#include <string>

#include "PgServer.h"
#include "demodata/FieldValue.h"
#include "platform/data/DbDataSet.h"

namespace {

constexpr int kRows = 1000000;
const char* kSql = "SELECT \"id\", \"amount\", \"name\" FROM \"bench\" ORDER BY \"id\"";

const std::string& SqliteFile() {
  static const std::string path = [] {
    std::string p = (std::filesystem::temp_directory_path() / ("qpx-bench-" + std::to_string(::getpid()) + ".db")).string();
    std::filesystem::remove(p);
    auto db = qpx::OpenDatabase("sqlite:" + p, qpx::OpenMode::Create);
    db->Execute("CREATE TABLE \"bench\" (\"id\" INTEGER PRIMARY KEY, \"amount\" FLOAT, \"name\" VARCHAR(20))");
    db->Execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                "INSERT INTO \"bench\" SELECT i, i * 0.25, 'name ' || i FROM n",
                {qpx::DataValue(kRows)});
    std::atexit([] { std::filesystem::remove(SqliteFile()); });
    return p;
  }();
  return path;
}

std::string PgConnection() {
  static const std::string cs = [] {
    std::string c = qpx::testing::PgServer::Instance().ConnectionString("scratch");
    auto db = qpx::OpenDatabase(c, qpx::OpenMode::ReadWrite);
    db->Execute("CREATE TABLE \"bench\" AS SELECT g AS \"id\", g * 0.25::float8 AS \"amount\", "
                "('name ' || g)::varchar(20) AS \"name\" FROM generate_series(1, 1000000) g");
    return c;
  }();
  return cs;
}

// The dataset layer: fetch, then step and read every field.
template <bool AsValues>
void CursorLoop(benchmark::State& state, const std::string& connection) {
  auto db = qpx::OpenDatabase(connection);
  for (auto _ : state) {
    qpx::DbQuery q("bench", kSql);
    q.SetDatabase(db.get());
    double sum = 0;
    std::size_t chars = 0;
    std::int64_t rows = 0;
    for (q.First(); !q.Eof(); q.Next(), ++rows) {
      if constexpr (AsValues) {
        qpx::Value id = qpx::CellToValue(q.Value(0), qpx::FieldKind::Integer);
        qpx::Value amount = qpx::CellToValue(q.Value(1), qpx::FieldKind::Float);
        qpx::Value name = qpx::CellToValue(q.Value(2), qpx::FieldKind::String);
        sum += static_cast<double>(id.GetInt32()) + amount.GetDouble();
        chars += name.GetString().size();
      } else {
        sum += static_cast<double>(q.Value(0).i) + q.Value(1).d;
        chars += q.Value(2).s.size();
      }
    }
    if (rows != kRows) state.SkipWithError("wrong number of rows");
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(chars);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_SqliteBare(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(SqliteFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  for (auto _ : state) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, kSql, -1, &st, nullptr);
    double sum = 0;
    std::size_t chars = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      sum += static_cast<double>(sqlite3_column_int64(st, 0)) + sqlite3_column_double(st, 1);
      std::string name(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)), sqlite3_column_bytes(st, 2));
      chars += name.size();
    }
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(chars);
  }
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_SqliteCursor(benchmark::State& state) { CursorLoop<false>(state, "sqlite:" + SqliteFile()); }
void BM_SqliteCursorValues(benchmark::State& state) { CursorLoop<true>(state, "sqlite:" + SqliteFile()); }

void BM_PostgresBare(benchmark::State& state) {
  PGconn* conn = PQconnectdb(PgConnection().c_str());
  for (auto _ : state) {
    PGresult* r = PQexec(conn, kSql);
    double sum = 0;
    std::size_t chars = 0;
    for (int row = 0, n = PQntuples(r); row < n; ++row) {
      std::int64_t id = 0;
      double amount = 0;
      const char* a = PQgetvalue(r, row, 0);
      std::from_chars(a, a + PQgetlength(r, row, 0), id);
      const char* b = PQgetvalue(r, row, 1);
      std::from_chars(b, b + PQgetlength(r, row, 1), amount);
      std::string name(PQgetvalue(r, row, 2), static_cast<std::size_t>(PQgetlength(r, row, 2)));
      sum += static_cast<double>(id) + amount;
      chars += name.size();
    }
    PQclear(r);
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(chars);
  }
  PQfinish(conn);
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_PostgresCursor(benchmark::State& state) { CursorLoop<false>(state, PgConnection()); }
void BM_PostgresCursorValues(benchmark::State& state) { CursorLoop<true>(state, PgConnection()); }

BENCHMARK(BM_SqliteBare)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_SqliteCursor)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_SqliteCursorValues)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PostgresBare)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PostgresCursor)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PostgresCursorValues)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
