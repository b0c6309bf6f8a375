// Barcodes encoded and drawn into the recording canvas (EAN-13, 40-character Code 128), and
// 10,000 Code 128 symbols exported to PDF beside ReportLab's barcode module drawing the same
// symbols, at the same places, in the same run (processor time of each side, the interpreter's
// start included). Both PDFs' first pages are rasterised and read back by zbarimg; the ratio is
// printed only when both give the same texts.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "addins/barcode/BarCodeView.h"
#include "core/report/Report.h"
#include "engine/Engine.h"
#include "export/pdf/ExportPreparedPages.h"
#include "platform/RecordingCanvas.h"
#include "preview/PreviewPages.h"

// Times three things: encoding and drawing one barcode into a RecordingCanvas per iteration,
// exporting a prepared 200-page report of Code 128 views to PDF, and a python3 child drawing the
// same grid with ReportLab. The two PDF benchmarks store their last iteration's processor seconds
// in Seconds(), under "ours" and "reportlab". main reads that map after every benchmark has
// finished, and only when both keys exist does it rasterise and decode each PDF's first page. The
// template and both PDFs live in the per-process directory from Work(), which main deletes at the
// end; environ lets the spawned child inherit this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace qpx;

// 200 pages of a 5 by 10 grid gives 10,000 symbols, so each page holds 50 and the first-page check
// expects exactly 50 decoded texts.
constexpr int kPages = 200, kColumns = 5, kRows = 10, kSymbols = kPages * kColumns * kRows;

// Counts processor time of the calling thread only, in seconds; waiting and other threads are not
// included.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A function-local static exists before any benchmark runs; each PDF benchmark overwrites its
// entry every iteration, so the last iteration's time is what main compares.
std::map<std::string, double>& Seconds() {
  static std::map<std::string, double> s;
  return s;
}

// Created once on first call and named with the process id, so two runs at the same time do not
// write the same files.
const fs::path& Work() {
  static const fs::path p = [] {
    fs::path w = fs::temp_directory_path() / ("qpx-bench-barcode-" + std::to_string(::getpid()));
    fs::create_directories(w);
    return w;
  }();
  return p;
}

// Zero-padded to six digits: i = 42 gives QPX-000042, the same format the Python script builds
// with %06d, so both sides encode identical texts.
std::string SymbolText(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "QPX-%06d", i);
  return buf;
}

// ---- encoding and drawing -----------------------------------------------------------------------------

void EncodeAndDraw(benchmark::State& state, TqpxBarcodeType type, const std::vector<std::string>& texts) {
  // One barcode object and one canvas are reused across iterations, so the loop measures only
  // SetText, encoding and drawing.
  TqpxBarcode b;
  b.SetTyp(type);
  b.SetChecksum(true);
  RecordingCanvas canvas;
  std::size_t i = 0;
  long long fills = 0;
  for (auto _ : state) {
    // Cycles through the prepared texts: with 1000 texts, iteration 1003 uses texts[3].
    b.SetText(texts[i++ % texts.size()]);
    // Cleared before each draw so Records() counts only this symbol's records; the running total
    // is then kept alive by DoNotOptimize.
    canvas.Clear();
    b.DrawBarcode(canvas, RectD{0, 0, 200, 80}, true, false);
    fills += static_cast<long long>(canvas.Records().size());
  }
  benchmark::DoNotOptimize(fills);
  state.SetItemsProcessed(state.iterations());
}

void BM_EncodeDrawEAN13(benchmark::State& state) {
  std::vector<std::string> texts;
  // Each text has 12 digits, from 400000000000 up to 400007911081 for i = 999, in steps of 7919.
  for (int i = 0; i < 1000; ++i) texts.push_back(std::to_string(400000000000LL + i * 7919LL));
  EncodeAndDraw(state, bcCodeEAN13, texts);
}
BENCHMARK(BM_EncodeDrawEAN13);

