// XML read and write throughput on a generated prepared-report-like document of about 50 MB,
// beside pugixml on the same bytes in the same run.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>
#include <string>

#include "platform/Stream.h"
#include "xml/XML.h"

namespace {

const std::string& Document() {
  static const std::string text = [] {
    qpx::TqpxXMLDocument doc;
    doc.AutoIndent = true;
    qpx::TqpxXMLItem& root = doc.Root();
    root.Name = "preparedreport";
    qpx::TqpxXMLItem* pages = root.Add("previewpages");
    std::size_t approx = 0;
    for (int p = 0; approx < 50u * 1024 * 1024; ++p) {
      qpx::TqpxXMLItem* page = pages->Add("page" + std::to_string(p));
      page->SetProp("Width", "793.7008");
      page->SetProp("Height", "1122.51968");
      for (int b = 0; b < 40; ++b) {
        qpx::TqpxXMLItem* band = page->Add("TqpxMasterData");
        band->SetProp("Name", "MasterData1");
        band->SetProp("Top", std::to_string(100 + b * 22));
        for (int m = 0; m < 4; ++m) {
          qpx::TqpxXMLItem* memo = band->Add("TqpxMemoView");
          memo->SetProp("Name", "Memo" + std::to_string(m));
          memo->SetProp("Left", std::to_string(m * 180) + ".5");
          memo->SetProp("Width", "170.07885");
          memo->SetProp("Height", "18.89765");
          memo->SetProp("Font.Name", "Arial");
          memo->SetProp("Text", "Customer \"" + std::to_string(p * 160 + b * 4 + m) + "\" & Co. <Ltd>");
          approx += 190;
        }
      }
    }
    qpx::MemoryStream out;
    doc.SaveToStream(out);
    return out.TakeData();
  }();
  return text;
}

void BM_QpxRead(benchmark::State& state) {
  const std::string& text = Document();
  qpx::MemoryStream in(text);
  for (auto _ : state) {
    in.SetPosition(0);
    qpx::TqpxXMLDocument doc;
    doc.LoadFromStream(in, false);
    benchmark::DoNotOptimize(doc.Root().Count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_PugiRead(benchmark::State& state) {
  const std::string& text = Document();
  for (auto _ : state) {
    pugi::xml_document doc;
    pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size());
    if (!r) state.SkipWithError(r.description());
    benchmark::DoNotOptimize(doc.first_child());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_QpxWrite(benchmark::State& state) {
  const std::string& text = Document();
  qpx::TqpxXMLDocument doc;
  qpx::MemoryStream in(text);
  doc.LoadFromStream(in, false);
  doc.AutoIndent = true;
  std::size_t size = 0;
  for (auto _ : state) {
    qpx::MemoryStream out;
    doc.SaveToStream(out);
    size = out.Data().size();
    benchmark::DoNotOptimize(size);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

void BM_PugiWrite(benchmark::State& state) {
  const std::string& text = Document();
  pugi::xml_document doc;
  doc.load_buffer(text.data(), text.size());
  std::size_t size = 0;
  for (auto _ : state) {
    StringWriter w;
    doc.save(w, "  ", pugi::format_default, pugi::encoding_utf8);
    size = w.out.size();
    benchmark::DoNotOptimize(size);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

BENCHMARK(BM_QpxRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PugiRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_QpxWrite)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PugiWrite)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
