// Report expressions: evaluations per second through Calc beside the same computation written by hand
// in C++, both with a cursor moving over a real table (every row of a SQLite table through the
// report's record source), and the cost of compiling a new expression. The field path (one field)
// and the compiled path (arithmetic) are reported apart; each ratio is printed once both sides
// summed the same values.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "core/data/DBDataSet.h"
#include "core/data/DatabaseBinding.h"
#include "core/report/Report.h"
#include "core/script/ExpressionCache.h"
#include "core/script/ReportScript.h"
#include "script/interp/Format.h"

namespace qpx {
namespace {

constexpr int kRows = 10000;

// An items table of a SQLite file, read through the report's record source over a database cursor.
const std::string& ItemsDb() {
  static const std::string& path = *new std::string([] {  // the exit handler still reads it
    std::string p = (std::filesystem::temp_directory_path() / ("qpx-bench-expr-" + std::to_string(::getpid()) + ".db")).string();
    std::filesystem::remove(p);
    auto db = OpenDatabase("sqlite:" + p, OpenMode::Create);
    db->Execute("CREATE TABLE items (\"Price\" FLOAT, \"Qty\" INTEGER)");
    db->Execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                "INSERT INTO items SELECT i * 0.5 + 1000, i % 7 + 1 FROM n",
                {DataValue(kRows)});
    std::atexit([] { std::filesystem::remove(ItemsDb()); });
    return p;
  }());
  return path;
}

struct Fixture {
  std::unique_ptr<Database> db;
  std::unique_ptr<DbTable> table;
  std::unique_ptr<TqpxDBDataset> items;
  std::unique_ptr<TqpxReport> report;

  Fixture() {
    RegisterReportClasses();
    db = OpenDatabase("sqlite:" + ItemsDb());
    table = std::make_unique<DbTable>("items", "items");
    table->SetDatabase(db.get());
    items = std::make_unique<TqpxDBDataset>();
    items->SetUserName("Items");
    items->SetOwnedDataSet(std::make_unique<TDbRecordSource>(*table));
    report = std::make_unique<TqpxReport>();
    report->EngineOptions().NewSilentMode = simSilent;
    report->DataSets().Add(items.get());
    items->SetReportRef(report.get());
    items->Initialize();
    items->First();
    report->ReportScript().PrepareScript();
  }
  ~Fixture() {
    report.reset();
    items.reset();
    table.reset();
    db.reset();
  }

  // One pass over every row: `row` is called on each and its numbers summed.
  template <typename F>
  double Pass(F&& row) {
    double sum = 0;
    for (items->First(); !items->Eof(); items->Next()) sum += row();
    return sum;
  }
};

// Sums of one pass, per benchmark, compared with the hand-written peer's at the end.
std::map<std::string, std::pair<double, double>>& Outcomes() {  // name -> (sum, rows per second)
  static std::map<std::string, std::pair<double, double>> o;
  return o;
}

template <typename F>
void PassLoop(benchmark::State& state, const char* name, F&& row) {
  Fixture f;
  double sum = 0;
  // Processor time of this thread: other work on a busy machine does not count.
  auto cpu = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  };
  double start = cpu();
  for (auto _ : state) {
    sum = f.Pass([&] { return row(f); });
    benchmark::DoNotOptimize(sum);
  }
  double secs = cpu() - start;
  Outcomes()[name] = {sum, secs > 0 ? kRows * static_cast<double>(state.iterations()) / secs : 0};
  state.SetItemsProcessed(state.iterations() * kRows);
}

const std::string kField = "<Items.\"Price\">";
const std::string kProduct = "<Items.\"Price\"> * <Items.\"Qty\">";
const std::string kFormat = "FormatFloat('#,##0.00', <Items.\"Price\">) + ' EUR'";

// The field path: one field read through an expression, the cursor moving on every row.
void BM_Calc_Field(benchmark::State& state) {
  PassLoop(state, "Calc_Field", [](Fixture& f) { return f.report->Calc(kField).ToDouble(); });
}
BENCHMARK(BM_Calc_Field);

void BM_Hand_Field(benchmark::State& state) {
  PassLoop(state, "Hand_Field", [](Fixture& f) { return f.items->GetValue("Price").ToDouble(); });
}
BENCHMARK(BM_Hand_Field);

// The compiled path: arithmetic over two fields.
void BM_Calc_Product(benchmark::State& state) {
  PassLoop(state, "Calc_Product", [](Fixture& f) { return f.report->Calc(kProduct).ToDouble(); });
}
BENCHMARK(BM_Calc_Product);

void BM_Hand_Product(benchmark::State& state) {
  PassLoop(state, "Hand_Product", [](Fixture& f) {
    return Value(f.items->GetValue("Price").ToDouble() * f.items->GetValue("Qty").ToDouble()).ToDouble();
  });
}
BENCHMARK(BM_Hand_Product);

void BM_Calc_FormatFloat(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) benchmark::DoNotOptimize(f.report->Calc(kFormat));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Calc_FormatFloat);

void BM_Hand_FormatFloat(benchmark::State& state) {
  Fixture f;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        Value(script::FormatFloatText("#,##0.00", f.items->GetValue("Price").ToDouble()) + " EUR"));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Hand_FormatFloat);

// Each iteration compiles a text the cache has not seen; the cache is emptied now and then, outside
// the timing, so that it stays the size one preparation of a report would make it.
void BM_Compile_NewExpression(benchmark::State& state) {
  Fixture f;
  long n = 0;
  for (auto _ : state) {
    std::string text = "<Items.\"Price\"> * " + std::to_string(++n) + " + <Items.\"Qty\">";
    benchmark::DoNotOptimize(f.report->Calc(text));
    if (n % 500 == 0) {
      state.PauseTiming();
      f.report->ReportScript().ExpressionCache().Clear();
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Compile_NewExpression);

int PrintRatios() {
  const std::pair<const char*, const char*> pairs[] = {{"Calc_Field", "Hand_Field"}, {"Calc_Product", "Hand_Product"}};
  int status = 0;
  std::printf("\n%-14s %-14s %14s %14s %8s\n", "path", "peer", "rows/s", "peer rows/s", "ratio");
  for (auto [name, peer] : pairs) {
    auto a = Outcomes().find(name), b = Outcomes().find(peer);
    if (a == Outcomes().end() || b == Outcomes().end()) continue;
    bool same = a->second.first == b->second.first;
    std::printf("%-14s %-14s %14.0f %14.0f %7.2fx%s\n", name, peer, a->second.second, b->second.second,
                a->second.second / b->second.second, same ? "" : "  RESULTS DIFFER");
    if (!same) status = 1;
  }
  return status;
}

}  // namespace
}  // namespace qpx

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return qpx::PrintRatios();
}
