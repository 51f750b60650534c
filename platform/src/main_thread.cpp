#include "platform/main_thread.h"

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

void runOnMainThread(std::function<void()> call, bool wait) {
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
  completion->done.wait(lock, [&] { return completion->finished; });
}

void runOnMainThread(std::weak_ptr<const void> owner, std::function<void()> call, bool wait) {
  runOnMainThread(
      [owner = std::move(owner), call = std::move(call)] {
        if (const auto alive = owner.lock()) call();
      },
      wait);
}

}  // namespace velmora::platform
