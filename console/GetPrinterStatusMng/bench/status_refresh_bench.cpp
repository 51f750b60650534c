// Wall time of one status refresh of 100 simulated printers that each answer their status poll
// after 200 ms, against the refresh of one such printer in the same run (run by hand:
// build/obj/bench/getprinterstatusmng_refresh_bench/getprinterstatusmng_refresh_bench). The
// refresh runs every printer's worker in parallel, so the ratio should stay near 1.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "GetPrinterStatusMng/GetPrinterStatusMng.h"
#include "Logger/test_logger.h"
#include "PrinterDeviceAccess/ConnectionController.h"
#include "simulator/printer.h"
#include "simulator/sample_fleet.h"
#include "test_env.h"

namespace velmora::getprinterstatusmng::bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr unsigned kAnswerDelayMs = 200;
constexpr size_t kFleetSize = 100;

struct Completion {
  std::mutex mutex;
  std::condition_variable done;
  bool ended = false;
  uint32_t code = 0;
  static void OnComplete(void* user, uint32_t code) {
    auto* self = static_cast<Completion*>(user);
    std::lock_guard<std::mutex> lock(self->mutex);
    self->ended = true;
    self->code = code;
    self->done.notify_all();
  }
};

struct Shared {
  velmora::simulator::Fleet fleet;
  CConnectionController controller{nullptr};
};

Shared& shared() {
  static Shared* instance = [] {
    velmora::test::isolateUserFolders("getprinterstatusmng_refresh_bench");
    auto* s = new Shared;
    const velmora::simulator::PrinterProfile model = velmora::simulator::sampleFleet().front();
    std::vector<velmora::simulator::PrinterProfile> profiles;
    for (size_t i = 0; i < kFleetSize; ++i) {
      velmora::simulator::PrinterProfile profile = model;
      profile.name = "bench-" + std::to_string(i);
      profile.address = "127.0.1." + std::to_string(i + 1);
      profile.port = 0;
      profile.faults = {{velmora::simulator::FaultKind::Delay, "print", "GetStatus", kAnswerDelayMs}};
      profiles.push_back(profile);
    }
    s->fleet.start(profiles);
    return s;
  }();
  return *instance;
}

// Seconds of one refresh of the first n printers.
double refreshSeconds(size_t n, uint32_t flags) {
  Shared& s = shared();
  CGetPrinterStatusMng manager(&s.controller);
  manager.SetThreadTimeout(60);
  std::vector<velmora::simulator::SimulatedPrinter*> printers = s.fleet.printers();
  for (size_t i = 0; i < n; ++i) {
    const std::string port = printers[i]->endpoint();
    manager.AddTargetPrinter(port.c_str(), "ipv4", "", static_cast<uint32_t>(i + 1), 0, 0, "");
  }
  Completion completion;
  const auto start = Clock::now();
  manager.UpdatePrinterStatus(flags, nullptr, nullptr, Completion::OnComplete, &completion, nullptr, nullptr);
  std::unique_lock<std::mutex> lock(completion.mutex);
  completion.done.wait_for(lock, std::chrono::seconds(120), [&] { return completion.ended; });
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Argument: the refresh flags; 2 (location and firmware too) is what the status tab asks.
void BM_RefreshOfOneHundredAgainstOne(benchmark::State& state) {
  shared();  // isolates the user folders first, so that the log goes into them
  velmora::logger::test::ScopedTestLogger log;
  const auto flags = static_cast<uint32_t>(state.range(0));
  std::vector<double> baseline;
  for (int i = 0; i < 5; ++i) baseline.push_back(refreshSeconds(1, flags));
  std::sort(baseline.begin(), baseline.end());
  const double one = baseline[baseline.size() / 2];
  double total = 0;
  for (auto _ : state) {
    const double seconds = refreshSeconds(kFleetSize, flags);
    state.SetIterationTime(seconds);
    total += seconds;
  }
  const double hundred = total / static_cast<double>(state.iterations());
  state.counters["one_printer_s"] = one;
  state.counters["hundred_printers_s"] = hundred;
  state.counters["ratio"] = hundred / one;
}

BENCHMARK(BM_RefreshOfOneHundredAgainstOne)
    ->Arg(GET_STATUS_ADDITIONAL_INFO)
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora::getprinterstatusmng::bench

BENCHMARK_MAIN();
