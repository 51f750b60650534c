#pragma once
// Small serial work queues: operations (functions without arguments) run on a fixed set of
// worker threads over a bounded blocking FIFO.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class COperation {
 public:
  explicit COperation(std::function<void()> function) : function_(std::move(function)) {}
  void exec() {
    if (function_) function_();
  }

 private:
  std::function<void()> function_;
};

// A FIFO of at most `capacity` items: enqueue waits while it is full, dequeue while it is empty.
template <class Item>
class CBlockableQueue {
 public:
  explicit CBlockableQueue(int capacity) : capacity_(capacity) {}

  void enqueue(Item item) {
    std::unique_lock<std::mutex> lock(mutex_);
    notFull_.wait(lock, [&] { return static_cast<long>(items_.size()) < capacity_; });
    items_.push_back(std::move(item));
    notEmpty_.notify_one();
  }
  // Appends even when the queue is full: for work that a worker hands on, which must never wait
  // for a worker (its own queue's or another one's).
  void enqueueWithoutWaiting(Item item) {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.push_back(std::move(item));
    notEmpty_.notify_one();
  }
  Item dequeue() {
    std::unique_lock<std::mutex> lock(mutex_);
    notEmpty_.wait(lock, [&] { return !items_.empty(); });
    Item item = std::move(items_.front());
    items_.pop_front();
    notFull_.notify_one();
    return item;
  }
  size_t size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_.size();
  }
  // Takes every waiting item out in one step.
  std::deque<Item> takeAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::deque<Item> taken;
    taken.swap(items_);
    notFull_.notify_all();
    return taken;
  }

 private:
  std::deque<Item> items_;
  const long capacity_;
  mutable std::mutex mutex_;
  std::condition_variable notFull_;
  std::condition_variable notEmpty_;
};

class COperationQueue {
 public:
  // Starts `threads` workers at once; startedWorkers() tells how many could be started.
  COperationQueue(int threads, int capacity);
  // Drops the waiting operations unrun, then purge(). Must not run on one of its workers.
  ~COperationQueue();
  COperationQueue(const COperationQueue&) = delete;
  COperationQueue& operator=(const COperationQueue&) = delete;

  // Waits while the queue is full, except on one of this queue's own workers, which never waits
  // for itself. A null operation is a stop marker.
  void enqueue(std::unique_ptr<COperation> operation);
  // Never waits (see CBlockableQueue::enqueueWithoutWaiting).
  void enqueueWithoutWaiting(std::unique_ptr<COperation> operation);
  // Operations waiting, not counting one being run.
  int countOperations() const;
  // One stop marker per worker, then joins them; operations queued afterwards never run.
  void purge();
  // Drops the operations still waiting, unrun, then purge(): what destruction does, for an owner
  // that stops its queues in an order of its own.
  void stop();
  int startedWorkers() const;
  bool isOwnWorker() const;

 private:
  void worker();

  CBlockableQueue<std::unique_ptr<COperation>> queue_;
  std::vector<std::thread> workers_;
  std::vector<std::thread::id> workerIds_;
  mutable std::mutex workersMutex_;
};
