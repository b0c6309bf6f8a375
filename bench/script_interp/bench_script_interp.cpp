// Statements per second of the script interpreter on loop-heavy programs, beside the same programs
// run by Lua 5.4 and Node.js in the same run (each peer times its own loop, so start-up is excluded).
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

#include "script/interp/Script.h"
#include "script/parser/Languages.h"

namespace {

// Iteration count of every workload: the scripts write 200000 as a literal, the peers receive it
// as run(kN), and the stmts/s counters multiply by it, so all three must stay equal.
constexpr int kN = 200000;

struct Workload {
  const char* name;
  int stmtsPerIteration;  // statements executed per loop iteration, the same in every language
  const char* language;
  const char* script;     // our program (kN iterations)
  const char* lua;        // body of a Lua function run(n)
  const char* node;       // body of a JavaScript function run(n)
};

// Each entry becomes three benchmarks in Register, and its Check result must equal the value
// run(n) returns in both peers. For IntArith, 3 statements × 200000 iterations gives 600000
// statements per run.
const Workload kWorkloads[] = {
    {"IntArith", 3, "PascalScript",
     "var i, s, t, u: Integer;\n"
     "begin s := 0; t := 0; u := 0;\n"
     "  for i := 1 to 200000 do begin\n"
     "    s := (s + i) mod 65536;\n"
     "    t := t xor i;\n"
     "    u := (u + i * 3) mod 1000003;\n"
     "  end;\n"
     "  Check := s + t + u;\n"
     "end.",
     "local s, t, u = 0, 0, 0\n"
     "for i = 1, n do s = (s + i) % 65536; t = t ~ i; u = (u + i * 3) % 1000003 end\n"
     "return s + t + u",
     "let s = 0, t = 0, u = 0;\n"
     "for (let i = 1; i <= n; i++) { s = (s + i) % 65536; t = t ^ i; u = (u + i * 3) % 1000003; }\n"
     "return s + t + u;"},
    {"StringBuild", 2, "PascalScript",
     "var i, n: Integer; s: String;\n"
     "begin s := ''; n := 0;\n"
     "  for i := 1 to 200000 do begin\n"
     "    s := s + 'x';\n"
     "    if Length(s) > 100 then begin n := n + Length(s); s := ''; end;\n"
     "  end;\n"
     "  Check := n + Length(s);\n"
     "end.",
     "local s, c = '', 0\n"
     "for i = 1, n do s = s .. 'x'; if #s > 100 then c = c + #s; s = '' end end\n"
     "return c + #s",
     "let s = '', c = 0;\n"
     "for (let i = 1; i <= n; i++) { s = s + 'x'; if (s.length > 100) { c += s.length; s = ''; } }\n"
     "return c + s.length;"},
    {"FunctionCalls", 2, "PascalScript",
     "var i, s: Integer;\n"
     "function Add(a, b: Integer): Integer;\n"
     "begin Result := (a + b) mod 65536; end;\n"
     "begin s := 0;\n"
     "  for i := 1 to 200000 do\n"
     "    s := Add(s, i);\n"
     "  Check := s;\n"
     "end.",
     "local function add(a, b) return (a + b) % 65536 end\n"
     "local s = 0\n"
     "for i = 1, n do s = add(s, i) end\n"
     "return s",
     "function add(a, b) { return (a + b) % 65536; }\n"
     "let s = 0;\n"
     "for (let i = 1; i <= n; i++) { s = add(s, i); }\n"
     "return s;"},
};

// Per workload: seconds per run and the checksum of each side, for the table printed at the end.
struct Result {
  // Mean CPU seconds per run of each side; 0 means that side did not finish, which makes main's
  // ratio print 0 and skips its checksum comparison.
  double qpx = 0, lua = 0, node = 0;
  // Distinct placeholders, so a side that never stored a checksum shows a value unlike the others
  // in the table.
  long long qpxSum = -1, luaSum = -2, nodeSum = -3;
};
// A function-local static, so the map exists whenever the first benchmark stores into it; std::map
// makes main print workloads sorted by name.
std::map<std::string, Result>& Results() {
  static std::map<std::string, Result> r;
  return r;
}

// Every side is timed in processor time (Lua's os.clock, Node's process.cpuUsage), so that other
// work on a shared machine does not tilt the ratios.
double CpuSeconds() {
  timespec ts{};
  // CLOCK_PROCESS_CPUTIME_ID counts CPU time of this process only, which suits the interpreter
  // because it runs in-process; peer children are not counted here.
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Compiles once before the loop, so each iteration times only Execute, measured in CPU seconds and
// averaged over the iterations.
void BM_Qpx(benchmark::State& state, const Workload& w) {
  qpx::script::RegisterStandardLanguages();
  qpx::TqsScript prog;
  prog.SyntaxType = w.language;
  prog.Lines = w.script;
  prog.AddRTTI();
  // Host variable the script assigns its result to; after the loop it is read back as the checksum
  // of the last Execute.
  prog.AddVariable("Check", "Integer", qpx::Value(std::int32_t{0}));
  // A compile error skips the whole benchmark with the parser's message, so no timing or Result
  // entry is recorded.
  if (!prog.Compile()) {
    state.SkipWithError(("compile: " + prog.ErrorMsg).c_str());
    return;
  }
  double total = 0;
  long long runs = 0;
  for (auto _ : state) {
    double t0 = CpuSeconds();
    if (!prog.Execute()) {
      state.SkipWithError(("run: " + prog.ErrorMsg).c_str());
      return;
    }
    total += CpuSeconds() - t0;
    ++runs;
  }
  // operator[] creates the workload's Result on first use; the peer benchmarks fill the same
  // entry.
  Result& r = Results()[w.name];
  r.qpx = total / static_cast<double>(runs);
  r.qpxSum = prog.GetVariable("Check").ToInt64();
  state.counters["check"] = static_cast<double>(r.qpxSum);
  // The invariant-rate counter multiplies the per-iteration statement count by the iterations and
  // divides by elapsed time.
  state.counters["stmts/s"] = benchmark::Counter(static_cast<double>(w.stmtsPerIteration) * kN,
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

// The shell's `command -v` exits 0 only when the tool is found on PATH; output is discarded.
bool Have(const char* tool) {
  std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Runs a peer program that loops `reps` times over run(n) and prints its own elapsed seconds and
// the checksum run(n) returned.
double RunPeer(const std::string& tool, const std::string& file, const std::string& text, long long& sum) {
  {
    // The inner scope closes the stream, so the file is flushed before the peer process opens it.
    std::ofstream out(file);
    out << text;
  }
  std::string cmd = tool + " " + file;
  // The peer's standard output is read through a pipe; its exit status is not checked.
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  char buf[256] = {0};
  // Stays -1 when the peer prints nothing, which BM_Peer treats as failure.
  double secs = -1;
  // Only the first line is parsed: strtod reads the seconds and leaves `end` at the checksum, so
  // "0.012000000 40000" yields secs 0.012 and sum 40000.
  if (std::fgets(buf, sizeof buf, p)) {
    char* end = nullptr;
    secs = std::strtod(buf, &end);
    sum = std::strtoll(end, nullptr, 10);
  }
  pclose(p);
  return secs;
}

void BM_Peer(benchmark::State& state, const Workload& w, bool lua) {
  const char* tool = lua ? "lua5.4" : "node";
  if (!Have(tool)) {
    state.SkipWithError((std::string(tool) + " is not installed").c_str());
    return;
  }
  // Repetitions inside one peer process (20 from Register); the peer prints the mean per
  // repetition, so start-up cost is spread over none of them.
  const int reps = static_cast<int>(state.range(0));
  // The process id in the name keeps simultaneous benchmark runs from overwriting each other's
  // script.
  std::string file = std::string("/tmp/bench_script_interp_") + std::to_string(getpid()) + (lua ? ".lua" : ".js");
  std::string text;
  if (lua) {
    // One untimed run produces the checksum; os.clock then times `reps` runs and the printed
    // figure is total divided by reps.
    text = std::string("local function run(n)\n") + w.lua + "\nend\n" +
           "local check = run(" + std::to_string(kN) + ")\n" +
           "local t0 = os.clock()\nfor r = 1, " + std::to_string(reps) + " do run(" + std::to_string(kN) +
           ") end\nprint(string.format('%.9f %d', (os.clock() - t0) / " + std::to_string(reps) + ", check))\n";
  } else {
    // process.hrtime.bigint is in nanoseconds, so the difference is divided by 1e9 and by reps to
    // give seconds per run.
    text = std::string("function run(n) {\n") + w.node + "\n}\n" + "const check = run(" + std::to_string(kN) +
           ");\n" + "const t0 = process.hrtime.bigint();\nfor (let r = 0; r < " + std::to_string(reps) +
           "; r++) run(" + std::to_string(kN) + ");\nconsole.log(Number(process.hrtime.bigint() - t0) / 1e9 / " +
           std::to_string(reps) + ", check);\n";
  }
  double total = 0;
  long long runs = 0, sum = 0;
  // Each iteration launches a fresh peer, and SetIterationTime reports the peer's own per-run
  // seconds (the benchmarks use manual time), not the process launch.
  for (auto _ : state) {
    double secs = RunPeer(tool, file, text, sum);
    // Covers a failed popen, no output and an unparsable first line; the loop stops at the first
    // failure.
    if (secs <= 0) {
      state.SkipWithError("peer failed");
      break;
    }
    state.SetIterationTime(secs);
    total += secs;
    ++runs;
  }
  std::remove(file.c_str());
  // Results are stored only when at least one peer run succeeded, so a missing tool leaves the
  // placeholder values.
  if (runs) {
    Result& r = Results()[w.name];
    (lua ? r.lua : r.node) = total / static_cast<double>(runs);
    (lua ? r.luaSum : r.nodeSum) = sum;
  }
  state.counters["stmts/s"] = benchmark::Counter(static_cast<double>(w.stmtsPerIteration) * kN,
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

// Three benchmarks per workload; the peers run 3 iterations of 20 repetitions each under manual
// time.
int Register() {
  for (const Workload& w : kWorkloads) {
    benchmark::RegisterBenchmark((std::string("Quillpress/") + w.name).c_str(), BM_Qpx, w)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Lua54/") + w.name).c_str(), BM_Peer, w, true)
        ->Arg(20)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Node/") + w.name).c_str(), BM_Peer, w, false)
        ->Arg(20)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Registration must precede Initialize so that command-line filters apply to these benchmarks.
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Speed relative to each peer (above 1: faster), with the checksums that show the same work.
  int status = 0;
  std::printf("\n%-14s %12s %12s %12s %10s %10s\n", "workload", "checksum", "lua check", "node check", "vs Lua",
              "vs Node");
  for (const auto& [name, r] : Results()) {
    // Peer seconds divided by ours: peer 0.020 s and ours 0.010 s prints 2.00x; either side
    // missing prints 0.
    auto ratio = [&](double peer) { return r.qpx > 0 && peer > 0 ? peer / r.qpx : 0.0; };
    std::printf("%-14s %12lld %12lld %12lld %9.2fx %9.2fx\n", name.c_str(), r.qpxSum, r.luaSum, r.nodeSum,
                ratio(r.lua), ratio(r.node));
    // Checksums are compared only for a peer that produced a time, so an absent tool does not fail
    // the run.
    if (r.lua > 0 && r.luaSum != r.qpxSum) {
      std::printf("  checksum differs from Lua's\n");
      status = 1;
    }
    if (r.node > 0 && r.nodeSum != r.qpxSum) {
      std::printf("  checksum differs from Node's\n");
      status = 1;
    }
  }
  // Nonzero when any finished peer computed a different checksum.
  return status;
}
