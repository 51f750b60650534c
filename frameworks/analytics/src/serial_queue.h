#pragma once
// An operation queue that runs one task at a time, in order of submission, on a thread of its
// own (started with the first task).

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace velmora::analytics {

class SerialQueue {
 public:
  SerialQueue() = default;
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;
  ~SerialQueue();  // runs what is queued, then ends the thread

  void async(std::function<void()> task);
  // Returns once every task submitted before the call has run. Not from the queue's own thread.
  void waitUntilIdle();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace velmora::analytics
