// The bounded worker pool and the passes that run on it.
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <mutex>
#include <new>
#include <utility>

#include "CommonUtil/WorkerPool.h"
#include "Logger/LogEntry.h"
#include "running_jobs.h"
#include "velmora/qolt_transport.h"

namespace velmora::commonutil {

struct WorkerPool::State {
  std::mutex mutex;
  std::condition_variable work;
  std::deque<Job> queue;
  size_t capacity = 1;
  std::chrono::seconds idleLimit{60};
  size_t threads = 0;
  size_t idle = 0;
  // A thread start is under way: the pool grows one thread at a time, each new thread starting
  // the next while jobs still wait, so that a burst of submissions costs its submitter (often
  // the main thread) one thread start, not one each.
  bool growing = false;
  bool closing = false;  // the pool's owner has gone: idle threads end

  // Wide steps, apart from the queue's lock: taking one never waits for a job's submission.
  std::mutex wideMutex;
  std::condition_variable wideFreed;
  size_t wideSteps = 1;
  size_t wideUnderWay = 0;
  size_t wideWaiting = 0;
};

namespace {

// The lowest niceness there is. A refresh has as many workers runnable at once as printers answer
// at once; at any higher value their weight together keeps the window's thread from a processor for
// tens of milliseconds, and the refresh itself is bound by the printers, not by its share.
void lowerOwnPriority() {
  constexpr int kLowest = 19;
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kLowest);
}

time_t monotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec;
}

// A worker share-owns the pool's state, so that a pool of its own may go while an idle thread is
// still on its way out.
struct WorkerStart {
  std::shared_ptr<WorkerPool::State> state;
};

void runJob(WorkerPool::Job& job) {
  try {
    job();
  } catch (...) {
    VELMORA_APPLOG_E(0, "worker thread ended by an exception.");
  }
  job = nullptr;  // what the job holds goes before it counts as ended
  countJobEnded();
}

int startWorker(const std::shared_ptr<WorkerPool::State>& state);

// Called by a thread just started, under the pool's mutex: starts the next one while more jobs
// wait than idle threads (this one among them) can take.
void keepGrowing(const std::shared_ptr<WorkerPool::State>& state, std::unique_lock<std::mutex>& lock) {
  if (state->closing || state->threads >= state->capacity || state->queue.size() <= state->idle + 1) {
    state->growing = false;
    return;
  }
  ++state->threads;
  lock.unlock();
  const int error = startWorker(state);
  lock.lock();
  if (error != 0) {
    --state->threads;
    state->growing = false;
  }
}

void* workerLoop(void* argument) {
  // Workers yield the processor to the thread running the window. Only this thread's value changes;
  // a failure leaves it as it was.
  lowerOwnPriority();
  std::shared_ptr<WorkerPool::State> state = static_cast<WorkerStart*>(argument)->state;
  delete static_cast<WorkerStart*>(argument);
  std::unique_lock<std::mutex> lock(state->mutex);
  keepGrowing(state, lock);
  while (true) {
    if (state->queue.empty()) {
      ++state->idle;
      state->work.wait_for(lock, state->idleLimit, [&] { return !state->queue.empty() || state->closing; });
      --state->idle;
      if (state->queue.empty()) break;
    }
    WorkerPool::Job job = std::move(state->queue.front());
    state->queue.pop_front();
    lock.unlock();
    runJob(job);
    lock.lock();
  }
  --state->threads;
  return nullptr;
}

// Starts one more detached worker; the caller has counted it.
int startWorker(const std::shared_ptr<WorkerPool::State>& state) {
  auto* start = new (std::nothrow) WorkerStart{state};
  if (!start) return ENOMEM;
  pthread_t thread{};
  const int error = pthread_create(&thread, nullptr, workerLoop, start);
  if (error != 0) {
    delete start;
    return error;
  }
  pthread_detach(thread);
  return 0;
}

}  // namespace

