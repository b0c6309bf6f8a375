// Measure-and-wrap throughput of the text layout against peers that do the same work: the same
// greedy line breaking (at the last blank, inside a word only when it alone overflows) over
// per-character advances taken straight from FreeType, or from HarfBuzz (its advances for plain
// text, hb_shape for the shaped scripts, as the layout itself shapes them). Before timing, each
// peer's line breaks are compared with the layout's; the run ends with a table of ratios.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include <hb.h>

#include <cstdio>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Utf8.h"
#include "platform/fonts/FontService.h"
#include "text/DrawText.h"
#include "text/TextShaping.h"

namespace {

using namespace qpx;

// Paragraphs of ~600 characters made of common words, fixed seed.
std::vector<std::string> MakeText(const std::vector<std::string>& words, std::size_t paragraphs) {
  // Fixed seed, so every run, the layout and each peer see identical paragraphs.
  std::mt19937 rng(12345);
  std::vector<std::string> out;
  for (std::size_t p = 0; p < paragraphs; ++p) {
    std::string para;
    // Size is in bytes, so paragraphs with multi-byte words hold fewer than 600 characters; a
    // separator of ", " comes out when rng() % 9 is 0, a blank otherwise.
    while (para.size() < 600) {
      if (!para.empty()) para += rng() % 9 == 0 ? ", " : " ";
      para += words[rng() % words.size()];
    }
    out.push_back(para + ".");
  }
  return out;
}

// Built once as a static; FamilyOf compares addresses with Shaped(), so callers must pass these
// returned objects, not copies.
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

// Counts code points, the unit of items processed and of the average width in SixtyCharWidth.
std::size_t CharCount(const std::vector<std::string>& text) {
  std::size_t n = 0;
  for (const auto& p : text) n += Utf8ToUtf32(p).size();
  return n;
}

// Latin text in Arial; the shaped scripts in DejaVu Sans, one face that has both Arabic and
// Hebrew, so that every peer reads the same face as the layout.
const char* FamilyOf(const std::vector<std::string>& text) { return &text == &Shaped() ? "DejaVu Sans" : "Arial"; }

// The face peers load and the pixel size they scale to; taking both from here keeps their advances
// on the layout's font.
const FontInstance& Measuring(const std::vector<std::string>& text) {
  return FontInstance::Get(FamilyOf(text), false, false, PixelSizeFor(10, 600));
}

// The box is as wide as 60 average characters of the text (report units).
int SixtyCharWidth(const std::vector<std::string>& text) {
  // A probe in a box 1000000 wide; its line widths summed and divided by the character count give
  // the average advance, times 60, divided by R into report units.
  TqpxDrawText probe;
  probe.SetFont(TqpxTextFont{FamilyOf(text), 10, clBlack, 0});
  TqpxIntRect r{0, 0, 1000000, 1000};
  probe.SetDimensions(1, 1, 1, r, r);
  probe.SetOptions(false, false, false, false, true, true, 0);
  probe.SetText(text);
  long double total = 0;
  for (int i = 0; i < probe.LineCount(); ++i) total += probe.LineWidth600(i);
  // Summed in long double so the large 600-ppi totals keep precision; the cast truncates toward
  // zero.
  return static_cast<int>(total / static_cast<long double>(CharCount(text)) * 60 / TqpxDrawText::R);
}

// Characters per line, paragraph after paragraph: what two line breakers must agree on.
using Breaks = std::vector<std::size_t>;

// ---- ours --------------------------------------------------------------------------------------

struct Ours {
  TqpxDrawText dt;
  // Box width and options are set once; each Run only replaces the text, so the timed loop
  // measures measuring and wrapping.
  explicit Ours(const std::vector<std::string>& text) {
    dt.SetFont(TqpxTextFont{FamilyOf(text), 10, clBlack, 0});
    const int width = SixtyCharWidth(text);
    TqpxIntRect r{0, 0, width, 1000000};
    dt.SetDimensions(1, 1, 1, r, r);
    dt.SetGaps(0, 0, 2);
    dt.SetOptions(true, false, false, false, true, true, 0);
  }
  void Run(const std::vector<std::string>& text) { dt.SetText(text); }
  Breaks Lines() const {
    Breaks b;
    // Characters per line, the same unit Break records for the peers.
    for (int i = 0; i < dt.LineCount(); ++i) b.push_back(dt.Line32(i).size());
    return b;
  }
};

// ---- the peers: advances from FreeType or HarfBuzz, then the same greedy breaking ---------------

// Width of each character at 600 ppi: steps between rounded cumulative 16.16 advances.
void Widths(const std::vector<std::int64_t>& adv, std::vector<std::int64_t>& w) {
  // Each width is the step between rounded cumulative advances, so the widths always sum to the
  // rounded total and per-character rounding error never accumulates.
  w.resize(adv.size());
  std::int64_t cum = 0, prev = 0;
  for (std::size_t k = 0; k < adv.size(); ++k) {
    cum += adv[k];
    const std::int64_t r = RoundFixed16(cum);
    w[k] = r - prev;
    prev = r;
  }
}

// Greedy breaking: at the last blank before the overflow, else before the overflowing character.
void Break(const std::u32string& chars, const std::vector<std::int64_t>& w, long limit, std::vector<std::int64_t>& C,
           Breaks& out) {
  // C[j] is the width of the first j characters; a line from `from` to j measures C[j] - base.
  const std::size_t n = chars.size();
  C.assign(n + 1, 0);
  for (std::size_t j = 1; j <= n; ++j) C[j] = C[j - 1] + w[j - 1];
  // A paragraph of at most one character, or narrower than the limit, is one line.
  if (n <= 1 || C[n] < limit) {
    out.push_back(n);
    return;
  }
  // `from` is the 1-based first character of the current line; `pos` is the last blank seen in it,
  // equal to `from` when there is none.
  std::size_t from = 1, pos = 1;
  std::int64_t base = 0;
  for (std::size_t j = 1; j <= n; ++j) {
    if (chars[j - 1] == U' ') pos = j;
    // A loop, not an if, because after a break the remaining characters up to j can still
    // overflow.
    while (from <= j && C[j] - base > limit) {
      std::size_t next;
      // No blank in the line: a single overflowing character becomes its own line; otherwise the
      // line ends before character j.
      if (pos == from) {
        if (j == from) {
          out.push_back(1);
          next = j + 1;
        } else {
          out.push_back(j - from);
          next = j;
        }
      } else {
        // Break at the blank, which belongs to neither line. With limit 10, "ab cd" and widths of
        // 3: at j=4, 12 > 10 gives a line of 2, `from` becomes 4, and the end adds 2, so the
        // breaks are [2, 2].
        out.push_back(pos - from);
        next = pos + 1;
      }
      base = C[next - 1];
      from = next;
      pos = from;
    }
  }
  // The unbroken remainder becomes the last line.
  if (from <= n) out.push_back(n - from + 1);
}

struct FreeTypePeer {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  long limit;
  std::u32string chars;
  std::vector<std::int64_t> adv, w, C;
  Breaks breaks;

