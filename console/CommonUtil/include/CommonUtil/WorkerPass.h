#pragma once
// One pass of workers, one thread per printer, waited for under one overall deadline: the status
// refresh, the added-printer checks, the same-printer validation and the calibration passes.
//
// A worker may still run when its pass is over (the deadline passed): its job must own, through
// shared ownership, every record and parameter it touches, and never reach into state that the
// caller clears or rebuilds afterwards. Threads that were not joined in time are detached, so
// that they are reaped when they end.
//
//   velmora::commonutil::WorkerPass pass;
//   for (auto& slot : slots)
//     if (int error = pass.Start([slot] { check(*slot); })) log(error);  // shared_ptr captured
//   if (!pass.Wait(timeoutSeconds).allEnded) ...                      // late workers go on alone

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace velmora::commonutil {

class WorkerPass {
 public:
  using Job = std::function<void()>;

  struct Outcome {
    bool allEnded = true;  // every started worker was joined within the deadline
    int waitResult = 0;    // CommonUtil::pthread_wait's answer for the first wait that failed
  };

  WorkerPass() = default;
  // Detaches every thread that was never waited for.
  ~WorkerPass();
  WorkerPass(const WorkerPass&) = delete;
  WorkerPass& operator=(const WorkerPass&) = delete;

  // Starts the job on a joinable thread of its own: 0, or the thread start's error number (the
  // job is then dropped without running).
  int Start(Job job);
  size_t Started() const { return threads_.size(); }

  // Worker threads of every pass (and StartDetachedThread) in the process that have not ended
  // yet; waiting for none (at most timeoutMs) sees everything those threads did, e.g. before the
  // objects they log through are torn down. True when none is left.
  static size_t RunningThreads();
  static bool WaitForRunningThreads(uint32_t timeoutMs);

  // Waits for the started workers in start order with CommonUtil::pthread_wait: the first budget
  // is the time-out, each later one the time-out less the whole seconds passed since the wait
  // began, never below 0. The first wait that fails ends the wait; that worker and every one not
  // yet waited for are detached. Called once; with no worker started every worker has ended.
  Outcome Wait(uint32_t timeoutSeconds);

 private:
  void DetachFrom(size_t first);

  std::vector<pthread_t> threads_;
  size_t waited_ = 0;  // threads_[0, waited_) are joined or detached
};

// Starts the job on a detached thread: 0, or the thread start's error number (the job is then
// dropped without running).
int StartDetachedThread(WorkerPass::Job job);

}  // namespace velmora::commonutil