WorkerPool::WorkerPool(size_t capacity, unsigned idleSeconds, size_t wideSteps)
    : state_(std::make_shared<State>()) {
  state_->capacity = std::max<size_t>(capacity, 1);
  state_->idleLimit = std::chrono::seconds(idleSeconds);
  state_->wideSteps = wideSteps != 0 ? wideSteps : state_->capacity;
}

WorkerPool::~WorkerPool() {
  // Idle threads are told to end at once; each keeps the state alive until it has.
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->closing = true;
  state_->work.notify_all();
}

namespace {

// What the application holds besides the jobs: what the transport keeps for the process, and the
// application's own logs, watches and windows.
constexpr uint64_t kApplicationDescriptors = 32;
constexpr uint64_t kReserved = PICOTT_PROCESS_DESCRIPTORS + kApplicationDescriptors;
// A job holds its query's connection, or a file or folder, one at a time, and its last query's
// connection may be kept beside a file; in a wide step a session of several commands holds its
// connection and the file it writes besides, or a folder walk two.
constexpr uint64_t kNarrowDescriptors =
    std::max<uint64_t>(PICOTT_COMMAND_DESCRIPTORS + PICOTT_KEPT_DESCRIPTORS, 1);
constexpr uint64_t kWideDescriptors = std::max<uint64_t>(PICOTT_CONNECTION_DESCRIPTORS + 1, 2);
static_assert(kNarrowDescriptors < kWideDescriptors);
// The capacity leaves room for one thread in this many to be in a wide step at once.
constexpr uint64_t kThreadsPerWideStep = 5;
constexpr uint64_t kLeastCapacity = 16;
constexpr uint64_t kMostCapacity = 1024;

uint64_t roomForJobs(uint64_t softLimit) { return softLimit > kReserved ? softLimit - kReserved : 0; }

}  // namespace

size_t WorkerPool::capacityForOpenFiles(uint64_t softLimit) {
  // Every kThreadsPerWideStep threads take a narrow job's descriptors each and one wide step's more.
  constexpr uint64_t kPerGroup =
      kThreadsPerWideStep * kNarrowDescriptors + (kWideDescriptors - kNarrowDescriptors);
  const uint64_t room = roomForJobs(softLimit);
  const uint64_t share = room / kPerGroup * kThreadsPerWideStep +
                         room % kPerGroup * kThreadsPerWideStep / kPerGroup;  // without overflow
  return static_cast<size_t>(std::clamp(share, kLeastCapacity, kMostCapacity));
}

size_t WorkerPool::wideStepsForOpenFiles(uint64_t softLimit) {
  const uint64_t capacity = capacityForOpenFiles(softLimit);
  const uint64_t room = roomForJobs(softLimit);
  const uint64_t left = room > capacity * kNarrowDescriptors ? room - capacity * kNarrowDescriptors : 0;
  return static_cast<size_t>(
      std::clamp<uint64_t>(left / (kWideDescriptors - kNarrowDescriptors), 1, capacity));
}

