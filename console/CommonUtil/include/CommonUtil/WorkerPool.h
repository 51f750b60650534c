#pragma once
// The process's bounded pool of worker threads for per-printer passes, and a pass that runs its
// workers there under one overall deadline: the status refresh, the added-printer checks, the
// same-printer validation and the calibration passes.
//
// A refresh of a thousand printers would otherwise start and end a thousand threads each time;
// the pool keeps its threads for the next pass and never holds more than its capacity, so that a
// pass cannot run the process out of threads or (one request in flight per worker) descriptors.
// Jobs beyond the capacity wait in order for a free worker. A job still running when its pass is
// over goes on alone: it must own, through shared ownership, every record and parameter it
// touches, and never reach into state that the caller clears or rebuilds afterwards.
//
//   velmora::commonutil::PooledPass pass;
//   for (auto& slot : slots)
//     if (int error = pass.Start([slot] { check(*slot); })) log(error);
//   if (!pass.Wait(timeoutSeconds).allEnded) ...

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "CommonUtil/RunningJobs.h"

namespace velmora::commonutil {

class WorkerPool {
 public:
  using Job = std::function<void()>;
  struct State;

  // At most capacity threads (at least 1), of which at most wideSteps (at least 1; by default as
  // many) in a WideStep at once; a thread idle for idleSeconds ends.
  explicit WorkerPool(size_t capacity, unsigned idleSeconds = 60, size_t wideSteps = 0);
  // Never called on the shared pool; a pool of its own must have no job left when it goes.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The process's pool, made on first use and never destroyed, of sharedCapacity(). Every
  // per-printer pass of the process runs here, so that they share the room for open files.
  static WorkerPool& shared();
  // Keeps the requests in flight below the limit of open files, whose room is the soft limit less
  // what the transport says it holds for the process and 32 of the application's own (96). A job
  // holds one descriptor at a time (its query's connection) outside its wide steps, and in one
  // (WideStep) a connection of several commands, as much as the transport says one holds, and a
  // file besides (five). The capacity, at least 16 and at most 1024, leaves room for one thread in
  // five to be in a wide step (five ninths of the room), and the wide steps, at most one for each
  // thread, take what is left.
  static size_t capacityForOpenFiles(uint64_t softLimit);
  static size_t wideStepsForOpenFiles(uint64_t softLimit);
  // Lifts the process's soft limit of open files to what the largest capacity needs with every
  // thread in a wide step (5,216 as the transport holds today), as far as the hard limit allows;
  // never lowers it. The soft limit after it (0 when unknown).
  static uint64_t LiftOpenFilesLimit();
  // The shared pool's capacity: the limit lifted first, since the usual soft limit of 1024 (with
  // a far higher hard one) would hold every program's refresh to a half of a large fleet at once.
  static size_t sharedCapacity();

  // A stretch of a job on this pool that holds more than one descriptor: a session of several
  // commands with the files it writes, a folder walked. Waits until fewer than the pool's wide
  // steps are under way. Never nested: a thread that holds one takes no other.
  class WideStep {
   public:
    explicit WideStep(WorkerPool& pool = WorkerPool::shared());
    ~WideStep();
    WideStep(const WideStep&) = delete;
    WideStep& operator=(const WideStep&) = delete;

   private:
    std::shared_ptr<State> state_;
  };

  // Queues the job as it is, with no wide step (PooledPass::Start takes one for its jobs), starting
  // a thread when none is idle and the capacity allows: 0, or ENOMEM or the thread start's error
  // when the job could not be queued or no thread is there to run it (the job is then dropped
  // without running). A queued job counts among RunningJobs until it has run and is
  // destroyed.
  int Submit(Job job);

  size_t Capacity() const;
  size_t WideSteps() const;
  size_t WideStepsWaiting() const;  // threads waiting for a wide step to end
  size_t Threads() const;           // started and not yet ended

 private:
  std::shared_ptr<State> state_;
};

// One pass of jobs on a pool (by default the shared one), waited for under one overall deadline.
class PooledPass {
 public:
  using Job = WorkerPool::Job;
  struct Outcome {
    bool allEnded = true;  // every started job ended within the deadline
    int waitResult = 0;    // 2 when the deadline passed first
  };

  explicit PooledPass(WorkerPool& pool = WorkerPool::shared());
  PooledPass(const PooledPass&) = delete;
  PooledPass& operator=(const PooledPass&) = delete;

  // Queues the job, which runs whole in a wide step: 0, or WorkerPool::Submit's error (the job
  // is then dropped without running).
  int Start(Job job);
  // The same for a job that holds one descriptor at a time but in the wide steps it takes itself.
  int StartNarrow(Job job);
  size_t Started() const { return started_; }

  // Waits until every started job has run and been destroyed, or until the whole seconds spent
  // exceed timeoutSeconds (CommonUtil::pthread_wait's budget rule): then allEnded is false and
  // waitResult 2. Called once; with no job started every job has ended.
  Outcome Wait(uint32_t timeoutSeconds);

 private:
  struct Progress;
  int Submit(Job job, bool wide);
  WorkerPool& pool_;
  std::shared_ptr<Progress> progress_;
  size_t started_ = 0;
};

}  // namespace velmora::commonutil
