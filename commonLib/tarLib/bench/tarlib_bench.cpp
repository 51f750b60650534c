// The tar library against GNU tar on the same 200 MB tree of mini-POP-like folders, page cache
// warm: MB/s for archiving and for expanding, and this library's rate over GNU tar's.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tarLib/tar_lib.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path g_work;
uint64_t g_treeBytes = 0;

// 1000 mini-POP folders of five files each, about 200 KB a folder.
void makeTree(const fs::path& tree) {
  const std::pair<const char*, size_t> files[] = {
      {"MIT.bin", 769}, {"HMI1.xml", 81920}, {"HMI2.xml", 61440}, {"HMI3.xml", 40960}, {"HMN.xml", 20480}};
  std::mt19937 random(42);
  std::string text;
  for (int i = 0; i < 1000; ++i) {
    char folder[32];
    std::snprintf(folder, sizeof folder, "miniPOP_%04d", i);
    fs::create_directories(tree / folder);
    for (const auto& [name, size] : files) {
      text.resize(size);
      for (char& c : text) c = static_cast<char>('A' + random() % 26);
      std::ofstream(tree / folder / name, std::ios::binary)
          .write(text.data(), static_cast<std::streamsize>(size));
      g_treeBytes += size;
    }
  }
}

bool run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string archivePath(bool ours) { return (g_work / (ours ? "ours.tar" : "gnu.tar")).string(); }

void BM_Archive(benchmark::State& state) {
  const bool ours = state.range(0) == 1;
  for (auto _ : state) {
    const bool ok =
        ours ? velmora::tarlib::archiveTarFile({(g_work / "tree").string()}, archivePath(true), "") == 0
             : run({"tar", "--format=ustar", "-cf", archivePath(false), "-C", g_work.string(), "tree"});
    if (!ok) state.SkipWithError("archiving failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_treeBytes));
  state.SetLabel(ours ? "tarLib" : "GNU tar");
}
BENCHMARK(BM_Archive)->Arg(1)->Arg(0)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Expand(benchmark::State& state) {
  const bool ours = state.range(0) == 1;
  const fs::path dest = g_work / "dest";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(dest);
    fs::create_directories(dest);
    state.ResumeTiming();
    // Both expand the same archive, written by this library.
    const bool ok = ours ? velmora::tarlib::expandTarFile(archivePath(true), dest.string(), 0, nullptr) == 0
                         : run({"tar", "--no-same-owner", "-xf", archivePath(true), "-C", dest.string()});
    if (!ok) state.SkipWithError("expanding failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_treeBytes));
  state.SetLabel(ours ? "tarLib" : "GNU tar");
}
BENCHMARK(BM_Expand)->Arg(1)->Arg(0)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// Prints as usual and keeps each run's rate, for the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      const auto rate = r.counters.find("bytes_per_second");
      if (rate != r.counters.end()) rates[r.benchmark_name()] = rate->second.value / 1e6;
    }
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  const char* base = std::getenv("TMPDIR");
  std::string folder = std::string(base && *base ? base : "/tmp") + "/tarlib-bench-XXXXXX";
  if (!mkdtemp(folder.data())) return 1;
  g_work = folder;
  makeTree(g_work / "tree");
  // One untimed pass of each warms the page cache for tree and archive.
  if (velmora::tarlib::archiveTarFile({(g_work / "tree").string()}, archivePath(true), "") != 0) return 1;
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto ratio = [&](const char* what) {
    const double ours = reporter.rates[std::string(what) + "/1/iterations:5/real_time"];
    const double gnu = reporter.rates[std::string(what) + "/0/iterations:5/real_time"];
    if (ours > 0 && gnu > 0)
      std::printf("%s: tarLib %.0f MB/s, GNU tar %.0f MB/s, ratio %.2f (target >= 0.80)\n", what, ours, gnu,
                  ours / gnu);
  };
  std::printf("tree: %.1f MB in 5000 files\n", static_cast<double>(g_treeBytes) / 1e6);
  ratio("BM_Archive");
  ratio("BM_Expand");
  fs::remove_all(g_work);
  return 0;
}
