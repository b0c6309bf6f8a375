// The file transport against bare system calls: a container tree of 10,000 files written through
// GetStream / FreeStream beside a plain openat / write / close loop, and name lookups in the
// container tree beside a plain ordered map.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "delivery/IOTransportFile.h"

namespace fs = std::filesystem;
using namespace qpx;

namespace {

// Together these give 10,000 files per write run: folders d0 to d99, each holding f0.xml to
// f99.xml.
constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;

std::string FolderName(int f) { return "d" + std::to_string(f); }
std::string FileName(int i) { return "f" + std::to_string(i) + ".xml"; }
// Each file's bytes name its own folder and index, so a file written to the wrong place changes
// the digest; for folder 2 and file 5 this is <row folder="2" file="5"/> and a newline.
std::string Content(int f, int i) {
  return "<row folder=\"" + std::to_string(f) + "\" file=\"" + std::to_string(i) + "\"/>\n";
}

// FNV-1a over every file's relative name and bytes, in name order.
std::uint64_t TreeDigest(const fs::path& root) {
  // Keyed by the path relative to root, so the ordered map fixes the hashing order whatever order
  // the directory iterator yields.
  std::map<std::string, std::string> files;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::FILE* f = std::fopen(e.path().c_str(), "rb");
    std::string data;
    char buf[256];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
    std::fclose(f);
    // generic_string uses forward slashes, giving keys such as d0/f0.xml that match the ones
    // ExpectedDigest builds in memory.
    files[fs::relative(e.path(), root).generic_string()] = data;
  }
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&](const std::string& s) {
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  };
  for (auto& [name, data] : files) {
    mix(name);
    mix(data);
  }
  // ExpectedDigest ends with the same step, so equal names, bytes and file count give equal
  // digests.
  return h ^ files.size();
}

std::uint64_t ExpectedDigest() {
  // Computed once, on the first call, from the names and contents alone without touching disk,
  // then reused by every iteration of both write benchmarks.
  static std::uint64_t digest = [] {
    std::map<std::string, std::string> files;
    for (int f = 0; f < kFolders; ++f)
      for (int i = 0; i < kFilesPerFolder; ++i) files[FolderName(f) + "/" + FileName(i)] = Content(f, i);
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&](const std::string& s) {
      for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    };
    for (auto& [name, data] : files) {
      mix(name);
      mix(data);
    }
    return h ^ files.size();
  }();
  return digest;
}

