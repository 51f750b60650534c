#pragma once
// The threads a manager's background workers run on in a test: each job gets a thread of its own,
// joined when the test asks or, at the latest, when the test ends.

#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "CalibInfoMng/CalibInfoMng.h"

namespace velmora::calibinfomng::test {

struct WorkerThreads {
  std::vector<std::thread> threads;

  WorkerThreads() = default;
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;
  ~WorkerThreads() { joinAll(); }

  CCalibInfoMng::WorkerStarter starter() {
    return [this](std::function<void()> job) {
      threads.emplace_back(std::move(job));
      return 0;
    };
  }
  void joinAll() {
    for (std::thread& t : threads)
      if (t.joinable()) t.join();
  }
};

}  // namespace velmora::calibinfomng::test
