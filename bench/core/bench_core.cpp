// Template reading and writing of a generated tree of 10,000 objects, and Assign copies per second.
#include <benchmark/benchmark.h>

#include <mutex>

#include "core/Component.h"
#include "core/CoreClasses.h"
#include "meta/ClassInfo.h"
#include "core/report/Report.h"
#include "platform/Stream.h"

namespace {

using namespace qpx;

// Builds a 10,000-object tree from three test component classes, each registered with a short list
// of published properties. It then times saving that tree to text, loading the text back, copying
// one view with Assign, and loading style and variable lists of growing size. MakeTree calls
// Register, whose body runs once per process, so the benchmarks can build trees in any order. The
// load benchmark saves a fresh tree once outside its loop and parses that same text in every
// iteration.
class TBenchRoot : public TqpxReportComponent {
public:
  TBenchRoot() { componentStyle_.Include(csAcceptsQpxComponents); }
  std::string_view ClassName() const override { return "TBenchRoot"; }
  bool KeepsUniqueNames() const noexcept override { return true; }
};

class TBenchBand : public TqpxReportComponent {
public:
  std::string_view ClassName() const override { return "TBenchBand"; }
  bool IsBand() const noexcept override { return true; }
};

class TBenchView : public TqpxReportComponent {
public:
  std::string_view ClassName() const override { return "TBenchView"; }
  bool IsView() const noexcept override { return true; }
  bool IsTextObject() const noexcept override { return true; }
  std::string GetSerializedText() const override { return text; }
  void SetSerializedText(const std::string& t) override { text = t; }
  // Plain members reached through the registration: text through the serialized-text overrides,
  // field as DataField and align as Align.
  std::string text, field;
  std::int32_t align = 0;
};

void Register() {
  static std::once_flag once;
  // call_once keeps the classes from being added twice when several benchmarks call MakeTree.
  std::call_once(once, [] {
    RegisterCoreClasses();
    ClassRegistry& r = Registry();
    r.Add<TBenchRoot>("TBenchRoot", "TqpxReportComponent").Publish("Font");
    auto band = r.Add<TBenchBand>("TBenchBand", "TqpxReportComponent");
    for (const char* p : {"Left", "Top", "Width", "Height", "Visible"}) band.Publish(p);
    auto view = r.Add<TBenchView>("TBenchView", "TqpxReportComponent");
    for (const char* p : {"Anchors", "Left", "Top", "Width", "Height", "Restrictions", "Visible", "Font", "ParentFont",
                          "OnBeforePrint"})
      view.Publish(p);
    // Align is stored as a 32-bit integer, published as a TqpxAlign enum with default 0.
    view.PropFn(
            "Align", PropKind::Enum, [](const TBenchView& o) { return o.align; },
            [](TBenchView& o, const Value& v) { o.align = v.ToInt32(); })
        .EnumType(r.FindEnum("TqpxAlign"))
        .Default(std::int32_t{0});
    view.PropFn(
        "DataField", PropKind::String, [](const TBenchView& o) { return o.field; },
        [](TBenchView& o, const Value& v) { o.field = v.ToString(); });
  });
}

// 100 bands of 99 views each, plus the bands: 10,000 objects.
std::unique_ptr<TBenchRoot> MakeTree() {
  Register();
  auto root = std::make_unique<TBenchRoot>();
  for (int b = 0; b < 100; ++b) {
    // Each band sits 20.5 units below the one before it: the third band (b = 2) has Top 41.
    auto* band = TqpxComponent::Create<TBenchBand>(root.get());
    band->SetName("Band" + std::to_string(b + 1));
    band->SetBounds(0, b * 20.5L, 718.1107L, 18.89765L);
    for (int v = 0; v < 99; ++v) {
      auto* view = TqpxComponent::Create<TBenchView>(band);
      // Names run from Memo1 to Memo9900 across bands: the second band's first view (b = 1, v = 0)
      // is Memo100.
      view->SetName("Memo" + std::to_string(b * 99 + v + 1));
      view->SetBounds(v * 7.25L, 0, 94.48825L, 18.89765L);
      view->text = "[Customers.\"Company\"] " + std::to_string(v);
      view->field = "Company";
      // Align cycles through 0, 1 and 2 from view to view.
      view->align = v % 3;
      // Every fifth view, 20 per band, gets a bold Times New Roman font; the others keep the
      // default.
      if (v % 5 == 0) {
        FontData f;
        f.name = "Times New Roman";
        f.style = {fsBold};
        view->SetFont(f);
      }
    }
  }
  return root;
}

std::string SaveText(TqpxComponent& c) {
  // Serializes the whole component tree into memory, with no file involved.
  MemoryStream m;
  c.SaveToStream(m);
  return m.Data();
}

void BM_SaveTemplate10k(benchmark::State& state) {
  auto tree = MakeTree();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string s = SaveText(*tree);
    // Bytes processed is the last save's length times the iteration count.
    bytes = s.size();
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  state.SetItemsProcessed(10000 * state.iterations());
}
BENCHMARK(BM_SaveTemplate10k)->Unit(benchmark::kMillisecond);

void BM_LoadTemplate10k(benchmark::State& state) {
  std::string text = SaveText(*MakeTree());
  for (auto _ : state) {
    // Each iteration uses a fresh root, so objects loaded in earlier iterations never accumulate.
    TBenchRoot root;
    MemoryStream m(text);
    root.LoadFromStream(m);
    benchmark::DoNotOptimize(root.Objects().Count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
  state.SetItemsProcessed(10000 * state.iterations());
}
BENCHMARK(BM_LoadTemplate10k)->Unit(benchmark::kMillisecond);

void BM_AssignCopies(benchmark::State& state) {
  auto tree = MakeTree();
  // Memo5 is in the first band (b = 0, v = 4): it has align 1 and no font of its own, since 4 % 5
  // is not 0.
  auto* source = tree->FindObject("Memo5");
  TBenchView target;
  // The same target is overwritten in every iteration; one Assign counts as one item.
  for (auto _ : state) target.Assign(*source);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AssignCopies);

// A template with N styles and 2N variables: loading must grow linearly (the complexity line
// printed below says so; a quadratic load took 30 s for 80,000 styles).
void BM_LoadStylesAndVariables(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::string t = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n<TqpxReport>\n<Styles Name=\"S\">\n";
  for (int i = 0; i < n; ++i) t += "<item Name=\"Style" + std::to_string(i) + "\" Font.Size=\"9\"/>\n";
  t += "</Styles>\n<Variables>\n";
  for (int i = 0; i < 2 * n; ++i) t += "<item Name=\"v" + std::to_string(i) + "\" Value=\"1\"/>\n";
  t += "</Variables>\n</TqpxReport>\n";
  RegisterReportClasses();
  for (auto _ : state) {
    TqpxReport report;
    MemoryStream m(t);
    report.LoadFromStream(m);
    // Counts are checked in every iteration; a shortfall in either list ends the benchmark with an
    // error.
    if (report.Styles().Count() != n || report.Variables().Count() != 2 * n) state.SkipWithError("not all items loaded");
  }
  // The work is n styles plus 2n variables, so 3n items: 240,000 per iteration at n = 80,000.
  state.SetItemsProcessed(3 * n * state.iterations());
  state.SetComplexityN(n);
}
// Runs n = 10,000, 20,000, 40,000 and 80,000; Complexity() fits the times against SetComplexityN
// and prints the fitted order.
BENCHMARK(BM_LoadStylesAndVariables)->RangeMultiplier(2)->Range(10000, 80000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