  // The limit is R times the box width, the same scale as the layout's LineWidth600 sums.
  explicit FreeTypePeer(const std::vector<std::string>& text)
      : limit(std::lrint(TqpxDrawText::R * SixtyCharWidth(text))) {
    const FontInstance& inst = Measuring(text);
    const LoadedFont& f = inst.Face(0);
    // The face is read from the same bytes the layout uses; any failure throws before benchmarking
    // starts.
    if (FT_Init_FreeType(&lib) != 0 ||
        FT_New_Memory_Face(lib, f.FileData().data(), static_cast<FT_Long>(f.FileData().size()), f.FaceIndex(), &face) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(inst.PixelSize())) != 0)
      throw std::runtime_error("FreeType cannot open the measuring face");
  }
  // The face is released before the library that owns it.
  ~FreeTypePeer() {
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
  }
  // Buffers are members and reused, so the timed loop does not reallocate them per paragraph.
  void Run(const std::vector<std::string>& text) {
    breaks.clear();
    for (const std::string& para : text) {
      chars = Utf8ToUtf32(para);
      adv.resize(chars.size());
      for (std::size_t k = 0; k < chars.size(); ++k) {
        FT_Fixed a = 0;
        // Without FT_LOAD_NO_SCALE, FreeType returns advances in 16.16 pixels; unhinted, they
        // match the cumulative rounding in Widths.
        FT_Get_Advance(face, FT_Get_Char_Index(face, chars[k]), FT_LOAD_NO_HINTING, &a);
        adv[k] = a;
      }
      Widths(adv, w);
      Break(chars, w, limit, C, breaks);
    }
  }
};

