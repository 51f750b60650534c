#pragma once
// Bounded waits for tests whose threads meet: a condition polled until it holds, a gate a thread
// waits at until the test opens it, and a box another thread hands one result over in (a
// completion callback's code). Every wait has a limit, so a fault shows as a failed expectation,
// never as a hung test.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace velmora::test {

// Runs between() until done() holds, at most limit; whether it holds. For a condition that no
// notification announces (another process's file, a counter of a thread the test does not own).
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                      const std::function<void()>& between) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    between();
  }
  return true;
}

// The same, sleeping poll between two looks.
inline bool waitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(10),
                      std::chrono::milliseconds poll = std::chrono::milliseconds(1)) {
  return waitUntil(done, limit, [poll] { std::this_thread::sleep_for(poll); });
}

class Gate {
 public:
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Waits until the gate is open, at most limit; whether it is.
  bool pass(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

template <class T>
class CompletionBox {
 public:
  // Hands the value over (a later one replaces it) and wakes the waiters.
  void put(T value) {
    std::lock_guard<std::mutex> lock(mutex_);
    value_ = std::move(value);
    changed_.notify_all();
  }
  // The value once it is there, at most limit; none when it is not.
  std::optional<T> wait(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return value_.has_value(); });
    return value_;
  }
  // Empties the box for the next hand-over.
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    value_.reset();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<T> value_;
};

}  // namespace velmora::test
