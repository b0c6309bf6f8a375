// The preview model: laying out 100,000 pages of mixed sizes (CalcBounds) beside a bare loop that
// places the same rows, and finding text through 200 list pages beside only drawing them onto a
// recording canvas (the part of a search that is not ours to speed up).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "core/pages/Page.h"
#include "core/report/Report.h"
#include "core/views/Memo.h"
#include "platform/RecordingCanvas.h"
#include "preview/PageList.h"
#include "preview/PreviewModel.h"
#include "preview/PreviewPages.h"

namespace {

using namespace qpx;

// 100,000 pages; kArea is the width each row of pages must fit into.
constexpr int kPages = 100000;
constexpr std::int64_t kArea = 1600;

// Every seventh page, where i % 7 == 3, is landscape: width and height swap.
std::int64_t W(int i) { return i % 7 == 3 ? 1123 : 794; }  // some landscape pages among portrait ones
std::int64_t H(int i) { return i % 7 == 3 ? 794 : 1123; }

TqpxPageList& Pages() {
  // Built once; CalcBounds rewrites the same pages' offsets on every call.
  static TqpxPageList list = [] {
    TqpxPageList l;
    for (int i = 0; i < kPages; ++i) l.Add(W(i), H(i));
    return l;
  }();
  return list;
}

// The same rows placed by the plainest loop: only the positions, nothing else.
std::vector<std::int64_t> BareLayout() {
  std::vector<std::int64_t> x(kPages), y(kPages);
  std::int64_t top = 10;
  int i = 0;
  while (i < kPages) {
    int start = i;
    std::int64_t run = 0, tall = 0;
    // The first page of a row is always taken even if it is wider than kArea; later ones only
    // while they fit.
    while (i < kPages && (i == start || run + W(i) <= kArea)) {
      x[i] = run;
      y[i] = top;
      // run keeps a trailing gap of 10 after the last page, which the shift below adds back.
      run += W(i) + 10;
      tall = std::max(tall, H(i));
      ++i;
    }
    // Centres the row with a margin of 10. Pages 0 and 1 give run 1608: shift (1600 - 1608 + 10) /
    // 2 = 1, plus 10 is 11, so x is 11 and 815. Page 2 alone gives run 804: shift 403 + 10 = 413.
    std::int64_t shift = (kArea - run + 10) / 2;
    // A negative shift happens only when one page is wider than kArea; it is then placed at 10.
    shift = shift < 0 ? 10 : shift + 10;
    for (int k = start; k < i; ++k) x[k] += shift;
    // The next row starts below the tallest page of this one plus a gap of 10, e.g. 10 + 1123 + 10
    // = 1143 after the first row.
    top += tall + 10;
  }
  // Returns the x offsets followed by the y offsets, 2 × kPages values; SameLayout reads y at
  // kPages + i.
  x.insert(x.end(), y.begin(), y.end());
  return x;
}

bool SameLayout() {
  TqpxPageList& l = Pages();
  // Runs CalcBounds once more so the offsets checked come from this width.
  l.CalcBounds(kArea);
  const auto bare = BareLayout();
  for (int i = 0; i < kPages; ++i)
    if (l[i].OffsetX != bare[i] || l[i].OffsetY != bare[kPages + i]) return false;
  return true;
}

void BM_CalcBounds100000(benchmark::State& state) {
  for (auto _ : state) {
    Pages().CalcBounds(kArea);
    benchmark::DoNotOptimize(Pages().ScrollHeight());
  }
}
void BM_BareRowLayout100000(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(BareLayout());
}
BENCHMARK(BM_CalcBounds100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareRowLayout100000)->Unit(benchmark::kMillisecond);

// ---- find ----

constexpr int kListPages = 200;

// 200 pages of 50 rows, four memos each, with texts such as "row 123 col 2"; built once and shared
// by the find and draw benchmarks and main.
struct ListStore {
  TqpxReport report;
  TqpxPreviewPages store{&report};
  ListStore() {
    RegisterReportClasses();
    RegisterViewClasses();
    auto* page = TqpxComponent::Create<TqpxReportPage>(&report);
    page->SetName("Page1");
    page->SetDefaults();
    auto* band = TqpxComponent::Create<TqpxMasterData>(page);
    band->SetName("MasterData1");
    band->SetBounds(0, 0, 700, 20);
    std::vector<TqpxMemoView*> memos;
    for (int i = 0; i < 4; ++i) {
      auto* m = TqpxComponent::Create<TqpxMemoView>(band);
      m->SetName("Memo" + std::to_string(i));
      m->SetBounds(i * 170.0L, 0, 160, 18);
      memos.push_back(m);
    }
    store.AddSourcePage(page);
    for (int p = 0; p < kListPages; ++p) {
      store.AddPage(page);
      for (int r = 0; r < 50; ++r) {
        band->SetTop(r * 20.0L);
        for (int i = 0; i < 4; ++i) memos[i]->SetText("row " + std::to_string(p * 50 + r) + " col " + std::to_string(i));
        store.AddObject(band);
      }
    }
    store.Finish();
  }
};
ListStore& List() {
  static ListStore s;
  return s;
}

// Stands in for a window with a fixed 1000 × 800 client area.
struct NoView : TqpxPreviewView {
  int ClientWidth() const override { return 1000; }
  int ClientHeight() const override { return 800; }
};

// Searches every page for a text that is on none: the whole list is examined.
int FindAll() {
  NoView view;
  TqpxPreview preview;
  preview.SetView(&view);
  preview.SetPreviewPages(&List().store);
  int runs = 0;
  preview.FindText("absent text", true, false);
  for (int p = 0; p < kListPages; ++p) runs += static_cast<int>(CollectTextRuns(List().store, p).size() > 0);
  // A found page turns the result into -1, which main reports as a failure.
  return preview.LastFoundPage() == -1 ? runs : -1;
}

int DrawAll() {
  int drawn = 0;
  for (int p = 0; p < kListPages; ++p) {
    RecordingCanvas c;
    List().store.DrawPage(p, c, 1, 1, 0, 0);
    // A page counts as drawn when its recording holds at least one record.
    drawn += c.Records().empty() ? 0 : 1;
  }
  return drawn;
}

void BM_FindText200Pages(benchmark::State& state) {
  for (auto _ : state) {
    NoView view;
    TqpxPreview preview;
    preview.SetView(&view);
    preview.SetPreviewPages(&List().store);
    if (preview.FindText("absent text", true, false)) state.SkipWithError("found what is not there");
  }
  // kIsRate divides by elapsed time, so this counter reads in pages per second.
  state.counters["pages/s"] = benchmark::Counter(kListPages * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
void BM_DrawToRecording200Pages(benchmark::State& state) {
  for (auto _ : state)
    if (DrawAll() != kListPages) state.SkipWithError("a page drew nothing");
  state.counters["pages/s"] = benchmark::Counter(kListPages * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FindText200Pages)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DrawToRecording200Pages)->Unit(benchmark::kMillisecond)->Iterations(3);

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
  // Runs after the benchmarks; if CalcBounds and the bare loop disagree on any offset, no ratio is
  // printed.
  if (!SameLayout()) {
    std::printf("CalcBounds and the bare loop placed the pages differently\n");
    return 1;
  }
  // A ratio of 1.0 means CalcBounds takes no longer than the bare loop.
  const double calc = Seconds([] { Pages().CalcBounds(kArea); }, 20), bare = Seconds([] { BareLayout(); }, 20);
  std::printf("CalcBounds of 100,000 pages: %.2f ms (goal < 20 ms); / bare loop: %.2f\n", calc * 1000, calc / bare);
  if (const int seen = FindAll(); seen != kListPages) {
    std::printf("the search saw text on %d of %d pages\n", seen, kListPages);
    return 1;
  }
  const double find = Seconds([] {
    NoView view;
    TqpxPreview preview;
    preview.SetView(&view);
    preview.SetPreviewPages(&List().store);
    preview.FindText("absent text", true, false);
  }, 2);
  const double draw = Seconds([] { DrawAll(); }, 2);
  // find / draw shows how many times the cost of drawing alone the whole search takes.
  std::printf("FindText: %.0f pages/s (goal >= 200); / drawing alone: %.2f\n", kListPages / find, find / draw);
  benchmark::Shutdown();
  return 0;
}
