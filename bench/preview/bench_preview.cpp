// Prepared pages: saving and loading a compressed 2,000-page report beside gzip / gunzip of the
// same XML; Stretch + UnStretch of five growing text objects beside their bare CalcHeight calls;
// and the peak memory of 100,000 list rows with the file cache beside 10,000 rows (each size in a
// child process of its own, so the peaks do not mix).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "core/TemplateContainers.h"
#include "core/pages/Page.h"
#include "core/report/Report.h"
#include "core/views/Memo.h"
#include "engine/Stretch.h"
#include "platform/Stream.h"
#include "preview/PreviewPages.h"

namespace {

using namespace qpx;

// One page whose data band is 700 wide and 20 high and holds five memos, 130 wide at steps of 140;
// both benchmark groups and the memory children build on it.
struct ListReport {
  TqpxReport report;
  TqpxReportPage* page;
  TqpxMasterData* band;
  std::vector<TqpxMemoView*> memos;
  ListReport() {
    RegisterReportClasses();
    RegisterViewClasses();
    page = TqpxComponent::Create<TqpxReportPage>(&report);
    page->SetName("Page1");
    page->SetDefaults();
    band = TqpxComponent::Create<TqpxMasterData>(page);
    band->SetName("MasterData1");
    band->SetBounds(0, 0, 700, 20);
    for (int i = 0; i < 5; ++i) {
      auto* m = TqpxComponent::Create<TqpxMemoView>(band);
      m->SetName("Memo" + std::to_string(i));
      m->SetBounds(i * 140.0L, 0, 130, 18);
      memos.push_back(m);
    }
  }
  // Fifty rows a page.
  void Build(TqpxPreviewPages& store, int rows) {
    store.AddSourcePage(page);
    for (int r = 0; r < rows; ++r) {
      // Starts a new output page every 50 rows, so the page count is rows / 50; PeakRssKiB checks
      // exactly that.
      if (r % 50 == 0) store.AddPage(page);
      // The band moves down 20 per row, from 0 to 980 within a page.
      band->SetTop((r % 50) * 20.0L);
      // The memos receive this row's texts before the band is added, so each row adds different
      // text.
      for (int i = 0; i < 5; ++i) memos[i]->SetText("row " + std::to_string(r) + " col " + std::to_string(i));
      store.AddObject(band);
    }
    store.Finish();
  }
};

// ---- save and load beside gzip ----

struct TwoThousandPages {
  ListReport r;
  TqpxPreviewPages store{&r.report};
  std::string xml;
  TwoThousandPages() {
    r.report.ReportOptions().Compressed = true;
    // 100,000 rows at 50 a page.
    r.Build(store, 100000);  // 2,000 pages
    MemoryStream s;
    store.SaveXML(s);
    // The plain XML is kept for the gzip peer, so both sides handle the same document.
    xml = s.Data();
  }
};
TwoThousandPages& Big() {
  // Built once, on first call, and shared by both save benchmarks and main.
  static TwoThousandPages big;
  return big;
}

std::size_t SaveAndLoad() {
  MemoryStream packed;
  Big().store.SaveToStream(packed);
  packed.SetPosition(0);
  // The pages are loaded into a report of their own rather than into the one that produced them.
  ListReport other;
  TqpxPreviewPages loaded(&other.report);
  loaded.LoadFromStream(packed);
  return static_cast<std::size_t>(loaded.GetCount());
}

std::size_t GzipAndGunzip() {
  MemoryStream src(Big().xml), packed, plain;
  TqpxGZipCompressor gz;
  gz.IsQT3File = false;
  gz.Compress(src, packed);
  packed.SetPosition(0);
  gz.Decompress(packed, plain);
  // Returns 2000, the value the save path returns, only when the decompressed text has the XML's
  // length; any other length gives 0.
  return plain.Data().size() == Big().xml.size() ? 2000 : 0;
}

void BM_SaveLoadCompressed2000(benchmark::State& state) {
  for (auto _ : state) {
    if (SaveAndLoad() != 2000) state.SkipWithError("wrong page count");
  }
}
void BM_GzipGunzipSameXML(benchmark::State& state) {
  for (auto _ : state) {
    if (GzipAndGunzip() != 2000) state.SkipWithError("round trip changed the XML");
  }
}
BENCHMARK(BM_SaveLoadCompressed2000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GzipGunzipSameXML)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- stretching beside bare CalcHeight ----

struct Growing {
  ListReport r;
  // The stretcher works on the same report whose band and memos are changed below.
  TqpxStretcher stretcher{&r.report};
  Growing() {
    for (auto* m : r.memos) {
      // smActualHeight lets each memo's height follow its text.
      m->SetStretchMode(smActualHeight);
      m->SetText("a text long enough to need two or three lines in this box");
    }
  }
};

long double StretchOnce(Growing& g) {
  g.stretcher.Stretch(*g.r.band);
  const long double h = g.r.band->GetHeight();
  long double total = 0;
  for (auto* m : g.r.memos) total += m->GetHeight();
  // UnStretch puts the band and memos back, so every call starts from the same heights and returns
  // the same total.
  g.stretcher.UnStretch(*g.r.band);
  benchmark::DoNotOptimize(h);
  return total;
}

long double CalcOnce(Growing& g) {
  long double total = 0;
  // Each memo is taken at the larger of its calculated height and its own height; the stretched
  // total must match this.
  for (auto* m : g.r.memos) total += std::max<long double>(m->CalcHeight(), m->GetHeight());
  return total;
}

void BM_StretchUnStretch(benchmark::State& state) {
  Growing g;
  // Only the stretch benchmark marks the band as stretched; the bare one never calls Stretch.
  g.r.band->Stretched = true;
  const long double expected = CalcOnce(g);
  for (auto _ : state)
    if (StretchOnce(g) != expected) state.SkipWithError("different heights");
}
void BM_BareCalcHeight(benchmark::State& state) {
  Growing g;
  for (auto _ : state) benchmark::DoNotOptimize(CalcOnce(g));
}
BENCHMARK(BM_StretchUnStretch);
BENCHMARK(BM_BareCalcHeight);

// ---- peak memory with the file cache ----

long PeakRssKiB(int rows) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  // The child builds the store and measures its own peak, so the 10,000-row and 100,000-row
  // figures never share a process.
  if (pid == 0) {
    close(fds[0]);
    ListReport r;
    TqpxPreviewPages store(&r.report);
    store.UseFileCache = true;
    // MaxMemSize and PagesInCache are set before Build, the same way for both row counts.
    store.MaxMemSize = 10;
    store.PagesInCache = 50;
    r.Build(store, rows);
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // ru_maxrss is in KiB on Linux; -1 is sent instead when the page count is not rows / 50.
    const long kib = store.GetCount() == rows / 50 ? u.ru_maxrss : -1;
    if (write(fds[1], &kib, sizeof kib) != sizeof kib) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  long kib = -1;
  // If the child dies before writing, read returns 0 and the result stays -1.
  if (read(fds[0], &kib, sizeof kib) != sizeof kib) kib = -1;
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return kib;
}

// Mean wall-clock seconds per call over n calls.
double Seconds(const std::function<void()>& f, int n) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / n;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // The ratios the goals are stated in, from one more timed run of each peer.
  const double save = Seconds([] { SaveAndLoad(); }, 2), gz = Seconds([] { GzipAndGunzip(); }, 2);
  std::printf("save+load / gzip+gunzip: %.2f (goal <= 1.5)\n", save / gz);
  // Separate objects, so stretching a never changes the memos that b measures.
  Growing a, b;
  a.r.band->Stretched = true;
  const double st = Seconds([&] { StretchOnce(a); }, 2000), calc = Seconds([&] { CalcOnce(b); }, 2000);
  std::printf("Stretch+UnStretch / CalcHeight: %.2f (goal <= 1.3)\n", st / calc);
  // Goal: ten times the rows in at most 1.3 times the peak, which is what the file cache is
  // expected to allow.
  const long small = PeakRssKiB(10000), large = PeakRssKiB(100000);
  std::printf("peak RSS 10,000 rows %ld KiB, 100,000 rows %ld KiB: %.2f (goal <= 1.3)\n", small, large,
              small > 0 ? double(large) / double(small) : 0.0);
  benchmark::Shutdown();
  return 0;
}
