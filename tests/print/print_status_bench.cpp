// PPGetStatusInfo round trips against one simulated printer on loopback, from 1 and 32 threads.

#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>
#include <string>

#include "print_plugin.h"
#include "test_env.h"

namespace velmora::print::test {

namespace {

struct Shared {
  velmora::simulator::Fleet fleet;
  velmora::print::test::PrintPlugin plugin;
  tagPipsConfig config{};
};

Shared& shared() {
  static Shared* instance = [] {
    velmora::test::isolateUserFolders("print_status_bench");
    auto* s = new Shared;
    std::vector<velmora::simulator::PrinterProfile> profiles = velmora::simulator::sampleFleet();
    profiles.resize(1);  // sim-lab-1: the idle printer with the full profile
    velmora::simulator::SimulatorOptions options;
    options.threads = 40;
    s->fleet.start(profiles, options);
    s->plugin.load();
    s->config = velmora::print::test::configFor(s->fleet.printer("sim-lab-1"));
    return s;
  }();
  return *instance;
}

// Failed calls are counted, not hidden: under contention the command layer's transport-loading
// lock can time out (result 1).
void BM_PPGetStatusInfo(benchmark::State& state) {
  Shared& s = shared();
  int64_t failed = 0;
  unsigned lastFailure = 0;
  for (auto _ : state) {
    tagPPStatusInfo* info = nullptr;
    unsigned int flags = 0x3F;
    const unsigned result = s.plugin.PPGetStatusInfo(&s.config, &info, &flags);
    if (result != 0) {
      ++failed;
      lastFailure = result;
      continue;
    }
    s.plugin.PPReleaseStatusInfo(info);
  }
  state.SetItemsProcessed(state.iterations() - failed);
  state.counters["failed"] =
      benchmark::Counter(static_cast<double>(failed), benchmark::Counter::kAvgThreadsRate);
  state.counters["failed_total"] = static_cast<double>(failed);
  state.counters["last_failure"] = lastFailure;
}

BENCHMARK(BM_PPGetStatusInfo)->Threads(1)->UseRealTime();
BENCHMARK(BM_PPGetStatusInfo)->Threads(32)->UseRealTime();

}  // namespace

}  // namespace velmora::print::test

BENCHMARK_MAIN();
