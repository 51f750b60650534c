// The tar library against GNU tar on the same trees: a 200 MB tree of mini-POP-like folders and a
// tree of 20,000 small files, where the cost per file decides. MB/s for archiving and for
// expanding, and this library's time over GNU tar's.
//
// Both sides start every timed pass alike: page cache warm for the tree and the archive, no
// output left from the pass before (the archive or the destination is removed) and no dirty data
// of it (the file system is synced), all untimed. GNU tar is told not to restore owners and
// permissions, which this library does not do unless asked (run as root, GNU tar would by
// default). Neither side syncs what it writes. Repetitions of the two sides are interleaved. GNU
// tar's processor time is its child process's, counted into its side's CPU time.
//
//   tarlib_bench   (defaults to --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_baseline.h"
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

// The dirty pages of the last pass written out, so that the next pass of either side does not
// pay for them.
void syncWork() {
  const int fd = open(g_work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    syncfs(fd);
    close(fd);
  }
}

std::string archivePath(bool ours, int tree) {
  return (g_work / (std::string(kTrees[tree]) + (ours ? "-ours.tar" : "-gnu.tar"))).string();
}

// The archive written by this library: what both sides expand.
std::string expandedArchive(int tree) { return (g_work / (std::string(kTrees[tree]) + ".tar")).string(); }

void archive(benchmark::State& state, bool ours) {
  const int tree = static_cast<int>(state.range(0));
  const std::string out = archivePath(ours, tree);
  const double childCpu = velmora::test::waitedChildrenCpuSeconds();  // GNU tar's own time
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(out);  // a new archive each pass, not one replacing the last
    syncWork();
    state.ResumeTiming();
    const bool ok = ours ? velmora::tarlib::archiveTarFile({(g_work / kTrees[tree]).string()}, out, "") == 0
                         : run({"tar", "--format=ustar", "-cf", out, "-C", g_work.string(), kTrees[tree]});
    if (!ok) state.SkipWithError("archiving failed");
  }
  state.counters["child_cpu_s"] =
      velmora::test::childCpuCounter(velmora::test::waitedChildrenCpuSeconds() - childCpu);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_treeBytes[tree]));
  state.SetLabel(std::string(ours ? "tarLib " : "GNU tar ") + kTrees[tree]);
}

void expand(benchmark::State& state, bool ours) {
  const int tree = static_cast<int>(state.range(0));
  // One folder for both sides: where the file system places a new folder's items, and how many
  // items it deleted there just before, weigh on every file made.
  const fs::path dest = g_work / "dest";
  const double childCpu = velmora::test::waitedChildrenCpuSeconds();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(dest);
    fs::create_directories(dest);
    syncWork();
    state.ResumeTiming();
    const bool ok =
        ours ? velmora::tarlib::expandTarFile(expandedArchive(tree), dest.string(), 0, nullptr) == 0
             : run({"tar", "--no-same-owner", "--no-same-permissions", "-xf", expandedArchive(tree), "-C",
                    dest.string()});
    if (!ok) state.SkipWithError("expanding failed");
  }
  state.counters["child_cpu_s"] =
      velmora::test::childCpuCounter(velmora::test::waitedChildrenCpuSeconds() - childCpu);
  fs::remove_all(dest);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_treeBytes[tree]));
  state.SetLabel(std::string(ours ? "tarLib " : "GNU tar ") + kTrees[tree]);
}

void BM_TarLibArchive(benchmark::State& state) { archive(state, true); }
void BM_GnuTarArchive(benchmark::State& state) { archive(state, false); }
void BM_TarLibExpand(benchmark::State& state) { expand(state, true); }
void BM_GnuTarExpand(benchmark::State& state) { expand(state, false); }

// Argument: the tree (0 the 200 MB tree, 1 the 20,000 small files).
#define TAR_BENCHMARK(name) \
  BENCHMARK(name)->Arg(0)->Arg(1)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond)
TAR_BENCHMARK(BM_TarLibArchive);
TAR_BENCHMARK(BM_GnuTarArchive);
TAR_BENCHMARK(BM_TarLibExpand);
TAR_BENCHMARK(BM_GnuTarExpand);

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
    if (velmora::tarlib::archiveTarFile({(g_work / kTrees[tree]).string()}, expandedArchive(tree), "") != 0)
      return 1;
  std::printf("tree: %.1f MB in 5000 files; small: %.1f MB in 20000 files\n",
              static_cast<double>(g_treeBytes[0]) / 1e6, static_cast<double>(g_treeBytes[1]) / 1e6);
  // Interleaved repetitions unless the command line says otherwise: one pass of a side alone
  // measures the machine's mood as much as the side.
  std::vector<std::string> defaults = {"--benchmark_repetitions=5",
                                       "--benchmark_enable_random_interleaving=true"};
  std::vector<char*> args = velmora::test::withDefaultFlags(argc, argv, defaults);
  const int result = velmora::test::runAgainstBaselines(
      static_cast<int>(args.size()) - 1, args.data(),
      {{"BM_TarLibArchive", "BM_GnuTarArchive"}, {"BM_TarLibExpand", "BM_GnuTarExpand"}});
  fs::remove_all(g_work);
  return result;
}
