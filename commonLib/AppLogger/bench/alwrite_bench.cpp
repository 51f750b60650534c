// Records per second through the logger plug-in's alWrite into one log file; records dropped
// because the file's lock stayed busy (result 4) are counted apart.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/bundle.h"
#include "velmora/applogger.h"

namespace velmora::applogger::test {

namespace {

PFN_alWrite g_write = nullptr;
std::string g_folder;
std::atomic<long> g_dropped{0};

tagAPPLOGGER_INFO_t benchInfo(const std::string& name) {
  tagAPPLOGGER_INFO_t info{};
  std::snprintf(info.logPath, sizeof info.logPath, "%s/%s", g_folder.c_str(), name.c_str());
  std::strcpy(info.defaultLevels, "*");
  info.maxSize = 1ull << 40;  // no rotation while measuring
  info.rotationMode = 2;
  return info;
}

void BM_alWrite(benchmark::State& state) {
  auto info = benchInfo("bench.log");
  const std::string message = "device answered NG for request " + std::string(60, 'x');
  long written = 0, dropped = 0;
  for (auto _ : state) {
    const int rc = g_write(__FILE__, __LINE__, &info, "comlib", "", 42, 'e', message.c_str());
    if (rc == 0)
      ++written;
    else if (rc == 4)
      ++dropped;
    else
      state.SkipWithError("alWrite failed");
  }
  state.SetItemsProcessed(written);
  state.counters["dropped"] =
      benchmark::Counter(static_cast<double>(dropped), benchmark::Counter::kAvgThreads);
  if (state.thread_index() == 0) std::filesystem::remove(info.logPath);
}
BENCHMARK(BM_alWrite)->Threads(1)->Threads(8)->UseRealTime();

void BM_alWriteFiltered(benchmark::State& state) {
  auto info = benchInfo("filtered.log");
  std::strcpy(info.defaultLevels, "e");
  for (auto _ : state) benchmark::DoNotOptimize(g_write(__FILE__, __LINE__, &info, "c", "", 0, 'd', "m"));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_alWriteFiltered);

}  // namespace

}  // namespace velmora::applogger::test

int main(int argc, char** argv) {
  using namespace velmora::applogger::test;
  const char* base = std::getenv("TMPDIR");
  std::string writable = std::string(base && *base ? base : "/tmp") + "/applogger-bench-XXXXXX";
  if (!mkdtemp(writable.data())) return 1;
  g_folder = writable;
  g_write = velmora::platform::Bundle(VELMORA_TEST_PLUGINS_DIR "/" APPLOGGER_BUNDLE_NAME)
                .bind<PFN_alWrite>("alWrite");
  if (!g_write) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(g_folder);
  return 0;
}