void BM_TransportWrite10k(benchmark::State& state) {
  for (auto _ : state) {
    // Each iteration makes its own transport and container and frees the container after the
    // check, so runs do not share files.
    auto t = TqpxCustomIOTransport::CreateNoRegister<TqpxIOTransportFile>();
    // Write access is set before the container is created and before any GetStream call.
    t->FilterAccess = faWrite;
    t->CreateTempContainer();
    for (int f = 0; f < kFolders; ++f) {
      // The transport is given backslash-separated names. The digest check passes only if they
      // land on disk as folder and file, e.g. d0\f0.xml as d0/f0.xml.
      std::string folder = FolderName(f) + "\\";
      for (int i = 0; i < kFilesPerFolder; ++i) {
        Stream* s = t->GetStream(folder + FileName(i));
        s->Write(Content(f, i));
        t->FreeStream(s);
      }
    }
    // The digest check and the removal of the tree are left out of the measured time.
    state.PauseTiming();
    if (TreeDigest(t->BasePath) != ExpectedDigest()) state.SkipWithError("the transport wrote other bytes");
    t->FreeTempContainer();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}
BENCHMARK(BM_TransportWrite10k)->Unit(benchmark::kMillisecond);

void BM_BareOpenatWrite10k(benchmark::State& state) {
  for (auto _ : state) {
    std::string base = MakePrivateTempFolder();
    // The directory descriptors let each file be opened relative to its folder instead of by full
    // path.
    int root = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int f = 0; f < kFolders; ++f) {
      std::string folder = FolderName(f);
      ::mkdirat(root, folder.c_str(), 0700);
      int dir = ::openat(root, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      for (int i = 0; i < kFilesPerFolder; ++i) {
        // O_EXCL makes the open fail if the file already exists, so each iteration needs a new
        // temporary folder, removed afterwards.
        int fd = ::openat(dir, FileName(i).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        std::string data = Content(f, i);
        if (::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) state.SkipWithError("write");
        ::close(fd);
      }
      ::close(dir);
    }
    ::close(root);
    state.PauseTiming();
    if (TreeDigest(base) != ExpectedDigest()) state.SkipWithError("the bare loop wrote other bytes");
    RemoveTreeNoFollow(base);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}
BENCHMARK(BM_BareOpenatWrite10k)->Unit(benchmark::kMillisecond);

// Lookups of every n-th name in a tree of `n` file nodes (1,000 folders of n/1,000 files).
struct LookupTree {
  // The same names are held twice: as a two-level node tree under root and as flat folder\file
  // keys in an ordered map. probes holds 1,000 folder and file name pairs looked up in both.
  std::unique_ptr<TqpxNode> root = std::make_unique<TqpxNode>();
  std::map<std::string, int> flat;
  std::vector<std::pair<std::string, std::string>> probes;
};

// Trees are cached per size in a static map. Each size is built once, on the first call for it,
// before the timed loop of either lookup benchmark.
LookupTree& TreeOf(int n) {
  static std::map<int, LookupTree> trees;
  auto [it, fresh] = trees.try_emplace(n);
  if (fresh) {
    // For n = 100,000 this gives 100 files per folder; for n = 1,000 one file, f0.xml.
    int perFolder = n / 1000;
    for (int f = 0; f < 1000; ++f) {
      TqpxNode* folder = it->second.root->Add(FolderName(f));
      for (int i = 0; i < perFolder; ++i) {
        folder->Add(FileName(i), nullptr, false);
        it->second.flat[FolderName(f) + "\\" + FileName(i)] = 1;
      }
    }
    // Probe k picks folder (k*7919) % 1000 and file (k*104729) % perFolder. For k = 1 and n =
    // 100,000 that is d919 and f29.xml, always a name that was added.
    for (int k = 0; k < 1000; ++k)
      it->second.probes.emplace_back(FolderName((k * 7919) % 1000), FileName((k * 104729) % perFolder));
  }
  return it->second;
}

void BM_NodeLookup(benchmark::State& state) {
  LookupTree& t = TreeOf(static_cast<int>(state.range(0)));
  std::int64_t found = 0;
  for (auto _ : state) {
    for (auto& [folder, file] : t.probes) {
      // One Find per level: first the folder under root, then the file under that folder.
      TqpxNode* d = t.root->Find(folder);
      if (d && d->Find(file)) ++found;
    }
  }
  // Every probe names an existing file, so each iteration must find all 1,000.
  if (found != static_cast<std::int64_t>(state.iterations()) * 1000) state.SkipWithError("a name was not found");
  state.SetItemsProcessed(state.iterations() * 1000);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_NodeLookup)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oLogN);

void BM_MapLookup(benchmark::State& state) {
  LookupTree& t = TreeOf(static_cast<int>(state.range(0)));
  std::int64_t found = 0;
  for (auto _ : state) {
    // The key string is built inside the timed loop for every probe, so its allocation counts
    // against the map.
    for (auto& [folder, file] : t.probes) found += t.flat.count(folder + "\\" + file);
  }
  if (found != static_cast<std::int64_t>(state.iterations()) * 1000) state.SkipWithError("a name was not found");
  state.SetItemsProcessed(state.iterations() * 1000);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_MapLookup)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oLogN);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // A console reporter that also keeps each plain iteration run's adjusted real time, keyed by
  // benchmark name, for the ratios printed after all runs.
  struct Collector : benchmark::ConsoleReporter {
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
      ConsoleReporter::ReportRuns(runs);
      for (const auto& r : runs)
        if (r.run_type == Run::RT_Iteration) seconds[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
  } reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Prints only when both benchmarks ran, since a filter may drop either, and the peer's time is
  // positive. Each compared pair shares one time unit, so the quotient has no unit mix.
  auto ratio = [&](const std::string& ours, const std::string& peer) {
    if (reporter.seconds.count(ours) && reporter.seconds.count(peer) && reporter.seconds[peer] > 0)
      std::printf("ratio %s / %s = %.2f\n", ours.c_str(), peer.c_str(), reporter.seconds[ours] / reporter.seconds[peer]);
  };
  ratio("BM_TransportWrite10k", "BM_BareOpenatWrite10k");
  // The /100000 suffix names the largest size from Range(1000, 100000).
  ratio("BM_NodeLookup/100000", "BM_MapLookup/100000");
  benchmark::Shutdown();
  return 0;
}
