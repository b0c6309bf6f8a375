// Report expressions: evaluations per second through Calc beside the same computation written by hand
// in C++ over the same dataset, and the cost of compiling a new expression.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/data/DBDataSet.h"
#include "core/data/MemoryRecordSource.h"
#include "core/report/Report.h"
#include "core/script/ExpressionCache.h"
#include "core/script/ReportScript.h"
#include "script/interp/Format.h"

namespace qpx {
namespace {

struct Fixture {
  std::unique_ptr<TqpxDBDataset> items;
  std::unique_ptr<TqpxReport> report;

  Fixture() {
    RegisterReportClasses();
    using K = TqpxSourceFieldKind;
    auto src = std::make_unique<TqpxMemoryRecordSource>(
        "items", std::vector<TqpxSourceFieldDef>{{"Price", K::Float, 0}, {"Qty", K::Integer, 0}});
    src->AddRow({Value(1234.5), Value(std::int32_t{3})});
    src->Open();
    items = std::make_unique<TqpxDBDataset>();
    items->SetUserName("Items");
    items->SetOwnedDataSet(std::move(src));
    report = std::make_unique<TqpxReport>();
    report->EngineOptions().NewSilentMode = simSilent;
    report->DataSets().Add(items.get());
    items->SetReportRef(report.get());
    items->Initialize();
    items->First();
    report->ReportScript().PrepareScript();
  }
  ~Fixture() {
    report.reset();
    items.reset();
  }
};

const std::string kField = "<Items.\"Price\">";
const std::string kProduct = "<Items.\"Price\"> * <Items.\"Qty\">";
const std::string kFormat = "FormatFloat('#,##0.00', <Items.\"Price\">) + ' EUR'";

void BM_Calc_Field(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) benchmark::DoNotOptimize(f.report->Calc(kField));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Calc_Field);

void BM_Hand_Field(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) benchmark::DoNotOptimize(f.items->GetValue("Price"));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Hand_Field);

void BM_Calc_Product(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) benchmark::DoNotOptimize(f.report->Calc(kProduct));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Calc_Product);

void BM_Hand_Product(benchmark::State& state) {
  Fixture f;
  for (auto _ : state)
    benchmark::DoNotOptimize(Value(f.items->GetValue("Price").ToDouble() * f.items->GetValue("Qty").ToDouble()));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Hand_Product);

void BM_Calc_FormatFloat(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) benchmark::DoNotOptimize(f.report->Calc(kFormat));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Calc_FormatFloat);

void BM_Hand_FormatFloat(benchmark::State& state) {
  Fixture f;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        Value(script::FormatFloatText("#,##0.00", f.items->GetValue("Price").ToDouble()) + " EUR"));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Hand_FormatFloat);

// Each iteration compiles a text the cache has not seen; the cache is emptied now and then, outside
// the timing, so that it stays the size one preparation of a report would make it.
void BM_Compile_NewExpression(benchmark::State& state) {
  Fixture f;
  long n = 0;
  for (auto _ : state) {
    std::string text = "<Items.\"Price\"> * " + std::to_string(++n) + " + <Items.\"Qty\">";
    benchmark::DoNotOptimize(f.report->Calc(text));
    if (n % 500 == 0) {
      state.PauseTiming();
      f.report->ReportScript().ExpressionCache().Clear();
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Compile_NewExpression);

}  // namespace
}  // namespace qpx

BENCHMARK_MAIN();