void BM_EncodeDrawCode128x40(benchmark::State& state) {
  std::vector<std::string> texts;
  for (int i = 0; i < 1000; ++i) {
    // The prefix is 34 characters for every i, so the loop pads it to 40 with letters derived from
    // i and the current length; for i = 0 the first pad is 'i', since (0 + 34) % 26 = 8.
    std::string t = "Order " + std::to_string(100000 + i) + " shipped to Quillworks";
    while (t.size() < 40) t += static_cast<char>('a' + (i + t.size()) % 26);
    texts.push_back(t.substr(0, 40));
  }
  EncodeAndDraw(state, bcCode128, texts);
}
BENCHMARK(BM_EncodeDrawCode128x40);

// ---- PDF --------------------------------------------------------------------------------------------

// Symbol (page p, column c, row r) at (40 + 140 c, 40 + 100 r) report units, 60 high.
std::string PdfTemplate() {
  // Views are numbered continuously across pages, row by row: view n = 57 is on page 2, local
  // index 7, so row 1 and column 2, at Left 320 and Top 140, with text QPX-000057.
  std::ostringstream x;
  x << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TqpxReport>\n";
  int n = 0;
  for (int p = 0; p < kPages; ++p) {
    x << "<TqpxReportPage Name=\"Page" << p + 1 << "\" PaperWidth=\"210\" PaperHeight=\"297\" PaperSize=\"256\""
      << " LeftMargin=\"0\" TopMargin=\"0\" RightMargin=\"0\" BottomMargin=\"0\">\n"
      << "<TqpxReportTitle Name=\"Title" << p + 1 << "\" Top=\"0\" Width=\"790\" Height=\"1100\">\n";
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c, ++n)
        x << "<TqpxBarCodeView Name=\"B" << n << "\" Left=\"" << 40 + 140 * c << "\" Top=\"" << 40 + 100 * r
          << "\" Width=\"100\" Height=\"60\" BarType=\"bcCode128\" Text=\"" << SymbolText(n) << "\"/>\n";
    x << "</TqpxReportTitle>\n</TqpxReportPage>\n";
  }
  x << "</TqpxReport>\n";
  return x.str();
}

