// Rows per second through the dataset cursor (First / Next / Value, and the report's value type),
// beside a bare libsqlite3 or libpq loop over the same 1,000,000 rows in the same run. Every loop
// sums the same values; the ratios are printed at the end once the sums agree.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "PgServer.h"
#include "core/data/DatabaseBinding.h"
#include "platform/data/DbCursor.h"

namespace {

// Runs the same ordered query over 1,000,000 rows through plain libsqlite3 and libpq loops and
// through the dataset cursor, each summing id plus amount and counting name characters. SqliteFile
// and PgConnection build their tables once, on first use. Each benchmark then times only its loop
// bodies with thread CPU time, accumulates those times in a Timer and hands the totals to Record.
// Record stores rows per second and the last sums in Outcomes. After every benchmark has run,
// PrintRatios pairs each cursor loop with its bare peer and flags any pair whose rows, characters
// or sums differ.
constexpr int kRows = 1000000;
// ORDER BY id gives every loop, on both engines, the same row order.
const char* kSql = "SELECT \"id\", \"amount\", \"name\" FROM \"bench\" ORDER BY \"id\"";

// What one loop computed and how fast, kept for the ratio table.
struct Outcome {
  double rowsPerSecond = 0;
  // The sum of id + amount over all rows is 1.25 * 500000500000 = 625000625000, a multiple of 0.25
  // well within double precision. As long as each amount is read exactly, every partial sum stays
  // exact.
  double sum = 0;
  // Each name is 5 prefix characters plus the digits of its id, 10,888,896 characters over ids 1
  // to 1,000,000.
  std::size_t chars = 0;
  std::int64_t rows = 0;
};
std::map<std::string, Outcome>& Outcomes() {
  static std::map<std::string, Outcome> o;
  return o;
}

// The loop's own processor time (the machine may be busy with other work, which wall time would
// count against whichever loop it happened to hit).
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Only adds up durations handed to it; it never reads a clock itself.
class Timer {
public:
  void Add(double seconds) { total_ += seconds; }
  double Seconds() const { return total_; }

private:
  double total_ = 0;
};

void Record(benchmark::State& state, const char* name, const Timer& t, double sum, std::size_t chars, std::int64_t rows) {
  Outcome& o = Outcomes()[name];
  // Rows from the last iteration times the iteration count, over total seconds: 1,000,000 rows, 5
  // iterations and 2.5 s give 2,000,000 rows/s. Zero time gives 0.
  o.rowsPerSecond = t.Seconds() > 0 ? static_cast<double>(rows) * static_cast<double>(state.iterations()) / t.Seconds() : 0;
  o.sum = sum;
  o.chars = chars;
  o.rows = rows;
  // Items processed uses kRows rather than the counted rows.
  state.SetItemsProcessed(state.iterations() * kRows);
}

const std::string& SqliteFile() {
  static const std::string& path = *new std::string([] {  // the exit handler still reads it
    std::string p = (std::filesystem::temp_directory_path() / ("qpx-bench-" + std::to_string(::getpid()) + ".db")).string();
    std::filesystem::remove(p);
    // The file is created through the library's own database layer; the bare loop later opens it
    // read-only.
    auto db = qpx::OpenDatabase("sqlite:" + p, qpx::OpenMode::Create);
    db->Execute("CREATE TABLE \"bench\" (\"id\" INTEGER PRIMARY KEY, \"amount\" FLOAT, \"name\" VARCHAR(20))");
    // The recursive query generates ids 1 to kRows, with kRows bound as the ? parameter, amount id
    // * 0.25 and name 'name ' followed by the id.
    db->Execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                "INSERT INTO \"bench\" SELECT i, i * 0.25, 'name ' || i FROM n",
                {qpx::DataValue(kRows)});
    std::atexit([] { std::filesystem::remove(SqliteFile()); });
    return p;
  }());
  return path;
}

std::string PgConnection() {
  static const std::string cs = [] {
    std::string c = qpx::testing::PgServer::Instance().ConnectionString("scratch");
    auto db = qpx::OpenDatabase(c, qpx::OpenMode::ReadWrite);
    db->Execute("DROP TABLE IF EXISTS \"bench\"");
    // Builds the same rows as the SQLite table on the server with generate_series, after dropping
    // any table of that name already present.
    db->Execute("CREATE TABLE \"bench\" AS SELECT g AS \"id\", g * 0.25::float8 AS \"amount\", "
                "('name ' || g)::varchar(20) AS \"name\" FROM generate_series(1, 1000000) g");
    return c;
  }();
  return cs;
}

// The dataset layer: fetch, then step and read every field. A static cursor keeps every row it
// fetched (for bookmarks, stepping back and counting); a forward-only one keeps its current batch.
template <bool AsValues, bool ForwardOnly = false>
void CursorLoop(benchmark::State& state, const char* name, const std::string& connection) {
  auto db = qpx::OpenDatabase(connection);
  Timer timer;
  double sum = 0;
  std::size_t chars = 0;
  std::int64_t rows = 0;
  for (auto _ : state) {
    double start = CpuSeconds();
    // A new query is made in every iteration, so each timed span includes the fetch as well as the
    // stepping.
    qpx::DbQuery q("bench", kSql);
    q.SetDatabase(db.get());
    // ForwardOnly picks the cursor that keeps only its current batch; the template argument
    // defaults to false.
    q.SetForwardOnly(ForwardOnly);
    sum = 0;
    chars = 0;
    rows = 0;
    // rows advances in the loop's step after Next, so it counts every row visited.
    for (q.First(); !q.Eof(); q.Next(), ++rows) {
      if constexpr (AsValues) {
        // The AsValues variants add this conversion of each cell to the report's value type,
        // compared with reading the cell fields directly.
        qpx::Value id = qpx::CellToValue(q.Value(0), qpx::FieldKind::Integer);
        qpx::Value amount = qpx::CellToValue(q.Value(1), qpx::FieldKind::Float);
        qpx::Value text = qpx::CellToValue(q.Value(2), qpx::FieldKind::String);
        sum += static_cast<double>(id.GetInt32()) + amount.GetDouble();
        chars += text.GetString().size();
      } else {
        sum += static_cast<double>(q.Value(0).i) + q.Value(1).d;
        chars += q.Value(2).s.size();
      }
    }
    q.Close();
    timer.Add(CpuSeconds() - start);
    // A row count other than kRows ends the benchmark with an error instead of reporting a rate.
    if (rows != kRows) state.SkipWithError("wrong number of rows");
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(chars);
  }
  Record(state, name, timer, sum, chars, rows);
}

