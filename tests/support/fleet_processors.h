#pragma once
// Real printers do not share the console's processors. A fleet benchmark started with
// VELMORA_BENCH_FLEET_CPUS (a processor list as taskset takes it, such as "8-14") runs its
// simulated fleet on those processors and the console on the ones it was started with:
//   VELMORA_BENCH_FLEET_CPUS=8-14 taskset -c 0-7 build/obj/bench/...

#include <sched.h>

#include <cstdio>
#include <cstdlib>

namespace velmora::test {

// A processor list as taskset takes it ("0-3,8"); false when malformed or empty.
inline bool parseProcessorList(const char* text, cpu_set_t& set) {
  CPU_ZERO(&set);
  for (const char* at = text; *at;) {
    char* end = nullptr;
    const long first = std::strtol(at, &end, 10);
    long last = first;
    if (end == at || first < 0) return false;
    if (*end == '-') {
      at = end + 1;
      last = std::strtol(at, &end, 10);
      if (end == at || last < first) return false;
    }
    if (last >= CPU_SETSIZE) return false;
    for (long cpu = first; cpu <= last; ++cpu) CPU_SET(static_cast<int>(cpu), &set);
    if (*end && *end != ',') return false;
    at = *end ? end + 1 : end;
  }
  return CPU_COUNT(&set) > 0;
}

// Runs `start` on the fleet's processors: the threads and processes it starts inherit them, and this
// thread goes back to its own afterwards. Returns how many processors the fleet has, 0 when
// VELMORA_BENCH_FLEET_CPUS is unset (`start` then runs where this thread does), or -1 when the list
// is unusable (`start` is not run).
template <class Start>
int startOnFleetProcessors(Start&& start) {
  const char* listed = std::getenv("VELMORA_BENCH_FLEET_CPUS");
  cpu_set_t own, forFleet;
  if (!listed || !*listed) {
    start();
    return 0;
  }
  if (sched_getaffinity(0, sizeof own, &own) != 0 || !parseProcessorList(listed, forFleet) ||
      sched_setaffinity(0, sizeof forFleet, &forFleet) != 0) {
    std::fprintf(stderr, "VELMORA_BENCH_FLEET_CPUS=%s: not a usable processor list\n", listed);
    return -1;
  }
  start();
  sched_setaffinity(0, sizeof own, &own);
  return CPU_COUNT(&forFleet);
}

}  // namespace velmora::test
