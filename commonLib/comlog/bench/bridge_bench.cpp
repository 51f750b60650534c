// Cost of one logging() call made from a plug-in, for a message the logger drops (a debug message
// under the default level "e"), with the logger beside the plug-in and without it.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "platform/bundle.h"
#include "test_env.h"

namespace velmora::comlog::test {

namespace {

using FixtureLog = int (*)(int level, unsigned code, const char* message);

FixtureLog fixtureIn(const std::string& folder) {
  // The code stays loaded after the release (RTLD_NODELETE).
  return velmora::platform::Bundle(folder + "/comlogFixture.plugin").bind<FixtureLog>("comlogFixtureLog");
}

void isolateOnce() {
  static const bool isolated = [] {
    velmora::test::isolateUserFolders("comlog_bridge_bench");
    std::atexit([] { velmora::test::removeIsolatedFolders(); });
    return true;
  }();
  (void)isolated;
}

void runDropped(benchmark::State& state, const std::string& folder) {
  isolateOnce();
  const FixtureLog log = fixtureIn(folder);
  if (!log) {
    state.SkipWithError("the fixture plug-in cannot be loaded");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(log('d', 0, "dropped by the level check"));
  state.SetItemsProcessed(state.iterations());
}

void BM_DroppedMessage(benchmark::State& state) { runDropped(state, VELMORA_TEST_PLUGINS_DIR); }
void BM_DroppedMessageWithoutLogger(benchmark::State& state) { runDropped(state, COMLOG_ALONE_DIR); }

BENCHMARK(BM_DroppedMessage)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_DroppedMessageWithoutLogger)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

}  // namespace velmora::comlog::test

BENCHMARK_MAIN();