void BM_PdfExport10k(benchmark::State& state) {
  // Registration runs before loading, because the template names report, page, band and barcode
  // view classes.
  RegisterReportClasses();
  RegisterViewClasses();
  RegisterPreviewPages();
  RegisterEngine();
  RegisterBarcodeClasses();
  const fs::path tpl = Work() / "symbols.qt3";
  {
    // The temporary stream is destroyed at the end of this statement, which flushes the file
    // before LoadFromFile reads it.
    std::ofstream(tpl) << PdfTemplate();
  }
  TqpxReport report;
  report.EngineOptions().NewSilentMode = simSilent;
  // The report is loaded and prepared once, outside the timed loop, so only the export of the
  // prepared pages is measured.
  if (!report.LoadFromFile(tpl.string()) || !report.PrepareReport()) {
    state.SkipWithError("the report was not built");
    return;
  }
  auto* store = dynamic_cast<TqpxPreviewPages*>(&report.PreviewPages());
  const fs::path out = Work() / "ours.pdf";
  for (auto _ : state) {
    const double t0 = CpuSeconds();
    // Each iteration rewrites the same ours.pdf; main reads the file left by the last one.
    ExportPreparedPagesToPdf(*store, TqpxPDFProperties{}, out.string());
    const double s = CpuSeconds() - t0;
    // Manual time is the thread's processor seconds, so the reported milliseconds are CPU time,
    // not wall time.
    state.SetIterationTime(s);
    Seconds()["ours"] = s;
  }
  // With kIsIterationInvariantRate the symbol count is multiplied by the iteration count and
  // divided by the total time, giving symbols per second.
  state.counters["symbols_per_second"] =
      benchmark::Counter(kSymbols, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PdfExport10k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// ReportLab draws the same symbols: 1 report unit is 0.75 point, a module one unit wide.
const char* kPython = R"(
import sys
from reportlab.pdfgen import canvas
from reportlab.graphics.barcode.code128 import Code128
pages, cols, rows = 200, 5, 10
c = canvas.Canvas(sys.argv[1], pagesize=(210 / 25.4 * 72, 297 / 25.4 * 72))
height = 297 / 25.4 * 72
n = 0
for p in range(pages):
    for r in range(rows):
        for col in range(cols):
            b = Code128("QPX-%06d" % n, barWidth=0.75, barHeight=45 - 14 * 0.75, humanReadable=True, quiet=False)
            b.drawOn(c, (40 + 140 * col) * 0.75, height - (40 + 100 * r + 60) * 0.75 + 14 * 0.75)
            n += 1
    c.showPage()
c.save()
)";

// Spawns python3 once per iteration and times each child by the rusage that wait4 returns, user
// plus system seconds. The interpreter's start and module imports therefore count against the
// ReportLab side.
void BM_ReportLabPdf10k(benchmark::State& state) {
  const fs::path out = Work() / "reportlab.pdf";
  for (auto _ : state) {
    std::vector<std::string> words{"/usr/bin/python3", "-c", kPython, out.string()};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Starts at 1, so a failed posix_spawn, which leaves wait4 uncalled, is reported as a failure
    // with zero time.
    int status = 1;
    rusage ru{};
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0) ::wait4(pid, &status, 0, &ru);
    const double s = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                     static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
    // This is the raw wait status: a nonzero exit code or death by a signal both make it nonzero.
    if (status != 0) state.SkipWithError("python3 with reportlab failed");
    state.SetIterationTime(s);
    Seconds()["reportlab"] = s;
  }
  state.counters["symbols_per_second"] =
      benchmark::Counter(kSymbols, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReportLabPdf10k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The texts zbarimg reads from the first page of a PDF, sorted.
std::vector<std::string> FirstPageTexts(const fs::path& pdf) {
  // pdftoppm renders only page 1, at 300 dpi, to stem-<number>.png; the glob matches whatever
  // page-number padding it uses, and zbarimg -q prints one line per decoded symbol.
  const fs::path stem = Work() / (pdf.stem().string() + "-page");
  const std::string cmd = "/usr/bin/pdftoppm -r 300 -f 1 -l 1 -png '" + pdf.string() + "' '" + stem.string() +
                          "' && /usr/bin/zbarimg -q --nodbus '" + stem.string() + "-'*.png";
  std::vector<std::string> lines;
  // If popen fails the list stays empty, which main treats as a mismatch.
  if (FILE* f = ::popen(cmd.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, f)) {
      std::string l = buf;
      while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
      // Blank lines are dropped and the rest are sorted, so the order in which zbarimg finds
      // symbols does not affect the comparison.
      if (!l.empty()) lines.push_back(l);
    }
    ::pclose(f);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const auto& s = Seconds();
  // Both keys exist only if both PDF benchmarks ran under the current filter; otherwise no files
  // are decoded.
  if (s.count("ours") && s.count("reportlab")) {
    const auto ours = FirstPageTexts(Work() / "ours.pdf"), peer = FirstPageTexts(Work() / "reportlab.pdf");
    // The page must be non-empty, identical on both sides and complete, with one text for each of
    // the 50 grid cells.
    const bool same = !ours.empty() && ours == peer && ours.size() == kColumns * kRows;
    std::printf("first pages read back alike (%zu and %zu symbols): %s\n", ours.size(), peer.size(), same ? "yes" : "NO");
    // ReportLab's seconds are divided by ours, so a value above 1 means our export used less
    // processor time.
    if (same) std::printf("10,000 Code 128 symbols to PDF vs ReportLab: %.2fx\n", s.at("reportlab") / s.at("ours"));
  }
  fs::remove_all(Work());
  return 0;
}
