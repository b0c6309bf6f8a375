// XML read and write throughput on a generated prepared-report-like document, beside pugixml on the
// same bytes doing the same work:
//   structure: our reader (elements, raw attribute text) plus splitting every attribute into name
//              and value, against pugixml with parse_minimal (split, nothing decoded);
//   decoded:   the same with every attribute value unescaped, against pugixml's default parse
//              (entities decoded) walking every attribute;
//   write:     the indented layout against pugixml's indented save.
// Before timing, both sides' element and attribute counts (and decoded value bytes) are compared;
// a mismatch fails the run. The end prints pugixml's CPU time over ours for each pair.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <pugixml.hpp>
#include <string>
#include <vector>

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
    for (int p = 0; approx < 20u * 1024 * 1024; ++p) {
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

struct Counts {
  std::size_t elements = 0, attributes = 0, valueBytes = 0;
  bool operator==(const Counts&) const = default;
};

// Splits every attribute of the tree; with `decode`, unescapes every value too.
Counts WalkQpx(qpx::TqpxXMLItem& root, bool decode) {
  Counts c;
  std::vector<qpx::TqpxXMLItem*> work{&root};
  while (!work.empty()) {
    qpx::TqpxXMLItem* item = work.back();
    work.pop_back();
    ++c.elements;
    std::string_view t = item->Text;
    for (std::size_t pos = 0;;) {
      std::size_t eq = t.find("=\"", pos);
      if (eq == std::string_view::npos) break;
      std::size_t end = t.find('"', eq + 2);
      if (end == std::string_view::npos) break;
      std::string_view value = t.substr(eq + 2, end - eq - 2);
      ++c.attributes;
      if (decode) c.valueBytes += qpx::UnescapeXMLValue(value).size();
      pos = end + 1;
    }
    for (std::size_t i = item->Count(); i-- > 0;) work.push_back(item->Items(i));
  }
  return c;
}

Counts WalkPugi(const pugi::xml_document& doc, bool decoded) {
  Counts c;
  std::vector<pugi::xml_node> work;
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) work.push_back(n);
  while (!work.empty()) {
    pugi::xml_node n = work.back();
    work.pop_back();
    if (n.type() != pugi::node_element) continue;
    ++c.elements;
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
      ++c.attributes;
      if (decoded) c.valueBytes += std::strlen(a.value());
    }
    for (pugi::xml_node ch = n.first_child(); ch; ch = ch.next_sibling()) work.push_back(ch);
  }
  return c;
}

Counts ReadQpx(const std::string& text, bool decode) {
  qpx::MemoryStream in(text);
  qpx::TqpxXMLDocument doc;
  doc.LoadFromStream(in, false);
  return WalkQpx(doc.Root(), decode);
}

Counts ReadPugi(const std::string& text, bool decode, benchmark::State* state = nullptr) {
  pugi::xml_document doc;
  // The header is a declaration node in pugixml and not an element: counts stay comparable.
  pugi::xml_parse_result r =
      doc.load_buffer(text.data(), text.size(), decode ? pugi::parse_default : pugi::parse_minimal);
  if (!r && state) state->SkipWithError(r.description());
  return WalkPugi(doc, decode);
}

// Both sides must have seen the same before their times mean anything.
bool SameWork(bool decode, benchmark::State& state) {
  static std::map<bool, bool> checked;
  auto it = checked.find(decode);
  if (it == checked.end()) {
    Counts a = ReadQpx(Document(), decode), b = ReadPugi(Document(), decode);
    if (!(a == b))
      std::fprintf(stderr, "different work: qpx %zu elements %zu attributes %zu bytes, pugixml %zu %zu %zu\n",
                   a.elements, a.attributes, a.valueBytes, b.elements, b.attributes, b.valueBytes);
    it = checked.emplace(decode, a == b).first;
  }
  if (!it->second) state.SkipWithError("the two sides did not read the same elements and attributes");
  return it->second;
}

void BM_QpxRead(benchmark::State& state) {
  const bool decode = state.range(0) != 0;
  if (!SameWork(decode, state)) return;
  const std::string& text = Document();
  for (auto _ : state) benchmark::DoNotOptimize(ReadQpx(text, decode));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_PugiRead(benchmark::State& state) {
  const bool decode = state.range(0) != 0;
  if (!SameWork(decode, state)) return;
  const std::string& text = Document();
  for (auto _ : state) benchmark::DoNotOptimize(ReadPugi(text, decode, &state));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Both writers fill one output buffer that keeps its capacity between rounds: growing a fresh
// 20 MB buffer each round costs page faults that depend on the allocator's history (whichever side
// ran first paid them), not on the writer.
void BM_QpxWrite(benchmark::State& state) {
  const std::string& text = Document();
  qpx::TqpxXMLDocument doc;
  qpx::MemoryStream in(text);
  doc.LoadFromStream(in, false);
  doc.AutoIndent = true;
  qpx::MemoryStream out;
  doc.SaveToStream(out);
  std::size_t size = 0;
  for (auto _ : state) {
    out.SetSize(0);
    out.SetPosition(0);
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
  StringWriter w;
  doc.save(w, "  ", pugi::format_default, pugi::encoding_utf8);
  std::size_t size = 0;
  for (auto _ : state) {
    w.out.clear();
    doc.save(w, "  ", pugi::format_default, pugi::encoding_utf8);
    size = w.out.size();
    benchmark::DoNotOptimize(size);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

BENCHMARK(BM_QpxRead)->ArgName("decode")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PugiRead)->ArgName("decode")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_QpxWrite)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PugiWrite)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Keeps each run's time per iteration for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (!r.error_occurred && r.run_type == Run::RT_Iteration) {
        std::string name = r.benchmark_name();
        name = name.substr(0, name.find("/min_time:"));
        // CPU time: on a shared machine the wall clock mostly measures the other processes.
        times[name] = r.GetAdjustedCPUTime();
      }
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const Counts seen = ReadQpx(Document(), true);
  std::printf("\n%zu bytes, %zu elements, %zu attributes (the same on both sides)\n", Document().size(),
              seen.elements, seen.attributes);
  std::printf("%-34s %12s %12s %8s\n", "XML, same work (CPU time)", "qpx ms", "pugixml ms", "ratio");
  // Above 1: we are faster than pugixml.
  const struct {
    const char* label;
    const char* ours;
    const char* peer;
  } pairs[] = {
      {"read, attributes split (minimal)", "BM_QpxRead/decode:0", "BM_PugiRead/decode:0"},
      {"read, every attribute decoded", "BM_QpxRead/decode:1", "BM_PugiRead/decode:1"},
      {"write, indented", "BM_QpxWrite", "BM_PugiWrite"},
  };
  for (const auto& p : pairs) {
    auto a = reporter.times.find(p.ours), b = reporter.times.find(p.peer);
    if (a == reporter.times.end() || b == reporter.times.end()) continue;
    std::printf("%-34s %12.1f %12.1f %7.2fx\n", p.label, a->second, b->second, b->second / a->second);
  }
  benchmark::Shutdown();
  return 0;
}
