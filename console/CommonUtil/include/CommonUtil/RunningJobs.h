#pragma once
// The worker jobs of the process not yet ended: jobs queued on or run by a worker pool
// (WorkerPool.h) and detached threads. Waiting for none (at most timeoutMs) sees everything those
// jobs did, e.g. before the objects they log through are torn down.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace velmora::commonutil {

size_t RunningJobs();
// True when none is left.
bool WaitForRunningJobs(uint32_t timeoutMs);

// Starts the job on a detached thread of its own, counted among the running jobs until it ends:
// 0, or the thread start's error number (the job is then dropped without running).
int StartDetachedThread(std::function<void()> job);

}  // namespace velmora::commonutil
