// Filling and building a cross-tab from a generated SQLite table of 500,000 rows (1,000 row values
// by 200 column values; SUM, AVG and COUNT), beside sqlite3 running the matching GROUP BY on the
// same file in the same run. Both read the same rows; the ratios are printed once the grand sums
// and counts agree. Also: loading a template whose level counts are all 64.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "addins/cross/CrossView.h"
#include "core/XMLSerializer.h"
#include "core/report/Report.h"

namespace {

// Measures a cross-tab fed row by row from a SQLite file and compares it with a GROUP BY over the
// same file. DbFile creates that file on first use and schedules its removal at exit, and each
// benchmark opens it read-only. Fill and BM_SqliteGroupBy add their processor seconds and
// iteration counts into Outcomes under their own names and overwrite the sum and count with the
// last iteration's. PrintRatios compares those entries after all benchmarks have run.
// BM_LoadTemplate64 loads a serialized cross-tab with 64 row, column and cell levels and reports
// how far peak memory grew.
constexpr int kRows = 500000;

struct Outcome {
  // Processor seconds summed over all iterations; PrintRatios divides by iterations to get the
  // time per run.
  double seconds = 0;
  // Grand sum plus grand average from the last iteration, built the same way on both sides so they
  // can be compared.
  double sum = 0;
  long long count = 0;
  long iterations = 0;
};
std::map<std::string, Outcome>& Outcomes() {
  static std::map<std::string, Outcome> o;
  return o;
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

const std::string& DbFile() {
  // The string is allocated on the heap and never freed, so it outlives static destruction and the
  // exit handler can still read it.
  static const std::string& path = *new std::string([] {
    std::string p = (std::filesystem::temp_directory_path() / ("qpx-bench-cross-" + std::to_string(::getpid()) + ".db")).string();
    std::filesystem::remove(p);
    sqlite3* db = nullptr;
    sqlite3_open(p.c_str(), &db);
    // Row i gets r = (i * 7919) % 1000, c = (i * 104729) % 200 and v = (i % 1013) * 0.25; for i =
    // 3 that is 757, 187 and 0.75.
    sqlite3_exec(db,
                 "CREATE TABLE t(r INTEGER, c INTEGER, v REAL);"
                 "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 499999) "
                 "INSERT INTO t SELECT (i * 7919) % 1000, (i * 104729) % 200, (i % 1013) * 0.25 FROM n;",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // Registered inside the one-time initializer, after the file exists, so the handler is added
    // only once.
    std::atexit([] { std::filesystem::remove(DbFile()); });
    return p;
  }());
  return path;
}

sqlite3* Open() {
  sqlite3* db = nullptr;
  sqlite3_open_v2(DbFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  return db;
}

// The timed span covers building the cross-tab, reading every row through sqlite3 and EndMatrix;
// reading the grand totals afterwards is not timed.
void Fill(benchmark::State& state, const char* name, qpx::TqpxCrossSortOrder order, bool autoSize) {
  qpx::RegisterCrossClasses();
  sqlite3* db = Open();
  Outcome& o = Outcomes()[name];
  for (auto _ : state) {
    const double t0 = CpuSeconds();
    qpx::TqpxCrossView x;
    // Three cell levels receive the same value: level 0 keeps its default function, level 1
    // averages and level 2 counts.
    x.SetCellLevels(3);
    x.SetCellFunctions(1, qpx::cfAvg);
    x.SetCellFunctions(2, qpx::cfCount);
    // Only the outer row and column level is sorted; the benchmarks use soAscending or soNone
    // here.
    x.SetRowSort(0, order);
    x.SetColumnSort(0, order);
    x.SetAutoSize(autoSize);
    x.BeginMatrix();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT r, c, v FROM t", -1, &st, nullptr);
    // The vectors are reused for every row: one row key, one column key and three cell values per
    // AddValue call.
    std::vector<qpx::Value> r(1), c(1), v(3);
    while (sqlite3_step(st) == SQLITE_ROW) {
      r[0] = qpx::Value(static_cast<std::int64_t>(sqlite3_column_int64(st, 0)));
      c[0] = qpx::Value(static_cast<std::int64_t>(sqlite3_column_int64(st, 1)));
      const qpx::Value val(sqlite3_column_double(st, 2));
      v[0] = v[1] = v[2] = val;
      x.AddValue(r, c, v);
    }
    sqlite3_finalize(st);
    x.EndMatrix();
    o.seconds += CpuSeconds() - t0;
    ++o.iterations;
    // The last row and last column are read as grand totals; level 0 plus level 1 gives the sum
    // plus the average that BM_SqliteGroupBy also computes.
    const int gr = x.RowCount() - 1, gc = x.ColCount() - 1;
    o.sum = x.GetValue(gr, gc, 0).ToDouble() + x.GetValue(gr, gc, 1).ToDouble();
    o.count = x.GetValue(gr, gc, 2).ToInt64();
    benchmark::DoNotOptimize(o.sum);
  }
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_CrossFillBuild(benchmark::State& s) { Fill(s, "BM_CrossFillBuild", qpx::soAscending, false); }
void BM_CrossFillBuildNone(benchmark::State& s) { Fill(s, "BM_CrossFillBuildNone", qpx::soNone, false); }
void BM_CrossFillBuildAutoSize(benchmark::State& s) { Fill(s, "BM_CrossFillBuildAutoSize", qpx::soAscending, true); }

void BM_SqliteGroupBy(benchmark::State& state) {
  sqlite3* db = Open();
  Outcome& o = Outcomes()["BM_SqliteGroupBy"];
  for (auto _ : state) {
    const double t0 = CpuSeconds();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT r, c, SUM(v), AVG(v), COUNT(v) FROM t GROUP BY r, c", -1, &st, nullptr);
    double sum = 0;
    long long count = 0, n = 0;
    double avgOfAll = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      sum += sqlite3_column_double(st, 2);
      count += sqlite3_column_int64(st, 4);
      ++n;
    }
    sqlite3_finalize(st);
    // The overall average is the total sum over the total count, one average over all rows rather
    // than a mean of group averages; with no rows it is 0.
    avgOfAll = count ? sum / static_cast<double>(count) : 0;
    o.seconds += CpuSeconds() - t0;
    ++o.iterations;
    o.sum = sum + avgOfAll;
    o.count = count;
    benchmark::DoNotOptimize(n);
  }
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kRows);
}

// MinTime(2) repeats each benchmark until at least 2 seconds have been measured; the auto-size
// variant runs once only.
BENCHMARK(BM_CrossFillBuild)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_CrossFillBuildNone)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_CrossFillBuildAutoSize)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SqliteGroupBy)->Unit(benchmark::kMillisecond)->MinTime(2);

