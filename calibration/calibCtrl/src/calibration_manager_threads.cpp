// The manager's threads from its construction to its end: the detached worker thread of every
// device call of a job, and the shutdown and destruction that wait for those threads and drain
// the two queues.
#include <condition_variable>
#include <set>
#include <system_error>
#include <thread>

#include "calibCtrl/calibration_manager.h"
#include "calibCtrl/logger.h"
#include "calibration_reference.h"

using velmora::calibctrl::releaseCalibration;

namespace velmora::calibctrl {

// The manager's detached worker threads: the jobs they work on, so that destruction can make
// those jobs ghosts and wait for the threads. Shared with the threads, which only touch it (and
// their job) once they have finished, so a thread that outlives the wait never reaches a freed
// manager.
struct WorkerTracker {
  std::mutex mutex;
  std::condition_variable idle;
  std::multiset<CCalibration*> jobs;
};

}  // namespace velmora::calibctrl

namespace {

constexpr int kQueueCapacity = 1000;

// The jobs hear from nobody any more and make no further device call.
template <class Jobs>
void makeGhosts(const Jobs& jobs) {
  for (CCalibration* job : jobs) {
    job->setDelegate(nullptr);
    job->toGohst();
  }
}

// Calls pump until done() or the deadline, waiting briefly between calls; done() at the end.
bool pumpUntil(const std::function<void()>& pump, std::chrono::steady_clock::time_point deadline,
               const std::function<bool()>& done) {
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    if (pump) pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Runs everything queued before it, then the marker: true once the queue had nothing left behind
// the marker.
bool drainQueue(COperationQueue& queue, const std::function<void()>& pump,
                std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    auto reached = std::make_shared<std::atomic<bool>>(false);
    queue.enqueueWithoutWaiting(std::make_unique<COperation>([reached] { *reached = true; }));
    if (!pumpUntil(pump, deadline, [&] { return reached->load(); })) return false;
    if (queue.countOperations() == 0) return true;
  }
}

}  // namespace

CCalibrationManager::CCalibrationManager()
    : workers_(std::make_shared<velmora::calibctrl::WorkerTracker>()),
      callbackQueue_(1, kQueueCapacity),
      startQueue_(1, kQueueCapacity) {}

CCalibrationManager::CCalibrationManager(unsigned maxManaged, unsigned maxTotal) : CCalibrationManager() {
  setNumMngCalibMax(maxManaged);
  setNumTotalCalibMax(maxTotal);
}

bool CCalibrationManager::shutdown(const std::function<void()>& pumpEvents, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  // Start requests already queued may still ask the delegate; they start no worker any more.
  bool drained = drainQueue(startQueue_, pumpEvents, deadline);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    makeGhosts(list_);
  }
  {
    std::lock_guard<std::mutex> lock(workers_->mutex);
    makeGhosts(workers_->jobs);
  }
  const std::shared_ptr<velmora::calibctrl::WorkerTracker> tracker = workers_;
  drained = drained && pumpUntil(pumpEvents, deadline, [&] {
              std::lock_guard<std::mutex> lock(tracker->mutex);
              return tracker->jobs.empty();
            });
  // The workers' last reports are queued by now: they reach the delegate before it is let go.
  drained = drained && drainQueue(callbackQueue_, pumpEvents, deadline);
  if (!drained) {
    CALIB_ERROR(CError(CError::kModuleCalibCtrl, CError::kCategoryOperationFailed,
                       tagged("shutdown: still running after the time limit.")));
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  delegate_ = nullptr;
  return true;
}

CCalibrationManager::~CCalibrationManager() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    makeGhosts(list_);
  }
  {
    std::unique_lock<std::mutex> lock(workers_->mutex);
    makeGhosts(workers_->jobs);
    if (!workers_->idle.wait_for(lock, kWorkerShutdownWait, [&] { return workers_->jobs.empty(); })) {
      CALIB_ERROR(CError(CError::kModuleCalibCtrl, CError::kCategoryOperationFailed,
                         tagged("worker threads still running:" + std::to_string(workers_->jobs.size()))));
    }
  }
  startQueue_.stop();
  callbackQueue_.stop();
  std::vector<CCalibration*> listed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    delegate_ = nullptr;
    listed.swap(list_);
  }
  for (CCalibration* job : listed) {
    const unsigned count = job->release();
    if (count == 0) {
      delete job;
    } else {
      CALIB_ERROR(
          CError(CError::kCategoryDefault,
                 "CCalibration::release() returned Unexpected value. refCnt:" + std::to_string(count)));
    }
  }
}

bool CCalibrationManager::spawnWorker(CCalibration* calibration, void (*work)(CCalibration*, bool),
                                      bool flag) {
  std::shared_ptr<velmora::calibctrl::WorkerTracker> tracker = workers_;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closing_) return false;
    calibration->retain();
    std::lock_guard<std::mutex> trackerLock(tracker->mutex);
    tracker->jobs.insert(calibration);
  }
  try {
    std::thread([tracker, calibration, work, flag] {
      try {
        work(calibration, flag);
      } catch (...) {  // the thread always lets its job and the tracker go
        CALIB_ERROR(CError(CError::kModuleCalibCtrl, CError::kCategoryOperationFailed, "worker threw."));
      }
      {
        std::lock_guard<std::mutex> lock(tracker->mutex);
        tracker->jobs.erase(tracker->jobs.find(calibration));
        tracker->idle.notify_all();
      }
      releaseCalibration(calibration);
    }).detach();
    return true;
  } catch (const std::system_error& error) {
    {
      std::lock_guard<std::mutex> lock(tracker->mutex);
      tracker->jobs.erase(tracker->jobs.find(calibration));
      tracker->idle.notify_all();
    }
    releaseCalibration(calibration);
    CALIB_ERROR(
        CError(CError::kModuleCalibCtrl, CError::kCategoryOperationFailed,
               tagged("pthread_create() failed:" + std::to_string(error.code().value())) + getDescription()));
    return false;
  }
}
