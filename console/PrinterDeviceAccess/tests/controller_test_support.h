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
#include "waits.h"

namespace velmora::printerdeviceaccess::test {

using velmora::test::waitUntil;

class CountingPrimitives : public velmora::printerdeviceaccess::ConnectionPrimitives {
 public:
  int TimedWait(pthread_cond_t* condition, pthread_mutex_t* mutex, uint64_t deadlineMs) override {
    ++waits;
    return ConnectionPrimitives::TimedWait(condition, mutex, deadlineMs);
  }
  std::atomic<int> waits{0};
};

}  // namespace velmora::printerdeviceaccess::test