struct HarfBuzzPeer {
  hb_blob_t* blob = nullptr;
  hb_face_t* face = nullptr;
  // Scale of pixel size × 65536, so glyph advances come out in 16.16 pixels like FreeType's.
  hb_font_t* font = nullptr;    // advances in 16.16 pixels, as FreeType's unhinted ones
  // Scale of pixel size × 64; shaped x_advance values are multiplied by 1024 to reach 16.16 (64 ×
  // 1024 = 65536).
  hb_font_t* shaper = nullptr;  // positions in 1/64 pixel, as the layout shapes
  hb_buffer_t* buf = nullptr;
  bool shape;
  long limit;
  std::u32string chars;
  std::vector<std::int64_t> adv, w, C;
  Breaks breaks;

  HarfBuzzPeer(const std::vector<std::string>& text, bool shapeText)
      : shape(shapeText), limit(std::lrint(TqpxDrawText::R * SixtyCharWidth(text))) {
    const FontInstance& inst = Measuring(text);
    const LoadedFont& f = inst.Face(0);
    // READONLY mode makes HarfBuzz refer to the font bytes without copying, so they must outlive
    // the peer.
    blob = hb_blob_create(reinterpret_cast<const char*>(f.FileData().data()), static_cast<unsigned>(f.FileData().size()),
                          HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    face = hb_face_create(blob, static_cast<unsigned>(f.FaceIndex()));
    font = hb_font_create(face);
    hb_font_set_scale(font, inst.PixelSize() * 65536, inst.PixelSize() * 65536);
    shaper = hb_font_create(face);
    hb_font_set_scale(shaper, inst.PixelSize() * 64, inst.PixelSize() * 64);
    buf = hb_buffer_create();
  }
  // Objects are destroyed in the reverse order of creation.
  ~HarfBuzzPeer() {
    hb_buffer_destroy(buf);
    hb_font_destroy(shaper);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
  }
  // Characters in this range both trigger shaping and count as right to left.
  static bool Complex(char32_t c) { return c >= 0x0590 && c <= 0x08FF; }
  // -1 right to left, 1 left to right, 0 neutral.
  static int Dir(char32_t c) {
    // Letters outside ASCII, such as those with diacritics, fall through to neutral.
    if (Complex(c)) return -1;
    if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')) return 1;
    return 0;
  }
  // Unshaped advance of each character's nominal glyph, with no kerning, in 16.16 pixels.
  void Nominal(std::size_t a, std::size_t b) {
    for (std::size_t k = a; k < b; ++k) {
      hb_codepoint_t g = 0;
      hb_font_get_nominal_glyph(font, chars[k], &g);
      adv[k] = hb_font_get_glyph_h_advance(font, g);
    }
  }
  // One stretch of words that need shaping (with the blanks between them), run by direction run.
  void ShapeStretch(std::size_t a, std::size_t b) {
    // The first strong character sets the starting direction; an all-neutral stretch is left to
    // right.
    std::size_t runStart = a;
    int dir = 0;
    for (std::size_t k = a; k < b && dir == 0; ++k) dir = Dir(chars[k]);
    if (dir == 0) dir = 1;
    auto run = [&](std::size_t from, std::size_t to, int d) {
      hb_buffer_clear_contents(buf);
      // Monotone character clusters make each glyph's cluster a character offset within the run;
      // the min clamps it into the run.
      hb_buffer_set_cluster_level(buf, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
      hb_buffer_add_utf32(buf, reinterpret_cast<const std::uint32_t*>(chars.data() + from), static_cast<int>(to - from), 0,
                          static_cast<int>(to - from));
      hb_buffer_guess_segment_properties(buf);
      hb_buffer_set_direction(buf, d < 0 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
      hb_shape(shaper, buf, nullptr, 0);
      unsigned count = 0;
      const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
      const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
      // Advances of every glyph in a cluster add to its first character (adv was zeroed), so
      // characters merged into it get width 0 and the cumulative widths stay right.
      for (unsigned i = 0; i < count; ++i)
        adv[from + std::min<std::size_t>(info[i].cluster, to - from - 1)] += static_cast<std::int64_t>(pos[i].x_advance) * 1024;
    };
    // A new run starts at each strong character opposite to the current direction; neutral
    // characters stay in the running one.
    for (std::size_t k = a; k < b; ++k) {
      const int d = Dir(chars[k]);
      if (d != 0 && d != dir) {
        run(runStart, k, dir);
        runStart = k;
        dir = d;
      }
    }
    run(runStart, b, dir);
  }
  void Run(const std::vector<std::string>& text) {
    breaks.clear();
    for (const std::string& para : text) {
      chars = Utf8ToUtf32(para);
      adv.assign(chars.size(), 0);
      if (!shape) {
        Nominal(0, chars.size());
      } else {
        // Words with complex letters are shaped, consecutive ones together; the rest is nominal.
        std::size_t i = 0, stretch = SIZE_MAX, stretchEnd = 0;
        // ws skips leading blanks and we ends the word; the word is complex when any of its
        // characters is.
        while (i < chars.size()) {
          std::size_t ws = i;
          while (ws < chars.size() && chars[ws] == U' ') ++ws;
          std::size_t we = ws;
          bool complex = false;
          for (; we < chars.size() && chars[we] != U' '; ++we) complex = complex || Complex(chars[we]);
          if (complex) {
            // A complex word continues the stretch only when the previous word was complex too
            // (stretchEnd == i); otherwise the old stretch is shaped and the blanks before the new
            // word are measured nominally.
            if (stretch == SIZE_MAX || stretchEnd != i) {
              if (stretch != SIZE_MAX) ShapeStretch(stretch, stretchEnd);
              Nominal(i, ws);
              stretch = ws;
            }
            stretchEnd = we;
          } else {
            // A plain word closes any open stretch and is measured, with its leading blanks,
            // nominally.
            if (stretch != SIZE_MAX) ShapeStretch(stretch, stretchEnd);
            stretch = SIZE_MAX;
            Nominal(i, we);
          }
          i = we;
        }
        // Shapes a stretch that reaches the end of the paragraph.
        if (stretch != SIZE_MAX) ShapeStretch(stretch, stretchEnd);
      }
      Widths(adv, w);
      Break(chars, w, limit, C, breaks);
    }
  }
};

// ---- checks, benchmarks, ratios ------------------------------------------------------------------

// Number of lines whose length differs (0: the same breaks).
std::size_t Differences(const Breaks& a, const Breaks& b) {
  // Length difference plus mismatched pairs: [60, 58, 40] against [60, 59, 39, 1] gives 1 + 2 = 3.
  std::size_t d = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) d += a[i] != b[i];
  return d;
}

// Keyed by the label that main also passes to the ratio table, which looks agreement up by the
// same text.
std::map<std::string, std::string> g_agreement;

template <class Peer>
void Check(const char* name, const std::vector<std::string>& text, Peer& peer) {
  // A fresh layout and the given peer each run the whole text once, untimed, before any benchmark.
  Ours ours(text);
  ours.Run(text);
  peer.Run(text);
  const std::size_t d = Differences(ours.Lines(), peer.breaks);
  // The leading word "same" is what main's exit status tests for.
  g_agreement[name] = d == 0 ? "same breaks (" + std::to_string(peer.breaks.size()) + " lines)"
                             : std::to_string(d) + " of " + std::to_string(peer.breaks.size()) + " lines differ";
}

void Layout(benchmark::State& state, const std::vector<std::string>& text) {
  Ours ours(text);
  for (auto _ : state) {
    ours.Run(text);
    benchmark::DoNotOptimize(ours.dt.LineCount());
  }
  // Items are code points, so the reported rate is characters per second.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * CharCount(text)));
  state.counters["lines"] = ours.dt.LineCount();
}

template <class Peer, class... A>
void RunPeer(benchmark::State& state, const std::vector<std::string>& text, A... a) {
  // Extra arguments go to the peer's constructor, such as HarfBuzzPeer's shaping flag;
  // construction happens outside the timed loop.
  Peer peer(text, a...);
  for (auto _ : state) {
    peer.Run(text);
    benchmark::DoNotOptimize(peer.breaks.size());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * CharCount(text)));
  state.counters["lines"] = static_cast<double>(peer.breaks.size());
}

void BM_LayoutLatin(benchmark::State& s) { Layout(s, Latin()); }
void BM_FreeTypeLatin(benchmark::State& s) { RunPeer<FreeTypePeer>(s, Latin()); }
void BM_HarfBuzzLatin(benchmark::State& s) { RunPeer<HarfBuzzPeer>(s, Latin(), false); }
void BM_LayoutShaped(benchmark::State& s) { Layout(s, Shaped()); }
void BM_HarfBuzzShaped(benchmark::State& s) { RunPeer<HarfBuzzPeer>(s, Shaped(), true); }

// These names must match the strings in main's ratio calls, or the row is silently skipped.
BENCHMARK(BM_LayoutLatin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeTypeLatin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HarfBuzzLatin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutShaped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HarfBuzzShaped)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's CPU time per iteration for the ratio table (the wall clock of a shared
// machine says more about its neighbours).
class RatioReporter : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> seconds;
  // Only iteration runs with iterations are kept, so aggregate rows never overwrite them; the
  // console output is unchanged.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        seconds[r.benchmark_name()] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

// The checks run in their own scope, so these peers and their fonts are freed before benchmarking.
int main(int argc, char** argv) {
  {
    FreeTypePeer ft(Latin());
    Check("FreeType, Latin", Latin(), ft);
    HarfBuzzPeer hb(Latin(), false);
    Check("HarfBuzz, Latin", Latin(), hb);
    HarfBuzzPeer shaped(Shaped(), true);
    Check("HarfBuzz shaping, Arabic and Hebrew", Shaped(), shaped);
  }
  for (const auto& [what, text] : g_agreement) std::printf("%-40s %s\n", what.c_str(), text.c_str());
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // Peer time divided by layout time: above 1 means the layout is faster; skipped when either is
  // absent or ours is zero.
  auto ratio = [&](const char* ours, const char* peer, const char* what) {
    auto a = reporter.seconds.find(ours), b = reporter.seconds.find(peer);
    if (a == reporter.seconds.end() || b == reporter.seconds.end() || a->second <= 0) return;
    std::printf("%-40s %6.2fx the peer's speed   %s\n", what, b->second / a->second, g_agreement[what].c_str());
  };
  std::printf("\nText layout against the same line breaking over the peer's advances:\n");
  ratio("BM_LayoutLatin", "BM_FreeTypeLatin", "FreeType, Latin");
  ratio("BM_LayoutLatin", "BM_HarfBuzzLatin", "HarfBuzz, Latin");
  ratio("BM_LayoutShaped", "BM_HarfBuzzShaped", "HarfBuzz shaping, Arabic and Hebrew");
  bool same = true;
  // rfind at position 0 tests the prefix; the exit status is 1 when any peer's line breaks differ,
  // whatever the timings.
  for (const auto& [what, text] : g_agreement) same = same && text.rfind("same", 0) == 0;
  return same ? 0 : 1;
}
