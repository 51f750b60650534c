#pragma once
// A run loop whose timers fire only when a test says so, on the test's thread.

#include <map>
#include <mutex>

#include "statlyn4/environment.h"

namespace velmora::analytics::test {

class ManualRunLoop final : public RunLoop {
 public:
  TimerId addRepeatingTimer(double periodSeconds, std::function<void()> action) override {
    std::lock_guard lock(mutex_);
    timers_[next_] = {periodSeconds, std::make_shared<std::function<void()>>(std::move(action))};
    return next_++;
  }
  void cancelTimer(TimerId id) override {
    std::lock_guard lock(mutex_);
    timers_.erase(id);
  }

  // Fires every timer once; returns how many fired.
  size_t fire() {
    std::map<TimerId, Timer> due;
    {
      std::lock_guard lock(mutex_);
      due = timers_;
    }
    for (auto& [id, timer] : due) (*timer.action)();
    return due.size();
  }
  size_t timerCount() const {
    std::lock_guard lock(mutex_);
    return timers_.size();
  }
  // The period of the one timer there is; 0 when there is none.
  double period() const {
    std::lock_guard lock(mutex_);
    return timers_.empty() ? 0 : timers_.begin()->second.period;
  }

 private:
  struct Timer {
    double period;
    std::shared_ptr<std::function<void()>> action;
  };
  mutable std::mutex mutex_;
  std::map<TimerId, Timer> timers_;
  TimerId next_ = 1;
};

}  // namespace velmora::analytics::test
