// Parse speed in lines per second on a generated 100,000-line PascalScript program, beside the
// Free Pascal compiler checking the same program with `fpc -s` (no assembling or linking).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/resource.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "script/parser/ILParser.h"
#include "script/parser/Languages.h"

namespace {

constexpr int kLines = 100000;

// A program both our parser and Free Pascal accept: declarations, then procedures made of blocks
// of loops, conditions, calls and expressions (Free Pascal refuses one huge main block).
const std::string& Program() {
  static const std::string text = [] {
    std::string s =
        "program Bench;\n"
        "var\n"
        "  i, j, k: Integer;\n"
        "  s: String;\n"
        "procedure P(a: Integer; var b: Integer);\n"
        "begin\n"
        "  b := a * 2 + 1;\n"
        "end;\n";
    const char* block =
        "  for i := 1 to 10 do\n"
        "  begin\n"
        "    j := j + i * 2 - (k div 3);\n"
        "    if (j > 100) and (k < 5) then\n"
        "      k := k + 1\n"
        "    else\n"
        "      s := 'abc' + 'def';\n"
        "    P(i, k);\n"
        "    while k > 1000 do k := k - 7;\n"
        "  end;\n";
    int lines = 8;
    for (int n = 0; lines + 103 + 3 <= kLines; ++n) {
      s += "procedure Q" + std::to_string(n) + ";\nbegin\n";
      for (int b = 0; b < 10; ++b) s += block;
      s += "end;\n";
      lines += 103;
    }
    s += "begin\n";
    ++lines;
    while (lines + 1 < kLines) {
      s += "  Q0;\n";
      ++lines;
    }
    s += "end.\n";
    return s;
  }();
  return text;
}

int LineCount() {
  int n = 0;
  for (char c : Program()) n += c == '\n';
  return n;
}

double Seconds(const timespec& t) { return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9; }
double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; }

// Lines per second of wall time and of CPU time, computed here so that both programs are judged
// the same way (the machine may be busy; CPU time is the steadier figure).
void Report(benchmark::State& state, double wall, double cpu) {
  const double lines = static_cast<double>(LineCount()) * static_cast<double>(state.iterations());
  state.counters["lines_per_wall_s"] = wall > 0 ? lines / wall : 0;
  state.counters["lines_per_cpu_s"] = cpu > 0 ? lines / cpu : 0;
}

void BM_ParsePascal(benchmark::State& state) {
  qpx::script::RegisterStandardLanguages();
  const std::string& text = Program();
  double wall = 0, cpu = 0;
  for (auto _ : state) {
    timespec c0, c1;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c0);
    auto start = std::chrono::steady_clock::now();
    qpx::script::ParseResult r = qpx::script::ParseScript(text, "PascalScript");
    auto end = std::chrono::steady_clock::now();
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c1);
    if (!r.Ok()) {
      state.SkipWithError(("parse failed: " + r.errorPos.ToString() + ": " + r.errorMsg).c_str());
      return;
    }
    benchmark::DoNotOptimize(r.tree.get());
    state.PauseTiming();
    r.tree.reset();  // freeing the tree is not parsing
    state.ResumeTiming();
    wall += std::chrono::duration<double>(end - start).count();
    cpu += Seconds(c1) - Seconds(c0);
  }
  Report(state, wall, cpu);
}
BENCHMARK(BM_ParsePascal)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FpcSyntaxOnly(benchmark::State& state) {
  if (std::system("command -v fpc >/dev/null 2>&1") != 0) {
    state.SkipWithError("fpc not installed (Debian package fp-compiler)");
    return;
  }
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("qpx_bench_fpc_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path src = dir / "bench.pas";
  std::ofstream(src, std::ios::binary) << Program();
  const std::string cmd = "fpc -s -FE" + dir.string() + " " + src.string() + " >/dev/null 2>&1";
  double wall = 0, cpu = 0;
  for (auto _ : state) {
    rusage u0, u1;
    getrusage(RUSAGE_CHILDREN, &u0);
    auto start = std::chrono::steady_clock::now();
    int rc = std::system(cmd.c_str());
    auto end = std::chrono::steady_clock::now();
    getrusage(RUSAGE_CHILDREN, &u1);
    if (rc != 0) {
      state.SkipWithError("fpc -s failed on the generated program");
      break;
    }
    const double w = std::chrono::duration<double>(end - start).count();
    state.SetIterationTime(w);
    wall += w;
    cpu += Seconds(u1.ru_utime) + Seconds(u1.ru_stime) - Seconds(u0.ru_utime) - Seconds(u0.ru_stime);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  Report(state, wall, cpu);
}
BENCHMARK(BM_FpcSyntaxOnly)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