void BM_SqliteBare(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(SqliteFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  Timer timer;
  double sum = 0;
  std::size_t chars = 0;
  std::int64_t rows = 0;
  for (auto _ : state) {
    double start = CpuSeconds();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, kSql, -1, &st, nullptr);
    sum = 0;
    chars = 0;
    rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      sum += static_cast<double>(sqlite3_column_int64(st, 0)) + sqlite3_column_double(st, 1);
      // sqlite3_column_bytes is called after sqlite3_column_text, so it gives the byte length of
      // that text.
      std::string name(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)), sqlite3_column_bytes(st, 2));
      chars += name.size();
      ++rows;
    }
    sqlite3_finalize(st);
    timer.Add(CpuSeconds() - start);
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(chars);
  }
  sqlite3_close(db);
  Record(state, "SqliteBare", timer, sum, chars, rows);
}

void BM_SqliteCursor(benchmark::State& state) { CursorLoop<false>(state, "SqliteCursor", "sqlite:" + SqliteFile()); }
void BM_SqliteCursorForward(benchmark::State& state) {
  CursorLoop<false, true>(state, "SqliteCursorForward", "sqlite:" + SqliteFile());
}
void BM_SqliteCursorValues(benchmark::State& state) {
  CursorLoop<true>(state, "SqliteCursorValues", "sqlite:" + SqliteFile());
}

void BM_PostgresBare(benchmark::State& state) {
  PGconn* conn = PQconnectdb(PgConnection().c_str());
  Timer timer;
  double sum = 0;
  std::size_t chars = 0;
  std::int64_t rows = 0;
  for (auto _ : state) {
    double start = CpuSeconds();
    // PQexec returns the whole result at once, in text form; parsing and copying happen in the
    // loop below, inside the timed span.
    PGresult* r = PQexec(conn, kSql);
    sum = 0;
    chars = 0;
    rows = 0;
    for (int row = 0, n = PQntuples(r); row < n; ++row, ++rows) {
      std::int64_t id = 0;
      double amount = 0;
      const char* a = PQgetvalue(r, row, 0);
      // from_chars parses the text without locale or allocation; for id 5 the amount text is 1.25.
      std::from_chars(a, a + PQgetlength(r, row, 0), id);
      const char* b = PQgetvalue(r, row, 1);
      std::from_chars(b, b + PQgetlength(r, row, 1), amount);
      std::string name(PQgetvalue(r, row, 2), static_cast<std::size_t>(PQgetlength(r, row, 2)));
      sum += static_cast<double>(id) + amount;
      chars += name.size();
    }
    PQclear(r);
    timer.Add(CpuSeconds() - start);
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(chars);
  }
  PQfinish(conn);
  Record(state, "PostgresBare", timer, sum, chars, rows);
}

void BM_PostgresCursor(benchmark::State& state) { CursorLoop<false>(state, "PostgresCursor", PgConnection()); }
void BM_PostgresCursorValues(benchmark::State& state) {
  CursorLoop<true>(state, "PostgresCursorValues", PgConnection());
}

BENCHMARK(BM_SqliteBare)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_SqliteCursor)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_SqliteCursorForward)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_SqliteCursorValues)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PostgresBare)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PostgresCursor)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PostgresCursorValues)->Unit(benchmark::kMillisecond)->MinTime(2);

// One line per loop: its speed against its bare peer, once both computed the same sums.
int PrintRatios() {
  // Each cursor variant is paired with the bare loop on the same engine.
  const std::pair<const char*, const char*> pairs[] = {
      {"SqliteCursor", "SqliteBare"},
      {"SqliteCursorForward", "SqliteBare"},
      {"SqliteCursorValues", "SqliteBare"},
      {"PostgresCursor", "PostgresBare"},
      {"PostgresCursorValues", "PostgresBare"},
  };
  int status = 0;
  std::printf("\n%-22s %-14s %14s %14s %8s\n", "loop", "peer", "rows/s", "peer rows/s", "ratio");
  for (auto [name, peer] : pairs) {
    auto a = Outcomes().find(name), b = Outcomes().find(peer);
    if (a == Outcomes().end() || b == Outcomes().end()) continue;
    const Outcome& x = a->second;
    const Outcome& y = b->second;
    bool same = x.rows == y.rows && x.chars == y.chars && x.sum == y.sum;
    // The ratio is cursor rows per second over the bare loop's, so above 1 the cursor was faster.
    std::printf("%-22s %-14s %14.0f %14.0f %7.2fx%s\n", name, peer, x.rowsPerSecond, y.rowsPerSecond,
                x.rowsPerSecond / y.rowsPerSecond, same ? "" : "  RESULTS DIFFER");
    if (!same) status = 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Nonzero when any pair disagreed.
  return PrintRatios();
}
