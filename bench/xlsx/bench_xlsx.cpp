// XLSX export of a 100,000-row list (strings, formatted numbers, a date column, a merged group
// header on every page) from the prepared report, beside libxlsxwriter writing the same cells,
// formats, merges, widths and heights (its default mode; its constant-memory mode printed beside).
// Processor time of each side. Both workbooks are read back by openpyxl and their values compared
// before the ratio is printed. Then the export's peak memory at 1,000,000 rows against 100,000.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "core/pages/Page.h"
#include "core/report/Report.h"
#include "core/views/Memo.h"
#include "delivery/Startup.h"
#include "export/xlsx/XLSXExport.h"
#include "preview/PreviewPages.h"

// Passed to posix_spawn in Run so the Python child gets this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace qpx;

// 100,000 rows at 50 per page gives 2,000 pages, each with one group header, so the peer sheet
// holds 102,000 rows.
constexpr int kRows = 100000;
constexpr int kRowsPerPage = 50;
constexpr long double kRowHeight = 18;
// Column boundaries: the data columns span 0-160, 160-260, 260-360 and 360-480, and the group
// header spans all 480.
constexpr long double kLefts[] = {0, 160, 260, 360, 480};

// Counts only the calling thread's CPU time, so the Python child and other processes never enter a
// measurement.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Function-local static shared by the benchmarks and main; each iteration overwrites its key, so
// main sees the last iteration's time, and a key is absent when its benchmark did not run.
std::map<std::string, double>& Seconds() {
  static std::map<std::string, double> s;
  return s;
}

