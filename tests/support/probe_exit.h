#pragma once
// The end of an exit probe's main: the process ends with exit() once its workers have begun
// enough calls, as an application's main returns while its workers are still busy.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace velmora::test {

// exit(0) once `begun` reaches `count`; _exit(4) when it has not within ten seconds.
[[noreturn]] inline void exitOnceBegun(const std::atomic<long>& begun, long count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (begun.load(std::memory_order_relaxed) < count) {
    if (std::chrono::steady_clock::now() >= deadline) _exit(4);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  std::exit(0);
}

}  // namespace velmora::test
