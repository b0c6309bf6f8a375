// Measure-and-wrap throughput of the text layout beside HarfBuzz shaping the same text.
// Goal: plain Latin at least 3x faster than hb_shape; shaped scripts within hb_shape + 50%.
#include <benchmark/benchmark.h>
#include <hb.h>

#include <random>
#include <string>
#include <vector>

#include "platform/fonts/FontService.h"
#include "text/DrawText.h"
#include "platform/Utf8.h"

namespace {

using namespace qpx;

// Paragraphs of ~600 characters made of common words, fixed seed.
std::vector<std::string> MakeText(const std::vector<std::string>& words, std::size_t paragraphs) {
  std::mt19937 rng(12345);
  std::vector<std::string> out;
  for (std::size_t p = 0; p < paragraphs; ++p) {
    std::string para;
    while (para.size() < 600) {
      if (!para.empty()) para += rng() % 9 == 0 ? ", " : " ";
      para += words[rng() % words.size()];
    }
    out.push_back(para + ".");
  }
  return out;
}

const std::vector<std::string>& Latin() {
  static const auto text = MakeText({"report", "band", "page", "Total", "invoice", "customer", "Quantity", "price",
                                     "delivery", "amount", "of", "the", "and", "with", "Müller", "café", "naïve",
                                     "2024", "No.", "(net)", "x", "summary", "WAVE", "jumped", "lazy", "fox"},
                                    200);
  return text;
}

const std::vector<std::string>& Shaped() {
  static const auto text = MakeText({"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", "\xD8\xB9\xD9\x84\xD9\x8A\xD9\x83\xD9\x85",
                                     "\xD9\x83\xD8\xAA\xD8\xA7\xD8\xA8", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",
                                     "\xD7\xA2\xD7\x91\xD7\xA8\xD7\x99\xD7\xAA", "\xD8\xA7\xD9\x84\xD9\x85\xD8\xAC\xD9\x85\xD9\x88\xD8\xB9",
                                     "123"},
                                    100);
  return text;
}

std::size_t CharCount(const std::vector<std::string>& text) {
  std::size_t n = 0;
  for (const auto& p : text) n += Utf8ToUtf32(p).size();
  return n;
}

// The box is as wide as 60 average characters of the text.
int SixtyCharWidth(const std::vector<std::string>& text) {
  TqpxDrawText probe;
  TqpxIntRect r{0, 0, 1000000, 1000};
  probe.SetDimensions(1, 1, 1, r, r);
  probe.SetOptions(false, false, false, false, true, true, 0);
  probe.SetText(text);
  long double total = 0;
  for (int i = 0; i < probe.LineCount(); ++i) total += probe.LineWidth600(i);
  return static_cast<int>(total / static_cast<long double>(CharCount(text)) * 60 / TqpxDrawText::R);
}

void Layout(benchmark::State& state, const std::vector<std::string>& text) {
  TqpxDrawText dt;
  int width = SixtyCharWidth(text);
  TqpxIntRect r{0, 0, width, 1000000};
  dt.SetDimensions(1, 1, 1, r, r);
  dt.SetGaps(0, 0, 2);
  dt.SetOptions(true, false, false, false, true, true, 0);
  for (auto _ : state) {
    dt.SetText(text);
    benchmark::DoNotOptimize(dt.LineCount());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * CharCount(text)));
  state.counters["lines"] = dt.LineCount();
}

void Shape(benchmark::State& state, const std::vector<std::string>& text) {
  // The same face and size as the layout measures with.
  const FontInstance& inst = FontInstance::Get("Arial", false, false, PixelSizeFor(10, 600));
  std::u32string probe = Utf8ToUtf32(text[0]);
  std::size_t slot = 0;
  for (char32_t c : probe)
    if (c > U' ') {
      slot = inst.Map(c).slot;
      break;
    }
  const auto& data = inst.Face(slot).FileData();
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data.data()), static_cast<unsigned>(data.size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(inst.Face(slot).FaceIndex()));
  hb_font_t* font = hb_font_create(face);
  hb_font_set_scale(font, inst.PixelSize() * 64, inst.PixelSize() * 64);
  hb_buffer_t* buf = hb_buffer_create();
  for (auto _ : state) {
    for (const auto& para : text) {
      hb_buffer_clear_contents(buf);
      hb_buffer_add_utf8(buf, para.data(), static_cast<int>(para.size()), 0, static_cast<int>(para.size()));
      hb_buffer_guess_segment_properties(buf);
      hb_shape(font, buf, nullptr, 0);
      benchmark::DoNotOptimize(hb_buffer_get_length(buf));
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * CharCount(text)));
  hb_buffer_destroy(buf);
  hb_font_destroy(font);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
}

void BM_LayoutLatin(benchmark::State& s) { Layout(s, Latin()); }
void BM_HarfBuzzLatin(benchmark::State& s) { Shape(s, Latin()); }
void BM_LayoutShaped(benchmark::State& s) { Layout(s, Shaped()); }
void BM_HarfBuzzShaped(benchmark::State& s) { Shape(s, Shaped()); }

BENCHMARK(BM_LayoutLatin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HarfBuzzLatin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutShaped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HarfBuzzShaped)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
