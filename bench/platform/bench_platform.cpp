// Decoding, encoding and page rasterising speeds of the platform layer.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/CairoCanvas.h"
#include "platform/Picture.h"
#include "platform/RecordingCanvas.h"

namespace {

// Each pixel's colour comes from its coordinates, e.g. pixel (300, 5) is RGB(44, 5, 41), so every
// call gives the same picture and the encoded input never changes.
qpx::Picture Photo(int w, int h) {
  qpx::Picture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.SetPixel(x, y, qpx::RGBColor(x & 255, y & 255, (x ^ y) & 255));
  return p;
}

void BM_DecodePng(benchmark::State& state) {
  auto bytes = qpx::EncodePng(Photo(1000, 1000));
  for (auto _ : state) benchmark::DoNotOptimize(qpx::DecodePicture(bytes));
  // Counts the decoded pixels at four bytes each, not the size of the compressed input.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1000 * 1000 * 4);
}
BENCHMARK(BM_DecodePng)->Unit(benchmark::kMillisecond);

void BM_DecodeJpeg(benchmark::State& state) {
  // Encoded once outside the loop with the same arguments as BM_EncodeJpeg, so only decoding is
  // timed.
  auto bytes = qpx::EncodeJpeg(Photo(1000, 1000), 85);
  for (auto _ : state) benchmark::DoNotOptimize(qpx::DecodePicture(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1000 * 1000 * 4);
}
BENCHMARK(BM_DecodeJpeg)->Unit(benchmark::kMillisecond);

void BM_EncodeJpeg(benchmark::State& state) {
  qpx::Picture p = Photo(1000, 1000);
  for (auto _ : state) benchmark::DoNotOptimize(qpx::EncodeJpeg(p, 85));
}
BENCHMARK(BM_EncodeJpeg)->Unit(benchmark::kMillisecond);

// One A4 page at 300 dpi: 200 framed rectangles and the same logo 50 times.
void BM_RasterPage(benchmark::State& state) {
  // One picture, shared by the 50 draw records below.
  auto logo = std::make_shared<const qpx::Picture>(Photo(200, 100));
  qpx::RecordingCanvas page(300);
  page.SetPen(qpx::Pen{qpx::clBlack, 3});
  page.SetBrush(qpx::Brush{qpx::clSilver});
  // Ten rectangles per row and twenty rows, each 200 by 140 on a grid of 230 by 160; for example i
  // = 13 spans x 790 to 990 and y 260 to 400.
  for (int i = 0; i < 200; ++i) page.Rectangle({100.0 + (i % 10) * 230, 100.0 + (i / 10) * 160, 300.0 + (i % 10) * 230, 240.0 + (i / 10) * 160});
  for (int i = 0; i < 50; ++i) page.DrawPicture(logo, {100.0, 100.0 + i * 60, 300.0, 150.0 + i * 60});
  // The recording is made once above; each iteration replays it onto a new Cairo canvas and
  // converts the result, so both steps are timed.
  for (auto _ : state) {
    auto canvas = qpx::CairoCanvas::ForReportSize(794, 1123, 300);
    page.Replay(*canvas);
    benchmark::DoNotOptimize(canvas->ToPicture());
  }
}
BENCHMARK(BM_RasterPage)->Unit(benchmark::kMillisecond);

}  // namespace
