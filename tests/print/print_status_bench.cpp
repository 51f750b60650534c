// PPGetStatusInfo round trips against one simulated printer on loopback, from 1 and 32 threads.

#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>

#include "print_plugin.h"
#include "test_env.h"

namespace {

struct Shared {
  simulator::Fleet fleet;
  print_test::PrintPlugin plugin;
  tagPipsConfig config{};
};

Shared& shared() {
  static Shared* instance = [] {
    velmora::test::isolateUserFolders("print_status_bench");
    auto* s = new Shared;
    std::vector<simulator::PrinterProfile> profiles = print_test::sampleFleet();
    profiles.resize(1);  // sim-lab-1: the idle printer with the full profile
    simulator::SimulatorOptions options;
    options.threads = 40;
    s->fleet.start(profiles, options);
    s->plugin.load();
    s->config = print_test::configFor(s->fleet.printer("sim-lab-1"));
    return s;
  }();
  return *instance;
}

void BM_PPGetStatusInfo(benchmark::State& state) {
  Shared& s = shared();
  for (auto _ : state) {
    tagPPStatusInfo* info = nullptr;
    unsigned int flags = 0x3F;
    const unsigned result = s.plugin.getStatusInfo(&s.config, &info, &flags);
    if (result != 0) {
      state.SkipWithError("PPGetStatusInfo failed");
      break;
    }
    s.plugin.releaseStatusInfo(info);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_PPGetStatusInfo)->Threads(1)->UseRealTime();
BENCHMARK(BM_PPGetStatusInfo)->Threads(32)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
