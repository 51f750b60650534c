#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "statlyn4/environment.h"

namespace velmora::analytics {
namespace {

using Clock = std::chrono::steady_clock;

// Shared with the loop's thread, so the thread may outlive the loop object by a moment.
struct LoopState {
  struct Timer {
    Clock::duration period;
    Clock::time_point due;
    std::shared_ptr<std::function<void()>> action;
  };
  std::mutex mutex;
  std::condition_variable changed;
  std::map<RunLoop::TimerId, Timer> timers;
  RunLoop::TimerId nextId = 1;
  bool stopping = false;

  void run() {
    std::unique_lock lock(mutex);
    while (!stopping) {
      if (timers.empty()) {
        changed.wait(lock);
        continue;
      }
      auto next = timers.begin();
      for (auto it = timers.begin(); it != timers.end(); ++it)
        if (it->second.due < next->second.due) next = it;
      if (const Clock::time_point due = next->second.due; Clock::now() < due) {
        changed.wait_until(lock, due);  // a copy: the timer may be cancelled while this waits
        continue;
      }
      next->second.due += next->second.period;
      if (next->second.due < Clock::now()) next->second.due = Clock::now() + next->second.period;
      std::shared_ptr<std::function<void()>> action = next->second.action;
      lock.unlock();
      (*action)();
      lock.lock();
    }
  }
};

class ThreadRunLoop final : public RunLoop {
 public:
  ThreadRunLoop() : state_(std::make_shared<LoopState>()) {}

  ~ThreadRunLoop() override {
    {
      std::lock_guard lock(state_->mutex);
      state_->stopping = true;
    }
    state_->changed.notify_all();
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id())
      thread_.detach();  // released from one of its own timers: the thread ends by itself
    else
      thread_.join();
  }

  TimerId addRepeatingTimer(double periodSeconds, std::function<void()> action) override {
    // A period below a millisecond would keep the thread spinning; NaN takes the shortest.
    const double seconds = periodSeconds >= 0.001 ? std::min(periodSeconds, 1e9) : 0.001;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::lock_guard lock(state_->mutex);
    const TimerId id = state_->nextId++;
    state_->timers[id] = {period, Clock::now() + period,
                          std::make_shared<std::function<void()>>(std::move(action))};
    if (!thread_.joinable()) thread_ = std::thread([state = state_] { state->run(); });
    state_->changed.notify_all();
    return id;
  }

  void cancelTimer(TimerId id) override {
    std::lock_guard lock(state_->mutex);
    state_->timers.erase(id);
    state_->changed.notify_all();
  }

 private:
  std::shared_ptr<LoopState> state_;
  std::thread thread_;  // guarded by state_->mutex
};

}  // namespace

std::shared_ptr<RunLoop> makeThreadRunLoop() { return std::make_shared<ThreadRunLoop>(); }

}  // namespace velmora::analytics
