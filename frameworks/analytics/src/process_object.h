#pragma once
// The framework's objects of which a process has one (the log, the service manager, the dispatch
// engine): made on first use and never destroyed, as threads may use them to the end of the
// process. Tests that play several runs of an application in one process (a repeated suite) call
// startAsNewProcess(); the application never does.

#include <atomic>
#include <mutex>

class CGALog;
class CGAServiceManager;
class CGARequestService;

namespace velmora::analytics {

template <typename T>
class ProcessObject {
 public:
  template <typename Make>
  T& get(Make make) {
    if (T* object = object_.load(std::memory_order_acquire)) return *object;
    std::lock_guard lock(mutex_);
    T* object = object_.load(std::memory_order_relaxed);
    if (!object) {
      object = make();
      object_.store(object, std::memory_order_release);
    }
    return *object;
  }
  // The object made so far; none before the first use.
  T* current() const { return object_.load(std::memory_order_acquire); }
  // The next use makes a new object; the old one stays alive for whoever still holds it.
  void forget() {
    std::lock_guard lock(mutex_);
    object_.store(nullptr, std::memory_order_release);
  }

 private:
  std::atomic<T*> object_{nullptr};
  std::mutex mutex_;
};

ProcessObject<CGALog>& logObject();
ProcessObject<CGAServiceManager>& serviceManagerObject();
ProcessObject<CGARequestService>& requestServiceObject();

// Lets the work already handed to the dispatch engine finish, stops its timer, then lets the next
// use of each process-wide object make it afresh, reading the user defaults, the folders of the
// environment and the settings as a new process would; the custom caches folder is forgotten.
void startAsNewProcess();

}  // namespace velmora::analytics
