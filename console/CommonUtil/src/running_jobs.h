#pragma once
// The process-wide count of worker jobs not yet ended (RunningJobs): detached threads, and jobs
// queued on or run by the worker pool.

namespace velmora::commonutil {

void countJobStarted();
void countJobEnded();

}  // namespace velmora::commonutil
