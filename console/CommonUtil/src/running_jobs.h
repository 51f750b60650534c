#pragma once
// The process-wide count of worker jobs not yet ended (WorkerPass::RunningThreads): threads of
// the passes and detached threads, and jobs queued on or run by the worker pool.

namespace velmora::commonutil {

void countJobStarted();
void countJobEnded();

}  // namespace velmora::commonutil
