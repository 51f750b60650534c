#pragma once
// One fetch pass of the calibration tab: a joinable worker per printer, waited for in start order
// under one overall deadline on the monotonic clock (the budget of each wait is what is left of
// the deadline, never below 0). Workers not joined in time are detached and end on their own:
// what they touch they own. Shaped like the console's shared worker-pass helper so that the tab
// can move onto it at one place.

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class CalibWorkerPass {
 public:
  using Job = std::function<void()>;
  struct Outcome {
    bool allEnded = true;
    int waitResult = 0;
  };

  CalibWorkerPass() = default;
  ~CalibWorkerPass();  // detaches what was never waited for
  CalibWorkerPass(const CalibWorkerPass&) = delete;
  CalibWorkerPass& operator=(const CalibWorkerPass&) = delete;

  // 0, or the thread start's error (the job dropped without running).
  int Start(Job job);
  size_t Started() const { return threads_.size(); }
  Outcome Wait(uint32_t timeoutSeconds);

 private:
  std::vector<pthread_t> threads_;
  size_t waited_ = 0;
};
