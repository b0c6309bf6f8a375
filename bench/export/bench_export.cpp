// The export matrix on 100,000- and 1,000,000-row lists (AddObject + Prepare; the goal is 10x the
// rows in at most 12x the time), and CSV export of a 100,000-row report beside Python's csv.writer
// writing the same rows from the same SQLite file (processor time of each side, the interpreter's
// start included). Both CSV writers' files are compared byte for byte before the ratio is printed.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "core/pages/Page.h"
#include "core/report/Report.h"
#include "core/views/Memo.h"
#include "delivery/Startup.h"
#include "export/base/ExportMatrix.h"
#include "export/csv/CSVExport.h"
#include "preview/PreviewPages.h"

// The environment handed to the spawned interpreter.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace qpx;

constexpr int kColumns = 3;
constexpr int kCsvRows = 100000;

// Processor time of this thread: the machine is shared, and wall time would mostly measure the
// other processes.
double CpuSeconds() {
  timespec t{};
  // CLOCK_THREAD_CPUTIME_ID counts only the calling thread, so work done on other threads of this
  // process is not included.
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Seconds per side, keyed "ours" and "python". The CSV benchmarks fill it, and main compares only
// when both keys exist.
std::map<std::string, double>& Seconds() {
  static std::map<std::string, double> s;
  return s;
}

// ---- matrix ----------------------------------------------------------------------------------------

struct ListViews {
  TqpxReport report;
  TqpxMasterData* band = nullptr;
  std::vector<TqpxMemoView*> memos;
  // One band with kColumns memos side by side, each 120 wide and 18 high, reused for every row the
  // matrix benchmark adds.
  ListViews() {
    RegisterReportClasses();
    RegisterViewClasses();
    auto* page = TqpxComponent::Create<TqpxReportPage>(&report);
    band = TqpxComponent::Create<TqpxMasterData>(page);
    for (int c = 0; c < kColumns; ++c) {
      auto* m = TqpxComponent::Create<TqpxMemoView>(band);
      m->SetBounds(c * 120.0L, 0, 120, 18);
      m->SetText("cell " + std::to_string(c));
      memos.push_back(m);
    }
  }
};

void BM_MatrixAddPrepare(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  ListViews v;
  long long cells = 0;
  for (auto _ : state) {
    TqpxIEMatrix m;
    m.ShowProgress = false;
    m.Inaccuracy = 0.5;
    for (int r = 0; r < rows; ++r) {
      // Moving the band 18 down per row places the same memos one row lower each time, so the
      // matrix sees rows stacked with no gaps.
      v.band->SetTop(r * 18.0L);
      for (auto* memo : v.memos) m.AddObject(memo);
    }
    m.Prepare();
    cells = static_cast<long long>(m.Width()) * m.Height();
    benchmark::DoNotOptimize(cells);
  }
  // For 100,000 rows the check expects (3 + 1) × (100,000 + 1) = 400,004 cells.
  if (cells != static_cast<long long>(kColumns + 1) * (rows + 1)) state.SkipWithError("unexpected grid size");
  // kIsIterationInvariantRate multiplies by the iteration count and divides by time, so this
  // reports rows per second.
  state.counters["rows_per_second"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MatrixAddPrepare)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- CSV ---------------------------------------------------------------------------------------------

fs::path Work() {
  // Created once per process and named with the process id, so concurrent runs do not share files.
  // main removes it at the end.
  static fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("qpx-bench-export-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

std::string Cell(int row, int col) { return "r" + std::to_string(row) + "c" + std::to_string(col); }

// The SQLite file both writers read.
fs::path Database() {
  // Built once, on first use by either CSV side, inside a single transaction.
  static fs::path db = [] {
    fs::path p = Work() / "rows.db";
    sqlite3* h = nullptr;
    sqlite3_open(p.c_str(), &h);
    sqlite3_exec(h, "CREATE TABLE t(a TEXT, b TEXT, c TEXT); BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "INSERT INTO t VALUES(?,?,?)", -1, &st, nullptr);
    for (int r = 0; r < kCsvRows; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        const std::string v = Cell(r, c);
        // The length is passed explicitly, and SQLITE_TRANSIENT makes SQLite take its own copy
        // before v goes out of scope.
        sqlite3_bind_text(st, c + 1, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
      }
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(h);
    return p;
  }();
  return db;
}

// The report as the band engine would have prepared it from the same rows: 50 rows a page.
struct CsvReport {
  TqpxReport report;
  TqpxPreviewPages* store = nullptr;
  CsvReport() {
    RegisterReportClasses();
    RegisterViewClasses();
    RegisterDeliveryTransports();
    RegisterCSVExport();
    report.EngineOptions().NewSilentMode = simSilent;
    auto* page = TqpxComponent::Create<TqpxReportPage>(&report);
    page->SetDefaults();
    page->SetLeftMargin(0);
    // Left and top margins are zeroed after SetDefaults, so those default margins do not apply.
    page->SetTopMargin(0);
    auto* band = TqpxComponent::Create<TqpxMasterData>(page);
    std::vector<TqpxMemoView*> memos;
    for (int c = 0; c < kColumns; ++c) {
      auto* m = TqpxComponent::Create<TqpxMemoView>(band);
      m->SetBounds(c * 120.0L, 0, 120, 18);
      memos.push_back(m);
    }
    // The report's page list owns the store after SetMain takes it, and store keeps a plain
    // pointer for later reads.
    auto owned = std::make_unique<TqpxPreviewPages>(&report);
    store = owned.get();
    report.PreviewPagesList().SetMain(std::move(owned));
    store->AddSourcePage(page);
    sqlite3* h = nullptr;
    sqlite3_open_v2(Database().c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "SELECT a, b, c FROM t ORDER BY rowid", -1, &st, nullptr);
    int r = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      // A new page every 50 rows: row 0 opens the first page and row 50 the second, so 100,000
      // rows fill 2,000 pages.
      if (r % 50 == 0) store->AddPage(page);
      // The one band and its memos are moved and given the row's texts before each AddObject, so
      // the store receives one band per row.
      band->SetBounds(0, (r % 50) * 18.0L, 400, 18);
      for (int c = 0; c < kColumns; ++c) memos[c]->SetText(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
      store->AddObject(band);
      ++r;
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    // Finish is called once, after the last row and before any export or page walk reads the
    // store.
    store->Finish();
  }
};

void BM_CsvExport(benchmark::State& state) {
  // Built on the first call and kept for the process. Its build lies outside the measured time,
  // which covers Export alone.
  static CsvReport r;
  const fs::path out = Work() / "ours.csv";
  for (auto _ : state) {
    TqpxCSVExport csv;
    csv.SetShowDialog(false);
    csv.SetFileName(out.string());
    const double t0 = CpuSeconds();
    const bool ok = r.report.Export(csv);
    const double s = CpuSeconds() - t0;
    if (!ok) state.SkipWithError("export failed");
    // With manual time, the reported time is the thread's processor seconds for Export, not wall
    // time.
    state.SetIterationTime(s);
    // Each run overwrites the entry, so main uses the last run's time.
    Seconds()["ours"] = s;
  }
  state.counters["cells_per_second"] =
      benchmark::Counter(static_cast<double>(kCsvRows) * kColumns, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CsvExport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor under the CSV export: reading every prepared page back from the store.
void BM_StorePageWalk(benchmark::State& state) {
  // A second report, built separately from the one BM_CsvExport uses.
  static CsvReport& r = *new CsvReport;
  long long objects = 0;
  for (auto _ : state) {
    objects = 0;
    for (int i = 0; i < r.store->GetCount(); ++i) {
      TqpxComponent* page = r.store->GetPage(i);
      // Counts the memos in each band on each page; 100,000 rows of three memos must give 300,000.
      for (std::size_t b = 0; b < page->Objects().Count(); ++b) objects += page->Objects()[b]->Objects().Count();
    }
  }
  if (objects != static_cast<long long>(kCsvRows) * kColumns) state.SkipWithError("objects missing");
  state.counters["cells_per_second"] =
      benchmark::Counter(static_cast<double>(kCsvRows) * kColumns, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_StorePageWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

// Writes CRLF line ends with newline="" so Python adds no line-end translation of its own. The
// byte comparison in main needs both files to end lines the same way.
const char* kPython = R"(
import csv, sqlite3, sys
con = sqlite3.connect(sys.argv[1])
with open(sys.argv[2], "w", newline="", encoding="utf-8") as f:
    w = csv.writer(f, lineterminator="\r\n")
    for row in con.execute("SELECT a, b, c FROM t ORDER BY rowid"):
        w.writerow(row)
)";

void BM_PythonCsvWriter(benchmark::State& state) {
  const fs::path out = Work() / "python.csv";
  const std::string db = Database().string();
  for (auto _ : state) {
    std::vector<std::string> words{"/usr/bin/python3", "-c", kPython, db, out.string()};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // status starts at 1, so a failed posix_spawn, which skips wait4, is reported as a failure.
    int status = 1;
    rusage ru{};
    // wait4 both reaps the child and fills ru with its resource use.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0) ::wait4(pid, &status, 0, &ru);
    // The child's own processor time, as ours is measured.
    const double s = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                     static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
    if (status != 0) state.SkipWithError("python3 failed");
    state.SetIterationTime(s);
    Seconds()["python"] = s;
  }
  state.counters["cells_per_second"] =
      benchmark::Counter(static_cast<double>(kCsvRows) * kColumns, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PythonCsvWriter)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  // Reads the whole file as raw bytes; a missing file reads as an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const auto& s = Seconds();
  if (s.count("ours") && s.count("python")) {
    const bool same = ReadAll(Work() / "ours.csv") == ReadAll(Work() / "python.csv");
    std::printf("CSV files equal: %s\n", same ? "yes" : "NO");
    // The ratio is Python's seconds over ours, so a value above 1 means the export used less
    // processor time; 0.9 s against 0.3 s prints 3.00x. It is printed only when the files match.
    if (same) std::printf("CSV export vs Python csv.writer: %.2fx\n", s.at("python") / s.at("ours"));
  }
  // Removes the database and both CSV files even when no comparison was made.
  fs::remove_all(Work());
  return 0;
}
