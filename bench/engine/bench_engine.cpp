// The band engine: a list of 100,000 rows (five text objects a row, from a generated SQLite table,
// about 1,900 pages) built to prepared pages in memory, beside a bare TqpxDBDataset loop over the same
// five fields and ReportLab drawing the same rows per page to PDF. Both list builds report pages
// per second; both must produce the same page count.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/data/DatabaseBinding.h"
#include "core/data/DataSetList.h"
#include "core/report/Report.h"
#include "core/views/View.h"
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

// The generated table and its binding, made once for the whole run.
struct ListData {
  fs::path dir, db;
  TDataBinding binding;
  ListData() {
    dir = fs::temp_directory_path() / ("qpx-bench-engine-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    db = dir / "list.db";
    sqlite3* h = nullptr;
    if (sqlite3_open(db.c_str(), &h) != SQLITE_OK) throw std::runtime_error("cannot create the list database");
    sqlite3_exec(h, "create table rows (a text, b text, c text, d text, e text); begin;", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "insert into rows values (?, ?, ?, ?, ?)", -1, &st, nullptr);
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < 5; ++c) {
        const std::string v = "row " + std::to_string(r) + " col " + std::to_string(c);
        sqlite3_bind_text(st, c + 1, v.c_str(), -1, SQLITE_TRANSIENT);
      }
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(h, "commit;", nullptr, nullptr, nullptr);
    sqlite3_close(h);
    binding.AddDatabase(OpenDatabase("sqlite:" + db.string()));
    binding.Bind();
  }
  ~ListData() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

ListData& Data() {
  static ListData data;
  return data;
}

std::string ListTemplate() {
  std::string memos;
  const char* fields[] = {"a", "b", "c", "d", "e"};
  for (int i = 0; i < 5; ++i)
    memos += "<TqpxMemoView Name=\"Memo" + std::to_string(i) + "\" Left=\"" + std::to_string(i * 140) +
             "\" Top=\"0\" Width=\"130\" Height=\"18\" Text=\"[rows.&#34;" + fields[i] + "&#34;]\"/>";
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><TqpxReport><Datasets><item DataSet=\"rows\" "
         "DataSetName=\"rows\"/></Datasets><TqpxReportPage Name=\"Page1\" PaperWidth=\"210\" "
         "PaperHeight=\"297\" PaperSize=\"9\" LeftMargin=\"10\" RightMargin=\"10\" TopMargin=\"10\" BottomMargin=\"10\">"
         "<TqpxMasterData Name=\"MasterData1\" Top=\"20\" Width=\"718\" Height=\"20\" DataSetName=\"rows\">" +
         memos + "</TqpxMasterData></TqpxReportPage></TqpxReport>";
}

int RowsPerPage() { return static_cast<int>((297 - 20) * qp01cm / 20); }

int BuildList() {
  TqpxReport report;
  report.EngineOptions().NewSilentMode = simSilent;
  const std::string xml = ListTemplate();
  MemoryStream in;
  in.Write(xml.data(), xml.size());
  in.SetPosition(0);
  report.LoadFromStream(in);
  if (!report.PrepareReport()) throw std::runtime_error("the list was not built");
  return report.PreviewPages().GetCount();
}

void BM_EngineList(benchmark::State& state) {
  RegisterReportClasses();
  RegisterViewClasses();
  RegisterPreviewPages();
  RegisterEngine();
  Data();
  int pages = 0;
  for (auto _ : state) pages = BuildList();
  if (pages != (kRows + RowsPerPage() - 1) / RowsPerPage()) state.SkipWithError("unexpected page count");
  state.counters["pages"] = pages;
  state.SetItemsProcessed(state.iterations() * pages);
}
BENCHMARK(BM_EngineList)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same five fields read row by row, nothing built: the engine's floor.
void BM_DatasetLoop(benchmark::State& state) {
  RegisterReportClasses();
  Data();
  TqpxDataSet* ds = Data().binding.Bound() ? Data().binding.Bound()->Find("rows") : nullptr;
  if (!ds) {
    state.SkipWithError("no rows dataset");
    return;
  }
  std::size_t chars = 0;
  for (auto _ : state) {
    ds->Initialize();
    ds->First();
    while (!ds->Eof()) {
      for (const char* f : {"a", "b", "c", "d", "e"}) chars += ds->GetValue(f).ToString().size();
      ds->Next();
    }
  }
  benchmark::DoNotOptimize(chars);
  // In pages of the list, to be read beside the engine's rate.
  state.SetItemsProcessed(state.iterations() * ((kRows + RowsPerPage() - 1) / RowsPerPage()));
  state.counters["rows_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRows, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DatasetLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReportLabList(benchmark::State& state) {
  Data();
  const std::string script = std::string(QPX_SOURCE_DIR) + "/bench/engine/reportlab_list.py";
  const std::string pdf = (Data().dir / "list.pdf").string();
  const std::string cmd = "/usr/bin/python3 '" + script + "' '" + Data().db.string() + "' rows " +
                          std::to_string(RowsPerPage()) + " '" + pdf + "'";
  int pages = 0;
  for (auto _ : state) {
    FILE* p = popen(cmd.c_str(), "r");
    if (!p || std::fscanf(p, "%d", &pages) != 1 || pclose(p) != 0) {
      state.SkipWithError("ReportLab (python3-reportlab) did not run");
      return;
    }
  }
  if (pages != (kRows + RowsPerPage() - 1) / RowsPerPage()) state.SkipWithError("ReportLab made another page count");
  state.counters["pages"] = pages;
  state.SetItemsProcessed(state.iterations() * pages);
}
BENCHMARK(BM_ReportLabList)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
