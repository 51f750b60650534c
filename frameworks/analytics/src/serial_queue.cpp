/*
 * Runs submitted tasks in order on one thread that the first async call starts. run moves a task
 * out under the lock but calls it unlocked, so a task may itself submit work.
 */
#include "serial_queue.h"

#include <future>

namespace velmora::analytics {

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void SerialQueue::async(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
  if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  changed_.notify_one();
}

void SerialQueue::waitUntilIdle() {
  std::promise<void> reached;
  std::future<void> done = reached.get_future();
  async([&reached] { reached.set_value(); });
  done.wait();
}

void SerialQueue::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
    // The empty check, not the flag alone, ends the loop, so tasks queued before destruction still
    // run.
    if (tasks_.empty()) return;  // stopping with nothing left
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
}

}  // namespace velmora::analytics