// The directory name carries the process id and is created once on first use.
fs::path Work() {
  static fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("qpx-bench-xlsx-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// The values of data row r (0-based): name, amount, date (day serial and text), city.
std::string Name(int r) { return "Customer " + std::to_string(r % 5000); }
// r=3 gives 4.25; never negative for r >= 0, so AmountText only sees digits before the dot.
double Amount(int r) { return (r % 100000) * 1.25 + 0.5; }
// Cycles through 3,650 consecutive day serials, repeating every 3,650 rows.
int DateSerial(int r) { return 45000 + r % 3650; }
std::string City(int r) { return "City " + std::to_string(r % 97); }
std::string Group(int page) { return "Group " + std::to_string(page + 1); }

std::string AmountText(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  std::string s = buf;
  const auto dot = s.find('.');
  // Separators go in from the dot leftward, so earlier positions stay valid: 1234567.5 prints as
  // "1234567.50", dot at 7, commas at 4 then 1, giving "1,234,567.50".
  for (int i = static_cast<int>(dot) - 3; i > 0; i -= 3) s.insert(static_cast<std::size_t>(i), ",");
  return s;
}

std::string DateText(int serial) {
  // Days since 1899-12-30 to dd.mm.yyyy.
  long long z = serial - 25569 + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts months from March (0 is March, 10 is January), which is why January and February add
  // one to the year below.
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const long long y = static_cast<long long>(yoe) + era * 400 + (m <= 2);
  char buf[32];
  // Day, month and four-digit year with dots, the same layout as the date memo's dd.mm.yyyy format
  // set in ListReport.
  std::snprintf(buf, sizeof buf, "%02u.%02u.%04lld", d, m, y);
  return buf;
}

// The report as the band engine would have prepared it: per page a group header over all four
// columns, then 50 data rows.
struct ListReport {
  TqpxReport report;
  // Non-owning: after SetMain the report's preview-pages list owns the object, so this pointer is
  // valid while report lives.
  TqpxPreviewPages* store = nullptr;
  explicit ListReport(int rows) {
    RegisterReportClasses();
    RegisterViewClasses();
    RegisterDeliveryTransports();
    RegisterXLSXExport();
    report.EngineOptions().NewSilentMode = simSilent;
    auto* page = TqpxComponent::Create<TqpxReportPage>(&report);
    page->SetDefaults();
    page->SetLeftMargin(0);
    page->SetTopMargin(0);
    auto* header = TqpxComponent::Create<TqpxGroupHeader>(page);
    auto* title = TqpxComponent::Create<TqpxMemoView>(header);
    title->SetBounds(0, 0, kLefts[4], kRowHeight);
    auto* band = TqpxComponent::Create<TqpxMasterData>(page);
    TqpxMemoView* memos[4];
    for (int c = 0; c < 4; ++c) {
      memos[c] = TqpxComponent::Create<TqpxMemoView>(band);
      memos[c]->SetBounds(kLefts[c], 0, kLefts[c + 1] - kLefts[c], kRowHeight);
    }
    // Only the amount and date columns carry display formats; name and city stay plain text, as in
    // WritePeer's text, number and date formats.
    memos[1]->DisplayFormat().SetKind(fkNumeric);
    memos[1]->DisplayFormat().SetFormatStr("%2.2n");
    memos[1]->DisplayFormat().SetThousandSeparator(",");
    memos[1]->DisplayFormat().SetDecimalSeparator(".");
    memos[2]->DisplayFormat().SetKind(fkDateTime);
    memos[2]->DisplayFormat().SetFormatStr("dd.mm.yyyy");
    auto owned = std::make_unique<TqpxPreviewPages>(&report);
    store = owned.get();
    report.PreviewPagesList().SetMain(std::move(owned));
    store->AddSourcePage(page);
    // The same header, title, band and memo objects serve every row; their bounds and texts are
    // set just before each AddObject.
    for (int r = 0; r < rows; ++r) {
      const int line = r % kRowsPerPage;
      // Rows 0, 50 and 100 each start a page with its header, titled Group 1, Group 2 and Group 3.
      if (line == 0) {
        store->AddPage(page);
        header->SetBounds(0, 0, kLefts[4], kRowHeight);
        title->SetText(Group(r / kRowsPerPage));
        store->AddObject(header);
      }
      band->SetBounds(0, (line + 1) * kRowHeight, kLefts[4], kRowHeight);
      memos[0]->SetText(Name(r));
      memos[1]->SetText(AmountText(Amount(r)));
      memos[2]->SetText(DateText(DateSerial(r)));
      memos[3]->SetText(City(r));
      store->AddObject(band);
    }
    store->Finish();
  }
};

// No dialog, so the export runs unattended; false when Export reports failure.
bool ExportOurs(ListReport& r, const fs::path& out) {
  TqpxXLSXExport x;
  x.SetShowDialog(false);
  x.SetFileName(out.string());
  return r.report.Export(x);
}

// The floor under the export: reading every prepared page back from the store (twice in a
// single-sheet export: once for the shared columns, once for the cells).
void BM_PageWalk(benchmark::State& state) {
  // Built on first call, outside the timed region; each benchmark function has its own static
  // report, so this and BM_XlsxExport build separate copies.
  static ListReport r(kRows);
  for (auto _ : state) {
    const double t0 = CpuSeconds();
    long long n = 0;
    for (int i = 0; i < r.store->GetCount(); ++i) n += r.store->GetPage(i)->Objects().Count();
    state.SetIterationTime(CpuSeconds() - t0);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_PageWalk)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_XlsxExport(benchmark::State& state) {
  static ListReport r(kRows);
  // Every iteration overwrites the same file; the last one is what main hands to openpyxl.
  const fs::path out = Work() / "ours.xlsx";
  for (auto _ : state) {
    const double t0 = CpuSeconds();
    const bool ok = ExportOurs(r, out);
    const double s = CpuSeconds() - t0;
    if (!ok) state.SkipWithError("export failed");
    state.SetIterationTime(s);
    Seconds()["ours"] = s;
  }
  // The iteration-invariant rate multiplies kRows by the iteration count and divides by total
  // time, giving rows per second of one export.
  state.counters["rows_per_second"] = benchmark::Counter(kRows, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_XlsxExport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The same workbook through libxlsxwriter: cells, number and date formats, merged headers, column
// widths and row heights.
bool WritePeer(const fs::path& out, bool constantMemory) {
  // Zero-initialized so the options not set here keep libxlsxwriter's defaults.
  lxw_workbook_options options{};
  options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
  options.tmpdir = nullptr;
  lxw_workbook* wb = workbook_new_opt(out.c_str(), &options);
  if (!wb) return false;
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Page 1");
  lxw_format* text = workbook_add_format(wb);
  format_set_num_format(text, "@");
  lxw_format* number = workbook_add_format(wb);
  format_set_num_format(number, "#,##0.00");
  lxw_format* date = workbook_add_format(wb);
  format_set_num_format(date, "dd\\.mm\\.yyyy;@");
  // Widths follow the same kLefts spans as the report's memos, each scaled by one factor.
  for (int c = 0; c < 4; ++c)
    worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                         static_cast<double>((kLefts[c + 1] - kLefts[c]) * 0.111317L), nullptr);
  // row runs ahead of r by one per header: r=0 lands on row 1 under the header at row 0, r=50 on
  // row 52 under the header at row 51.
  int row = 0;
  for (int r = 0; r < kRows; ++r) {
    if (r % kRowsPerPage == 0) {
      worksheet_set_row(ws, static_cast<lxw_row_t>(row), 13.59, nullptr);
      worksheet_merge_range(ws, static_cast<lxw_row_t>(row), 0, static_cast<lxw_row_t>(row), 3,
                            Group(r / kRowsPerPage).c_str(), text);
      ++row;
    }
    const auto rr = static_cast<lxw_row_t>(row);
    worksheet_set_row(ws, rr, 13.59, nullptr);
    worksheet_write_string(ws, rr, 0, Name(r).c_str(), text);
    worksheet_write_number(ws, rr, 1, Amount(r), number);
    // Dates go out as serial numbers with a date format; openpyxl returns datetimes, which the
    // script turns back into day serials before hashing.
    worksheet_write_number(ws, rr, 2, DateSerial(r), date);
    worksheet_write_string(ws, rr, 3, City(r).c_str(), text);
    ++row;
  }
  return workbook_close(wb) == LXW_NO_ERROR;
}

// key names both the output file and the Seconds entry; main compares only the file written under
// "peer".
void Peer(benchmark::State& state, bool constantMemory, const char* key) {
  const fs::path out = Work() / (std::string(key) + ".xlsx");
  for (auto _ : state) {
    const double t0 = CpuSeconds();
    const bool ok = WritePeer(out, constantMemory);
    const double s = CpuSeconds() - t0;
    if (!ok) state.SkipWithError("libxlsxwriter failed");
    state.SetIterationTime(s);
    Seconds()[key] = s;
  }
  state.counters["rows_per_second"] = benchmark::Counter(kRows, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_LibXlsxWriter(benchmark::State& state) { Peer(state, false, "peer"); }
BENCHMARK(BM_LibXlsxWriter)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_LibXlsxWriterConstantMemory(benchmark::State& state) { Peer(state, true, "peer_constant"); }
BENCHMARK(BM_LibXlsxWriterConstantMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// openpyxl's reading of a workbook's values (dates as day serials), one row a line.
const char* kValues = R"(
import datetime, hashlib, sys, openpyxl
h = hashlib.sha256()
n = 0
base = datetime.datetime(1899, 12, 30)
for row in openpyxl.load_workbook(sys.argv[1], read_only=True).active.iter_rows(values_only=True):
    vals = [(v - base).days if isinstance(v, datetime.datetime) else v for v in row]
    while vals and vals[-1] is None: vals.pop()
    h.update(repr(vals).encode())
    n += 1
print(n, h.hexdigest())
)";

// words is taken by value because posix_spawn needs writable char pointers, which data() on these
// copies gives.
std::string Run(std::vector<std::string> words) {
  const fs::path out = Work() / "run.out";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The child's standard output goes to run.out, truncated on each call.
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = 1;
  // posix_spawn does not search PATH, so argv[0] must be a full path; the exit status is not
  // checked, only the output file is returned.
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) ::waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&fa);
  std::ifstream in(out);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Scans /proc/self/status for a line starting with key; stol skips the spaces after the key and
// stops at the " kB" suffix; -1 when no line matches.
long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
  return -1;
}

// The export's own peak: the high-water mark is reset once the report is in memory, so what is
// measured is what the export adds. Run in a child so that each size starts clean.
long ExportPeakKb(int rows) {
  // Evaluated before fork, so Work() is set up in the parent and the child inherits the same
  // directory.
  const fs::path result = Work() / ("peak-" + std::to_string(rows));
  const pid_t pid = ::fork();
  if (pid == 0) {
    ListReport r(rows);
    const long before = StatusKb("VmRSS:");
    // On Linux, writing 5 to clear_refs resets VmHWM to the current resident size, so VmHWM minus
    // before is what the export adds over the loaded report.
    std::ofstream("/proc/self/clear_refs") << "5";
    const bool ok = ExportOurs(r, Work() / "peak.xlsx");
    const long peak = StatusKb("VmHWM:");
    // The temporary stream is flushed and closed at the end of this statement, before _exit, which
    // skips static destructors and atexit handlers in the child; -1 marks a failed export.
    std::ofstream(result) << (ok ? peak - before : -1);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::ifstream in(result);
  long kb = -1;
  in >> kb;
  // Stays -1 when the child wrote no result.
  return kb;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const auto& s = Seconds();
  int rc = 0;
  // Values are compared only when both benchmarks ran in this invocation, for example not when a
  // filter excluded one.
  if (s.count("ours") && s.count("peer")) {
    const std::string ours = Run({"/usr/bin/python3", "-c", kValues, (Work() / "ours.xlsx").string()});
    const std::string peer = Run({"/usr/bin/python3", "-c", kValues, (Work() / "peer.xlsx").string()});
    // Each output is the script's row count and SHA-256 of the row reprs; empty output, as when
    // Python could not run, counts as unequal.
    const bool same = !ours.empty() && ours == peer;
    std::printf("workbook values equal: %s (%s)\n", same ? "yes" : "NO", ours.c_str());
    if (!same) {
      std::printf("ours: %speer: %s", ours.c_str(), peer.c_str());
      rc = 1;
    } else {
      // peer over ours: above 1 means the export used less CPU time; the constant-memory ratio
      // prints as 0 when that benchmark did not run.
      std::printf("XLSX export vs libxlsxwriter: %.2fx (its constant-memory mode: %.2fx)\n", s.at("peer") / s.at("ours"),
                  s.count("peer_constant") ? s.at("peer_constant") / s.at("ours") : 0.0);
    }
  }
  // Setting QPX_BENCH_SKIP_MEMORY to any value skips both forked memory runs.
  if (!std::getenv("QPX_BENCH_SKIP_MEMORY")) {
    // The second run has 1,000,000 rows; a ratio near 1 means the export's added memory hardly
    // grows with row count.
    const long small = ExportPeakKb(kRows), large = ExportPeakKb(10 * kRows);
    std::printf("XLSX export peak memory: %ld KiB at %d rows, %ld KiB at %d rows: %.2fx (goal at most 1.1x)\n", small,
                kRows, large, 10 * kRows, small > 0 ? static_cast<double>(large) / small : 0.0);
  }
  // Removes the per-process directory with both workbooks, run.out and the peak results.
  fs::remove_all(Work());
  return rc;
}
