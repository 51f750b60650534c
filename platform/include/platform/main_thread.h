#pragma once
// Calls handed to the application's main thread. Model callbacks arrive on worker threads; every
// view is touched on the main thread only, so presenters hop through here. The applications install
// the Qt event loop's executor; presenter tests install a manual queue (platform/testing).
#include <functional>
#include <memory>

namespace velmora::platform {

class MainThreadExecutor {
 public:
  virtual ~MainThreadExecutor() = default;
  virtual bool isMainThread() const = 0;
  // Runs the call later on the main thread; calls run in the order they were enqueued.
  virtual void enqueue(std::function<void()> call) = 0;
};

// Installs the process's executor (null removes it). Without one, calls run on the calling thread.
void setMainThreadExecutor(std::shared_ptr<MainThreadExecutor> executor);
std::shared_ptr<MainThreadExecutor> mainThreadExecutor();
bool isMainThread();

// Runs `call` on the main thread: at once when already there, otherwise queued. With `wait` the
// caller blocks until the call has run or was dropped; never wait from a thread the main thread
// itself waits for.
void runOnMainThread(std::function<void()> call, bool wait = false);

// The same, but the call is dropped when `owner` has gone by the time it would run: a view or
// presenter hands out a weak reference to itself, so a late callback never reaches freed memory.
void runOnMainThread(std::weak_ptr<const void> owner, std::function<void()> call, bool wait = false);

}  // namespace velmora::platform
