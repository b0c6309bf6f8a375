// The table object: a table of 1,000 and of 10,000 rows × 5 columns with auto-sized rows, loaded
// and built to prepared pages in memory, beside a data band printing the same texts as five text
// objects a row. All report pages per second and must give the same page count for the same rows.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "addins/table/TableObject.h"
#include "core/report/Report.h"
#include "core/views/View.h"
#include "engine/Engine.h"
#include "platform/Stream.h"
#include "preview/PreviewPages.h"

namespace {

using namespace qpx;

const char* kPage =
    "<TqpxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" PaperSize=\"9\" LeftMargin=\"10\" "
    "RightMargin=\"10\" TopMargin=\"10\" BottomMargin=\"10\">";

std::string TableTemplate(int rows) {
  std::string x = "<?xml version=\"1.0\" encoding=\"utf-8\"?><TqpxReport>";
  x += kPage;
  // A data band of one row: it splits across pages (a title belongs to its page's start and does not).
  x += "<TqpxMasterData Name=\"Data1\" Top=\"0\" Width=\"718\" Height=\"20\" RowCount=\"1\" AllowSplit=\"True\" "
       "Stretched=\"True\"><TqpxTableObject Name=\"Table1\">";
  for (int c = 0; c < 5; ++c) x += "<TqpxTableColumn Name=\"C" + std::to_string(c) + "\" Width=\"140\"/>";
  for (int r = 0; r < rows; ++r) {
    x += "<TqpxTableRow Name=\"R" + std::to_string(r) + "\" Height=\"20\" AutoSize=\"True\" MinHeight=\"20\">";
    for (int c = 0; c < 5; ++c)
      x += "<TqpxTableCell Name=\"X" + std::to_string(r) + "_" + std::to_string(c) + "\" Text=\"R" +
           std::to_string(r + 1) + "-C" + std::to_string(c + 1) + "\"/>";
    x += "</TqpxTableRow>";
  }
  return x + "</TqpxTableObject></TqpxMasterData></TqpxReportPage></TqpxReport>";
}

std::string BandTemplate(int rows) {
  std::string memos;
  for (int c = 0; c < 5; ++c)
    memos += "<TqpxMemoView Name=\"Memo" + std::to_string(c) + "\" Left=\"" + std::to_string(c * 140) +
             "\" Top=\"0\" Width=\"140\" Height=\"20\" Text=\"R[Line]-C" + std::to_string(c + 1) + "\"/>";
  std::string x = "<?xml version=\"1.0\" encoding=\"utf-8\"?><TqpxReport>";
  x += kPage;
  x += "<TqpxMasterData Name=\"MasterData1\" Top=\"0\" Width=\"718\" Height=\"20\" RowCount=\"" + std::to_string(rows) +
       "\">" + memos + "</TqpxMasterData></TqpxReportPage></TqpxReport>";
  return x;
}

int Build(const std::string& xml) {
  TqpxReport report;
  report.EngineOptions().NewSilentMode = simSilent;
  MemoryStream in;
  in.Write(xml.data(), xml.size());
  in.SetPosition(0);
  report.LoadFromStream(in);
  if (!report.PrepareReport()) throw std::runtime_error("the report was not built");
  return report.PreviewPages().GetCount();
}

void Register() {
  RegisterReportClasses();
  RegisterViewClasses();
  RegisterTableClasses();
  RegisterPreviewPages();
  RegisterEngine();
}

int ExpectedPages(int rows) {
  const int perPage = static_cast<int>((297 - 20) * qp01cm / 20);
  return (rows + perPage - 1) / perPage;
}

void Run(benchmark::State& state, const std::string& xml, int rows) {
  Register();
  int pages = 0;
  for (auto _ : state) pages = Build(xml);
  if (pages != ExpectedPages(rows)) state.SkipWithError("unexpected page count");
  state.counters["pages"] = pages;
  state.SetItemsProcessed(state.iterations() * pages);
}

void BM_Table(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  Run(state, TableTemplate(rows), rows);
}
BENCHMARK(BM_Table)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DataBandTexts(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  Run(state, BandTemplate(rows), rows);
}
BENCHMARK(BM_DataBandTexts)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