// A template whose cross-tab has 64 levels of every kind (its memos made on first use only).
const std::string& Template64() {
  static const std::string text = [] {
    qpx::RegisterCrossClasses();
    qpx::TqpxCrossView x;
    x.SetName("Cross1");
    x.SetCellLevels(64);
    x.SetRowLevels(64);
    x.SetColumnLevels(64);
    // Requests only this one cell memo, so it is the only one created; loading later checks that
    // its text survived.
    x.CellMemoFor(5, 0, 0).SetText("last");
    qpx::TqpxXMLSerializer ser;
    std::string element = ser.WriteComponentStr(&x);
    // The serialized element starts with the class name (the '<' is added below), so inserting at
    // that length puts the Name attribute right after it.
    element.insert(x.ClassName().size(), " Name=\"Cross1\"");
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TqpxReport><TqpxReportPage Name=\"Page1\">"
           "<TqpxReportTitle Name=\"T\" Height=\"100\"><" +
           element + "/></TqpxReportTitle></TqpxReportPage></TqpxReport>\n";
  }();
  return text;
}

long MaxRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void BM_LoadTemplate64(benchmark::State& state) {
  qpx::RegisterReportClasses();
  qpx::RegisterCrossClasses();
  const std::string path =
      (std::filesystem::temp_directory_path() / ("qpx-bench-cross64-" + std::to_string(::getpid()) + ".qt3")).string();
  std::ofstream(path, std::ios::binary) << Template64();
  // ru_maxrss is the peak resident size, so the difference shows how far loading raised the peak,
  // not current usage.
  const long before = MaxRssKb();
  bool ok = true;
  for (auto _ : state) {
    qpx::TqpxReport report;
    // ok carries across iterations: one failed load or check marks the whole run as failed.
    ok = report.LoadFromFile(path) && ok;
    auto* x = dynamic_cast<qpx::TqpxCustomCrossView*>(report.FindObject("Cross1"));
    ok = ok && x && x->GetCellLevels() == 64 && x->CellMemoFor(5, 0, 0).Memo().GetTextNoFinalBreak() == "last";
  }
  state.counters["grown_kb"] = static_cast<double>(MaxRssKb() - before);
  if (!ok) state.SkipWithError("the template did not load as written");
  std::filesystem::remove(path);
}
BENCHMARK(BM_LoadTemplate64)->Unit(benchmark::kMillisecond);

int PrintRatios() {
  auto& o = Outcomes();
  const Outcome& peer = o["BM_SqliteGroupBy"];
  int status = 0;
  // As everywhere in RESULTS.md: the peer's time over ours, above 1 we are faster.
  std::printf("\n%-28s %12s %12s %10s %s\n", "cross-tab vs sqlite3 GROUP BY", "ours ms", "sqlite3 ms", "ratio", "");
  for (const char* name : {"BM_CrossFillBuild", "BM_CrossFillBuildNone", "BM_CrossFillBuildAutoSize"}) {
    const Outcome& x = o[name];
    // operator[] creates empty entries for benchmarks that did not run; zero iterations skips
    // them.
    if (!x.iterations || !peer.iterations) continue;
    // Sums must agree within a relative 1e-6 and counts exactly; for a peer sum of 1e8 that allows
    // a difference of 100.
    const bool same = std::fabs(x.sum - peer.sum) <= 1e-6 * std::fabs(peer.sum) && x.count == peer.count;
    const double ours = x.seconds / static_cast<double>(x.iterations), theirs = peer.seconds / static_cast<double>(peer.iterations);
    std::printf("%-28s %12.1f %12.1f %10.2fx %s\n", name, ours * 1000, theirs * 1000, theirs / ours,
                same ? "" : "RESULTS DIFFER");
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
  // Returns 1 when any compared pair differed, so a mismatch shows in the process exit status.
  return PrintRatios();
}
