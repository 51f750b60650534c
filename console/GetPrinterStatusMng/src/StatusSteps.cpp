/*
 * Counts how much CPU time the steps of a status refresh take and how often they run. A StepClock
 * reads its thread's CPU clock when made, if counting is on, and when destroyed adds the
 * difference to shared counters. Those are relaxed atomics, so totals read during a refresh need
 * not agree with each other.
 */
#include "GetPrinterStatusMng/StatusSteps.h"

#include <time.h>

#include <atomic>

namespace velmora::getprinterstatusmng {
namespace {

constexpr size_t kSteps = static_cast<size_t>(StatusStep::Count);

struct Counters {
  std::atomic<bool> on{false};
  std::array<std::atomic<uint64_t>, kSteps> cpuNs{};
  std::array<std::atomic<uint64_t>, kSteps> times{};
};

Counters& counters() {
  static auto* const shared = new Counters;  // late workers may still count at exit
  return *shared;
}

int64_t threadCpuNs() {
  timespec now{};
  // A failed read gives a negative value, which StepClock's destructor takes as no start.
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return -1;
  return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

void CountStatusSteps(bool on) { counters().on.store(on, std::memory_order_relaxed); }

void ResetStatusSteps() {
  for (size_t i = 0; i < kSteps; ++i) {
    counters().cpuNs[i].store(0, std::memory_order_relaxed);
    counters().times[i].store(0, std::memory_order_relaxed);
  }
}

StepTotals StatusStepTotals() {
  StepTotals totals;
  for (size_t i = 0; i < kSteps; ++i)
    totals[i] = {counters().cpuNs[i].load(std::memory_order_relaxed),
                 counters().times[i].load(std::memory_order_relaxed)};
  return totals;
}

const char* StatusStepName(StatusStep step) {
  // The order must follow StatusStep; a list shorter than kSteps would still compile and leave
  // null names at its end.
  static constexpr std::array<const char*, kSteps> names = {"worker",     "poll",        "input_bins",
                                                            "paper_size", "media_names", "location_firmware",
                                                            "mac",        "eid",         "callback"};
  const auto index = static_cast<size_t>(step);
  return index < kSteps ? names[index] : "";
}

StepClock::StepClock(StatusStep step) : step_(step) {
  if (counters().on.load(std::memory_order_relaxed)) startNs_ = threadCpuNs();
}

StepClock::~StepClock() {
  if (startNs_ < 0) return;
  const int64_t end = threadCpuNs();
  // Also drops a failed end reading, which is -1. The clock is per thread, so a StepClock must end
  // on the thread that made it.
  if (end < startNs_) return;
  const auto index = static_cast<size_t>(step_);
  counters().cpuNs[index].fetch_add(uint64_t(end - startNs_), std::memory_order_relaxed);
  counters().times[index].fetch_add(1, std::memory_order_relaxed);
}

}  // namespace velmora::getprinterstatusmng