uint64_t WorkerPool::LiftOpenFilesLimit() {
  constexpr uint64_t kWanted = kMostCapacity * kWideDescriptors + kReserved;
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return 0;
  if (files.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
  const uint64_t soft = files.rlim_cur;
  const uint64_t hard = files.rlim_max == RLIM_INFINITY ? UINT64_MAX : files.rlim_max;
  const uint64_t lifted = std::min(hard, kWanted);
  if (soft >= lifted) return soft;
  files.rlim_cur = static_cast<rlim_t>(lifted);
  return setrlimit(RLIMIT_NOFILE, &files) == 0 ? lifted : soft;
}

namespace {

uint64_t liftedOrUsualLimit() {
  const uint64_t soft = WorkerPool::LiftOpenFilesLimit();
  return soft != 0 ? soft : 1024;
}

}  // namespace

size_t WorkerPool::sharedCapacity() { return capacityForOpenFiles(liftedOrUsualLimit()); }

WorkerPool& WorkerPool::shared() {
  // never destroyed: late jobs may run at exit
  static WorkerPool* const pool = [] {
    const uint64_t limit = liftedOrUsualLimit();
    return new WorkerPool(capacityForOpenFiles(limit), 60, wideStepsForOpenFiles(limit));
  }();
  return *pool;
}

WorkerPool::WideStep::WideStep(WorkerPool& pool) {
  // With a step for every thread none waits: a thousand workers then never queue on the count.
  if (pool.state_->wideSteps >= pool.state_->capacity) return;
  state_ = pool.state_;
  std::unique_lock<std::mutex> lock(state_->wideMutex);
  ++state_->wideWaiting;
  state_->wideFreed.wait(lock, [&] { return state_->wideUnderWay < state_->wideSteps; });
  --state_->wideWaiting;
  ++state_->wideUnderWay;
}

WorkerPool::WideStep::~WideStep() {
  if (!state_) return;
  {
    std::lock_guard<std::mutex> lock(state_->wideMutex);
    --state_->wideUnderWay;
  }
  state_->wideFreed.notify_one();
}

int WorkerPool::Submit(Job job) {
  countJobStarted();
  try {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->queue.push_back(std::move(job));
    // Every idle thread takes one job; a job beyond them gets a thread of its own while allowed
    // (a growth under way starts it).
    if (state_->queue.size() > state_->idle && state_->threads < state_->capacity && !state_->growing) {
      ++state_->threads;
      state_->growing = true;
      const int error = startWorker(state_);
      if (error != 0) {
        --state_->threads;
        state_->growing = false;
        if (state_->threads == 0) {  // nobody will ever run it
          Job dropped = std::move(state_->queue.back());
          state_->queue.pop_back();
          countJobEnded();
          return error;
        }
      }
    }
    state_->work.notify_one();
  } catch (const std::bad_alloc&) {
    countJobEnded();
    return ENOMEM;
  }
  return 0;
}

size_t WorkerPool::Capacity() const { return state_->capacity; }

size_t WorkerPool::WideSteps() const { return state_->wideSteps; }

size_t WorkerPool::WideStepsWaiting() const {
  std::lock_guard<std::mutex> lock(state_->wideMutex);
  return state_->wideWaiting;
}

size_t WorkerPool::Threads() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->threads;
}

// ---- Passes --------------------------------------------------------------------------------------

struct PooledPass::Progress {
  std::mutex mutex;
  std::condition_variable changed;
  size_t ended = 0;
};

PooledPass::PooledPass(WorkerPool& pool) : pool_(pool), progress_(std::make_shared<Progress>()) {}

int PooledPass::Start(Job job) { return Submit(std::move(job), true); }

int PooledPass::StartNarrow(Job job) { return Submit(std::move(job), false); }

int PooledPass::Submit(Job job, bool wide) {
  // The job's own captures go before the pass counts it as ended, as with a thread that ends.
  struct Ended {
    std::shared_ptr<Progress> progress;
    ~Ended() {
      std::lock_guard<std::mutex> lock(progress->mutex);
      ++progress->ended;
      progress->changed.notify_all();
    }
  };
  int error = ENOMEM;
  try {
    error = pool_.Submit([progress = progress_, job = std::move(job), wide, &pool = pool_]() mutable {
      const Ended ended{progress};
      const Job run = std::move(job);
      if (!wide) return run();
      const WorkerPool::WideStep step(pool);
      run();
    });
  } catch (const std::bad_alloc&) {
    error = ENOMEM;
  }
  if (error == 0) ++started_;
  return error;
}

PooledPass::Outcome PooledPass::Wait(uint32_t timeoutSeconds) {
  Outcome outcome;
  const time_t start = monotonicSeconds();
  std::unique_lock<std::mutex> lock(progress_->mutex);
  while (progress_->ended < started_) {
    if (static_cast<uint64_t>(monotonicSeconds() - start) > timeoutSeconds) {
      outcome.allEnded = false;
      outcome.waitResult = 2;
      break;
    }
    progress_->changed.wait_for(lock, std::chrono::milliseconds(100));
  }
  return outcome;
}

}  // namespace velmora::commonutil
