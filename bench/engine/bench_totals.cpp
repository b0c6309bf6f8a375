// Totals in the band engine: a list of 100,000 rows grouped by one field, with five totals (SUM,
// COUNT, AVG over a column with NULLs, MIN, MAX) in the group footer, the page footer and the summary,
// beside the same list with the same bands and no totals, and SQLite's GROUP BY of the five totals
// over the same table. The lists take the best of three runs (the first run of a process also pays
// for fresh heap pages), SQLite one run. The summary's totals and the group count must equal SQLite's;
// the ratio printed is (list with totals - list without) / SQLite's GROUP BY.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "core/data/DatabaseBinding.h"
#include "core/data/DataSetList.h"
#include "core/report/Report.h"
#include "core/views/Memo.h"
#include "engine/Engine.h"
#include "platform/Stream.h"
#include "platform/data/Database.h"
#include "preview/PreviewPages.h"

namespace {

using namespace qpx;
namespace fs = std::filesystem;

// QPX_BENCH_ROWS shrinks the table for profiling under callgrind; the figures use the default.
const int kRows = [] {
  const char* e = std::getenv("QPX_BENCH_ROWS");
  const int n = e ? std::atoi(e) : 0;
  return n > 0 ? n : 100000;
}();
// Rows are grouped 40 at a time: row r goes to group r/40, so 100,000 rows make 2,500 groups.
constexpr int kGroupSize = 40;

// One set of the five totals plus a group count. It is filled once from the engine's summary band
// and once from SQLite, and the two are compared in main.
struct Totals {
  double sum = 0, avg = 0, min = 0, max = 0;
  long long count = 0, groups = 0;
};

Totals gWithTotals, gSqlite;
// Best processor times in milliseconds. Zero means not measured yet, which main also reads as the
// benchmark having been filtered out.
double gMsWithTotals = 0, gMsWithout = 0, gMsSqlite = 0;

// Processor time of the whole process, in milliseconds, rather than wall time.
double CpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct SalesData {
  fs::path dir, db;
  TDataBinding binding;
  SalesData() {
    dir = fs::temp_directory_path() / ("qpx-bench-totals-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    db = dir / "sales.db";
    sqlite3* h = nullptr;
    if (sqlite3_open(db.c_str(), &h) != SQLITE_OK) throw std::runtime_error("cannot create the sales database");
    sqlite3_exec(h, "create table sales (grp text, qty integer, onorder integer, price real, discount real); begin;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "insert into sales values (?, ?, ?, ?, ?)", -1, &st, nullptr);
    for (int r = 0; r < kRows; ++r) {
      char grp[32];
      // Zero-padded so the text order of group names follows numeric order; row 85, for example,
      // goes to group 000002.
      std::snprintf(grp, sizeof grp, "group %06d", r / kGroupSize);
      sqlite3_bind_text(st, 1, grp, -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(st, 2, 1 + r % 17);
      // Every seventh row has a NULL onorder, so AVG over it must skip NULLs to agree with
      // SQLite's avg.
      if (r % 7 == 0) sqlite3_bind_null(st, 3);
      else sqlite3_bind_int(st, 3, r % 23);
      // Prices run from 0 to 100 in steps of 0.25 and discounts from 0 to 0.30 in steps of 0.01.
      // Over the full table MIN(price) is therefore 0 and MAX(discount) is 0.30.
      sqlite3_bind_double(st, 4, 0.25 * (r % 401));
      sqlite3_bind_double(st, 5, 0.01 * (r % 31));
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(h, "commit;", nullptr, nullptr, nullptr);
    sqlite3_close(h);
    binding.AddDatabase(OpenDatabase("sqlite:" + db.string()));
    binding.Bind();
  }
  ~SalesData() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

SalesData& Data() {
  static SalesData data;
  return data;
}

// Builds <sales."f"> with XML character references, so once the template is parsed the aggregate
// sees a field such as <sales."qty">.
std::string Field(const char* f) { return std::string("&#60;sales.&#34;") + f + "&#34;&#62;"; }

// With totals, the five values are joined by '|' in the order the sscanf in BuildSales reads them.
// Without totals, a fixed word keeps the same bands and memos but no aggregates.
std::string TotalsText(bool totals) {
  if (!totals) return "totals";
  return "[SUM(" + Field("qty") + ")]|[COUNT(MasterData1)]|[AVG(" + Field("onorder") + ")]|[MIN(" + Field("price") +
         ")]|[MAX(" + Field("discount") + ")]";
}

// Each band carries one wide memo, named T plus the band's name, holding the given text.
std::string Band(const std::string& cls, const std::string& name, int top, const std::string& text,
                 const std::string& extra = {}) {
  return "<" + cls + " Name=\"" + name + "\" Top=\"" + std::to_string(top) + "\" Width=\"718\" Height=\"20\" " + extra +
         "><TqpxMemoView Name=\"T" + name + "\" Left=\"0\" Top=\"0\" Width=\"700\" Height=\"18\" Text=\"" + text +
         "\"/></" + cls + ">";
}

std::string SalesTemplate(bool totals) {
  std::string row;
  const char* fields[] = {"grp", "qty", "onorder", "price", "discount"};
  for (int i = 0; i < 5; ++i)
    row += "<TqpxMemoView Name=\"Memo" + std::to_string(i) + "\" Left=\"" + std::to_string(i * 140) +
           "\" Top=\"0\" Width=\"130\" Height=\"18\" Text=\"[sales.&#34;" + fields[i] + "&#34;]\"/>";
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><TqpxReport EngineOptions.ConvertNulls=\"False\"><Datasets>"
         "<item DataSet=\"sales\" "
         "DataSetName=\"sales\"/></Datasets><TqpxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" "
         "PaperSize=\"9\" LeftMargin=\"10\" RightMargin=\"10\" TopMargin=\"10\" BottomMargin=\"10\">" +
         Band("TqpxGroupHeader", "GroupHeader1", 20, "[sales.&#34;grp&#34;]", "Condition=\"sales.&#34;grp&#34;\"") +
         "<TqpxMasterData Name=\"MasterData1\" Top=\"50\" Width=\"718\" Height=\"20\" DataSetName=\"sales\">" + row +
         "</TqpxMasterData>" + Band("TqpxGroupFooter", "GroupFooter1", 80, TotalsText(totals)) +
         Band("TqpxReportSummary", "Summary1", 110, TotalsText(totals)) +
         Band("TqpxPageFooter", "PageFooter1", 140, TotalsText(totals)) + "</TqpxReportPage></TqpxReport>";
}

// Builds the list; with totals, reads the summary's totals and counts the group footers. `ms`
// receives the processor time of loading and building only: reading the pages back for the check
// is not work the list without totals does.
int BuildSales(bool totals, Totals* out, double& ms) {
  // Timing starts before the report object exists, so construction, loading and PrepareReport all
  // count.
  const double t = CpuMs();
  TqpxReport report;
  report.EngineOptions().NewSilentMode = simSilent;
  const std::string xml = SalesTemplate(totals);
  MemoryStream in;
  in.Write(xml.data(), xml.size());
  in.SetPosition(0);
  report.LoadFromStream(in);
  if (!report.PrepareReport()) throw std::runtime_error("the grouped list was not built");
  ms = CpuMs() - t;
  // Throws std::bad_cast if the report's page store is of another type.
  auto& store = dynamic_cast<TqpxPreviewPages&>(report.PreviewPages());
  if (out) {
    *out = Totals{};
    // Every GroupFooter1 band on every prepared page counts as one group. The five totals come
    // from the memo text in Summary1.
    for (int i = 0; i < store.GetCount(); ++i)
      for (TqpxComponent* band : store.GetPage(i)->Objects().ToVector()) {
        if (band->GetName() == "GroupFooter1") ++out->groups;
        if (band->GetName() != "Summary1") continue;
        for (TqpxComponent* c : band->Objects().ToVector())
          if (auto* m = dynamic_cast<TqpxCustomMemoView*>(c))
            std::sscanf(m->GetText().c_str(), "%lf|%lld|%lf|%lf|%lf", &out->sum, &out->count, &out->avg, &out->min,
                        &out->max);
      }
  }
  return store.GetCount();
}

void Register() {
  RegisterReportClasses();
  RegisterViewClasses();
  RegisterPreviewPages();
  RegisterEngine();
}

void BM_GroupedListWithTotals(benchmark::State& state) {
  Register();
  Data();
  for (auto _ : state) {
    double ms = 0;
    // Each run overwrites gWithTotals, so main compares the last run's totals.
    state.counters["pages"] = BuildSales(true, &gWithTotals, ms);
    // Keeps the least time of the runs; the stored value starts at zero, so the first run always
    // sets it.
    if (gMsWithTotals <= 0 || ms < gMsWithTotals) gMsWithTotals = ms;
  }
}
BENCHMARK(BM_GroupedListWithTotals)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GroupedListWithoutTotals(benchmark::State& state) {
  Register();
  Data();
  for (auto _ : state) {
    double ms = 0;
    // Nothing is read back here, so the timing matches that of the build with totals.
    state.counters["pages"] = BuildSales(false, nullptr, ms);
    if (gMsWithout <= 0 || ms < gMsWithout) gMsWithout = ms;
  }
}
BENCHMARK(BM_GroupedListWithoutTotals)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SqliteGroupBy(benchmark::State& state) {
  Data();
  for (auto _ : state) {
    // Opening, both queries and closing are all inside the measured time.
    const double t = CpuMs();
    sqlite3* h = nullptr;
    sqlite3_open_v2(Data().db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    // The per-group rows are only summed and counted here. They give the group count and a
    // cross-check against the whole-table query.
    sqlite3_prepare_v2(h,
                       "select grp, sum(qty), count(*), avg(onorder), min(price), max(discount) from sales group by grp "
                       "order by grp",
                       -1, &st, nullptr);
    gSqlite = Totals{};
    double sum = 0;
    long long count = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      ++gSqlite.groups;
      sum += sqlite3_column_double(st, 1);
      count += sqlite3_column_int64(st, 2);
    }
    sqlite3_finalize(st);
    // count(*) counts every row, NULL onorder included, while avg(onorder) divides by the non-NULL
    // rows only.
    sqlite3_prepare_v2(h, "select sum(qty), count(*), avg(onorder), min(price), max(discount) from sales", -1, &st,
                       nullptr);
    if (sqlite3_step(st) == SQLITE_ROW) {
      gSqlite.sum = sqlite3_column_double(st, 0);
      gSqlite.count = sqlite3_column_int64(st, 1);
      gSqlite.avg = sqlite3_column_double(st, 2);
      gSqlite.min = sqlite3_column_double(st, 3);
      gSqlite.max = sqlite3_column_double(st, 4);
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    gMsSqlite = CpuMs() - t;
    // qty is an integer column, so its sums are exact in a double and can be compared with !=.
    if (sum != gSqlite.sum || count != gSqlite.count) state.SkipWithError("groups do not add up to the whole");
  }
}
BENCHMARK(BM_SqliteGroupBy)->Unit(benchmark::kMillisecond)->Iterations(1);

// To the cent, as the texts show them.
bool Same(double a, double b) { return std::fabs(a - b) <= 0.005; }

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // A zero time means the list with totals or SQLite did not run, so there is nothing to compare.
  if (gMsWithTotals <= 0 || gMsSqlite <= 0) return 0;  // filtered out
  const Totals& a = gWithTotals;
  const Totals& b = gSqlite;
  // count and groups must match exactly, and the other four within half a cent. An engine AVG of
  // 10.9998 against SQLite's 11.0001 differs by 0.0003 and passes.
  if (!(Same(a.sum, b.sum) && a.count == b.count && Same(a.avg, b.avg) && Same(a.min, b.min) && Same(a.max, b.max) &&
        a.groups == b.groups)) {
    std::fprintf(stderr,
                 "totals differ: engine %.2f|%lld|%.4f|%.2f|%.2f in %lld groups, sqlite %.2f|%lld|%.4f|%.2f|%.2f in %lld "
                 "groups\n",
                 a.sum, a.count, a.avg, a.min, a.max, a.groups, b.sum, b.count, b.avg, b.min, b.max, b.groups);
    // A mismatch exits with 1 before any timing is printed.
    return 1;
  }
  std::printf("processor ms: list with totals %.0f, without %.0f, sqlite group by %.0f\n", gMsWithTotals, gMsWithout,
              gMsSqlite);
  // Worked example: 900 ms with totals, 700 without and 150 for SQLite print 200 ms = 1.33x.
  std::printf("totals add %.0f ms = %.2fx sqlite's group by (goal: at most 2x)\n", gMsWithTotals - gMsWithout,
              (gMsWithTotals - gMsWithout) / gMsSqlite);
  return 0;
}
