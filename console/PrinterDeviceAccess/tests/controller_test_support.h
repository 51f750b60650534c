#pragma once
// For the tests of the connection controller and of the device access against it: a bounded wait
// for a condition, and the default primitives counting the waits that began (a waiter has taken
// its entry by then).

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "PrinterDeviceAccess/ConnectionController.h"

namespace velmora::printerdeviceaccess::test {

// Polls until done() holds, for at most ten seconds.
inline bool eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class CountingPrimitives : public velmora::printerdeviceaccess::ConnectionPrimitives {
 public:
  int TimedWait(pthread_cond_t* condition, pthread_mutex_t* mutex, uint64_t deadlineMs) override {
    ++waits;
    return ConnectionPrimitives::TimedWait(condition, mutex, deadlineMs);
  }
  std::atomic<int> waits{0};
};

}  // namespace velmora::printerdeviceaccess::test
