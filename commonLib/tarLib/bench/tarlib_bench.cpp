// The tar library against GNU tar on the same trees, page cache warm: a 200 MB tree of
// mini-POP-like folders and a tree of 20,000 small files, where the cost per file decides. MB/s
// for archiving and for expanding, and this library's rate over GNU tar's.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
uint64_t g_treeBytes[2] = {};
const char* const kTrees[2] = {"tree", "small"};

// 1000 folders of twenty files of 256 to 4096 bytes.
void makeSmallTree(const fs::path& tree) {
  std::mt19937 random(7);
  std::string text;
  for (int i = 0; i < 1000; ++i) {
    char folder[32];
    std::snprintf(folder, sizeof folder, "set_%04d", i);
    fs::create_directories(tree / folder);
    for (int f = 0; f < 20; ++f) {
      text.resize(256 + random() % 3841);
      for (char& c : text) c = static_cast<char>('a' + random() % 26);
      char name[32];
      std::snprintf(name, sizeof name, "item_%02d.xml", f);
      std::ofstream(tree / folder / name, std::ios::binary)
          .write(text.data(), static_cast<std::streamsize>(text.size()));
      g_treeBytes[1] += text.size();
    }
  }
}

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
      g_treeBytes[0] += size;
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

std::string archivePath(bool ours, int tree) {
  return (g_work / (std::string(kTrees[tree]) + (ours ? "-ours.tar" : "-gnu.tar"))).string();
}

// Arguments: 1 this library, 0 GNU tar; the tree.
void BM_Archive(benchmark::State& state) {
  const bool ours = state.range(0) == 1;
  const int tree = static_cast<int>(state.range(1));
  for (auto _ : state) {
    const bool ok = ours ? velmora::tarlib::archiveTarFile({(g_work / kTrees[tree]).string()},
                                                           archivePath(true, tree), "") == 0
                         : run({"tar", "--format=ustar", "-cf", archivePath(false, tree), "-C",
                                g_work.string(), kTrees[tree]});
    if (!ok) state.SkipWithError("archiving failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_treeBytes[tree]));
  state.SetLabel(std::string(ours ? "tarLib " : "GNU tar ") + kTrees[tree]);
}
BENCHMARK(BM_Archive)
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_Expand(benchmark::State& state) {
  const bool ours = state.range(0) == 1;
  const int tree = static_cast<int>(state.range(1));
  const fs::path dest = g_work / "dest";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(dest);
    fs::create_directories(dest);
    state.ResumeTiming();
    // Both expand the same archive, written by this library.
    const bool ok =
        ours ? velmora::tarlib::expandTarFile(archivePath(true, tree), dest.string(), 0, nullptr) == 0
             : run({"tar", "--no-same-owner", "-xf", archivePath(true, tree), "-C", dest.string()});
    if (!ok) state.SkipWithError("expanding failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_treeBytes[tree]));
  state.SetLabel(std::string(ours ? "tarLib " : "GNU tar ") + kTrees[tree]);
}
BENCHMARK(BM_Expand)
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Prints as usual and keeps each run's rate, for the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration) continue;
      const auto rate = r.counters.find("bytes_per_second");
      if (rate != r.counters.end()) rates[r.run_name.str()].push_back(rate->second.value / 1e6);
    }
  }
  double median(const std::string& name) const {
    const auto found = rates.find(name);
    if (found == rates.end() || found->second.empty()) return 0;
    std::vector<double> sorted = found->second;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  }
  std::map<std::string, std::vector<double>> rates;
};

}  // namespace

int main(int argc, char** argv) {
  const char* base = std::getenv("TMPDIR");
  std::string folder = std::string(base && *base ? base : "/tmp") + "/tarlib-bench-XXXXXX";
  if (!mkdtemp(folder.data())) return 1;
  g_work = folder;
  makeTree(g_work / kTrees[0]);
  makeSmallTree(g_work / kTrees[1]);
  // One untimed pass of each warms the page cache for tree and archive.
  for (int tree = 0; tree < 2; ++tree)
    if (velmora::tarlib::archiveTarFile({(g_work / kTrees[tree]).string()}, archivePath(true, tree), "") != 0)
      return 1;
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // Each repetition's rate, so that the ratio is taken from the median of each side.
  auto ratio = [&](const char* what, int tree) {
    const std::string args = "/" + std::to_string(tree) + "/iterations:5/real_time";
    const double ours = reporter.median(std::string(what) + "/1" + args);
    const double gnu = reporter.median(std::string(what) + "/0" + args);
    if (ours > 0 && gnu > 0)
      std::printf("%s %s: tarLib %.0f MB/s, GNU tar %.0f MB/s (medians), ratio %.2f (target >= 1.00)\n", what,
                  kTrees[tree], ours, gnu, ours / gnu);
  };
  std::printf("tree: %.1f MB in 5000 files; small: %.1f MB in 20000 files\n",
              static_cast<double>(g_treeBytes[0]) / 1e6, static_cast<double>(g_treeBytes[1]) / 1e6);
  for (int tree = 0; tree < 2; ++tree) {
    ratio("BM_Archive", tree);
    ratio("BM_Expand", tree);
  }
  fs::remove_all(g_work);
  return 0;
}
