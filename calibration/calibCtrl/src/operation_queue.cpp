/*
 * Runs queued operations on a fixed set of worker threads, each looping over dequeue and exec
 * until it takes a null operation, the signal to end. Stopping drops the operations still waiting,
 * then pushes one null per worker and joins them; the destructor does the same, and a repeated
 * stop finds no workers left.
 */
#include "calibCtrl/operation_queue.h"

#include <algorithm>
#include <system_error>

#include "calibCtrl/logger.h"

COperationQueue::COperationQueue(int threads, int capacity) : queue_(capacity) {
  std::lock_guard<std::mutex> lock(workersMutex_);
  for (int i = 0; i < threads; ++i) {
    try {
      workers_.emplace_back([this] { worker(); });
      workerIds_.push_back(workers_.back().get_id());
    } catch (const std::system_error& error) {
      CALIB_ERROR(CError(CError::kModuleCalibCtrl, CError::kCategoryOperationFailed,
                         static_cast<uint32_t>(error.code().value()), "worker thread creation failed.",
                         nullptr));
      // Workers already started are kept, so the pool may be smaller than requested.
      break;
    }
  }
}

COperationQueue::~COperationQueue() { stop(); }

void COperationQueue::stop() {
  queue_.takeAll();  // deleted unrun as the taken list goes
  purge();
}

void COperationQueue::enqueue(std::unique_ptr<COperation> operation) {
  // A worker waiting on a full queue could be waiting for room that only it can make, so its own
  // operations skip the wait.
  if (isOwnWorker()) {
    queue_.enqueueWithoutWaiting(std::move(operation));
  } else {
    queue_.enqueue(std::move(operation));
  }
}

void COperationQueue::enqueueWithoutWaiting(std::unique_ptr<COperation> operation) {
  queue_.enqueueWithoutWaiting(std::move(operation));
}

int COperationQueue::countOperations() const { return static_cast<int>(queue_.size()); }

bool COperationQueue::isOwnWorker() const {
  std::lock_guard<std::mutex> lock(workersMutex_);
  return std::find(workerIds_.begin(), workerIds_.end(), std::this_thread::get_id()) != workerIds_.end();
}

void COperationQueue::purge() {
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(workersMutex_);
    // Taken out under the lock but joined without it, because an operation still running may need
    // the mutex in isOwnWorker.
    workers.swap(workers_);
  }
  // One null each, since a worker returns after taking its first.
  for (size_t i = 0; i < workers.size(); ++i) queue_.enqueueWithoutWaiting(nullptr);
  CALIB_DEBUG(nullptr, "all thrad release start.");
  for (std::thread& thread : workers) thread.join();
  CALIB_DEBUG(nullptr, "all thraed release end.");
  // Known as workers until they have ended, so that a last operation never waits for them.
  std::lock_guard<std::mutex> lock(workersMutex_);
  workerIds_.clear();
}

void COperationQueue::worker() {
  for (;;) {
    std::unique_ptr<COperation> operation = queue_.dequeue();
    if (!operation) return;
    try {
      operation->exec();
    } catch (...) {  // an operation's failure must not end the worker, or the process
      CALIB_ERROR(CError(CError::kModuleCalibCtrl, CError::kCategoryOperationFailed, "operation threw."));
    }
  }
}

int COperationQueue::startedWorkers() const {
  std::lock_guard<std::mutex> lock(workersMutex_);
  return static_cast<int>(workers_.size());
}
