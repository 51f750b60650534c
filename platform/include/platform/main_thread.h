#pragma once
// Calls handed to the application's main thread. Model callbacks arrive on worker threads; every
// view is touched on the main thread only, so presenters hop through here. The applications install
// the Qt event loop's executor; presenter tests install a manual queue (platform/testing).
#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace velmora::platform {

class MainThreadExecutor {
 public:
  virtual ~MainThreadExecutor() = default;
  virtual bool isMainThread() const = 0;
  // Runs the call later on the main thread; calls run in the order they were enqueued. While the
  // queue is not served the call is dropped (destroyed unrun) at once.
  virtual void enqueue(std::function<void()> call) = 0;
  // Whether the main thread serves the queue (from the start). Once it does not (the
  // application's loop has ended), the calls queued are dropped, and every later one as it
  // comes, so that no caller waits for a call that would never run.
  virtual void setServed(bool served) = 0;
};

// The calls an executor keeps for the main thread, in order, and whether it takes them (while
// its queue is served). A dropped call is destroyed outside the lock: that lets its waiting caller
// go.
class MainThreadQueue {
 public:
  // Keeps the call; false when the queue is not served (the call was dropped).
  bool push(std::function<void()> call);
  // The next call, or an empty one when none is queued.
  std::function<void()> pop();
  void setServed(bool served);
  size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> calls_;
  bool served_ = true;
};

// The installed executor's setServed, when there is one.
void setMainThreadQueueServed(bool served);

// Installs the process's executor (null removes it). Without one, calls run on the calling thread.
void setMainThreadExecutor(std::shared_ptr<MainThreadExecutor> executor);
std::shared_ptr<MainThreadExecutor> mainThreadExecutor();
bool isMainThread();

// Runs `call` on the main thread: at once when already there, otherwise queued. With `wait` the
// caller blocks until the call has run or was dropped (its queue closed); never wait from a thread
// the main thread itself waits for.
void runOnMainThread(std::function<void()> call, bool wait = false);

// The same, but the call is dropped when `owner` has gone by the time it would run: a view or
// presenter hands out a weak reference to itself, so a late callback never reaches freed memory.
// A caller that waits returns as soon as the owner has gone: the call would do nothing.
void runOnMainThread(std::weak_ptr<const void> owner, std::function<void()> call, bool wait = false);

// One call on the main thread for any number of requests made until it runs. For notifications
// posted once per printer's answer whose handler looks at every printer: a large fleet's answers
// then cost the main thread one run, not one each. A request made while the call runs queues the
// next one.
class CoalescedMainThreadCall {
 public:
  // `owner` as for runOnMainThread; the call is built only when none is queued.
  template <class Call>
  void request(std::weak_ptr<const void> owner, Call&& call) {
    if (queued_->exchange(true)) return;
    runOnMainThread(std::move(owner), [queued = queued_, call = std::forward<Call>(call)]() mutable {
      queued->store(false);
      call();
    });
  }

 private:
  // Shared with the queued call, which may outlive this object (it is then dropped with its owner).
  std::shared_ptr<std::atomic<bool>> queued_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace velmora::platform
