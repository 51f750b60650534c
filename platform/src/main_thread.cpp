#include "platform/main_thread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace velmora::platform {
namespace {

std::mutex gExecutorMutex;
// Never destroyed: a worker that outlived its pass may hand a call over while the exit handlers run.
std::shared_ptr<MainThreadExecutor>& gExecutor = *new std::shared_ptr<MainThreadExecutor>;

// Signals a waiting caller whether the call ran or its queue was destroyed unrun.
struct Completion {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  void finish() {
    std::lock_guard lock(mutex);
    finished = true;
    done.notify_all();
  }
};

// Finishes the completion when the queued call is destroyed, run or not.
struct FinishOnDestroy {
  explicit FinishOnDestroy(std::shared_ptr<Completion> c) : completion(std::move(c)) {}
  FinishOnDestroy(const FinishOnDestroy&) = delete;
  FinishOnDestroy& operator=(const FinishOnDestroy&) = delete;
  ~FinishOnDestroy() { completion->finish(); }
  std::shared_ptr<Completion> completion;
};

// How often a caller waiting on a call for an owner looks whether the owner has gone.
constexpr std::chrono::milliseconds kOwnerCheck{10};

// Runs or queues the call; with `wait`, returns once it has run or was dropped, or once `owner`
// (when given) has gone, which leaves it to be dropped when it would run.
void handOver(std::function<void()> call, bool wait, const std::weak_ptr<const void>* owner) {
  auto executor = mainThreadExecutor();
  if (!executor || executor->isMainThread()) {
    call();
    return;
  }
  if (!wait) {
    executor->enqueue(std::move(call));
    return;
  }
  auto completion = std::make_shared<Completion>();
  auto guard = std::make_shared<FinishOnDestroy>(completion);
  executor->enqueue([call = std::move(call), guard]() mutable { call(); });
  guard.reset();
  executor.reset();  // a queue dropped unrun must be free to go while we wait
  std::unique_lock lock(completion->mutex);
  const auto finished = [&] { return completion->finished; };
  if (!owner) {
    completion->done.wait(lock, finished);
    return;
  }
  while (!completion->done.wait_for(lock, kOwnerCheck, finished))
    if (owner->expired()) return;
}

}  // namespace

void setMainThreadExecutor(std::shared_ptr<MainThreadExecutor> executor) {
  std::lock_guard lock(gExecutorMutex);
  gExecutor = std::move(executor);
}

std::shared_ptr<MainThreadExecutor> mainThreadExecutor() {
  std::lock_guard lock(gExecutorMutex);
  return gExecutor;
}

bool isMainThread() {
  const auto executor = mainThreadExecutor();
  return !executor || executor->isMainThread();
}

void runOnMainThread(std::function<void()> call, bool wait) { handOver(std::move(call), wait, nullptr); }

void runOnMainThread(std::weak_ptr<const void> owner, std::function<void()> call, bool wait) {
  if (owner.expired()) return;  // it would do nothing
  handOver(
      [owner, call = std::move(call)] {
        if (const auto alive = owner.lock()) call();
      },
      wait, &owner);
}

bool MainThreadQueue::push(std::function<void()> call) {
  std::lock_guard lock(mutex_);
  if (!served_) return false;  // the call is destroyed as this returns, after the lock is let go
  calls_.push_back(std::move(call));
  return true;
}

std::function<void()> MainThreadQueue::pop() {
  std::lock_guard lock(mutex_);
  if (calls_.empty()) return {};
  std::function<void()> call = std::move(calls_.front());
  calls_.pop_front();
  return call;
}

void MainThreadQueue::setServed(bool served) {
  std::deque<std::function<void()>> dropped;
  std::lock_guard lock(mutex_);
  served_ = served;
  if (!served) dropped.swap(calls_);
}

size_t MainThreadQueue::size() const {
  std::lock_guard lock(mutex_);
  return calls_.size();
}

void setMainThreadQueueServed(bool served) {
  if (const auto executor = mainThreadExecutor()) executor->setServed(served);
}

}  // namespace velmora::platform
