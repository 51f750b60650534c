#pragma once
// The context a model calls back with from its workers: the status refresh's, the validation's and
// the calibration tab's.
// The model keeps its address and may call back after the target has gone (a worker that missed
// the refresh's deadline), so contexts live as long as the process; the target forgets itself in
// them when it goes and is only reached through its weak token, on the main thread.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace velmora::console {

class OVMainPresenterPrinterStatusDelegate;

template <class Target>
class OVCallbackContext {
 public:
  struct Snapshot {
    std::weak_ptr<const void> owner;
    Target* target = nullptr;
  };
  std::atomic<int64_t> answered{0};  // status answers counted for the progress

  void set(std::weak_ptr<const void> owner, Target* target) {
    std::lock_guard<std::mutex> lock(mutex_);
    owner_ = std::move(owner);
    target_ = target;
  }
  void setDelegate(OVMainPresenterPrinterStatusDelegate* delegate) {
    std::lock_guard<std::mutex> lock(mutex_);
    delegate_ = delegate;
  }
  void forgetDelegate(OVMainPresenterPrinterStatusDelegate* delegate) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (delegate_ == delegate) delegate_ = nullptr;
  }
  OVMainPresenterPrinterStatusDelegate* delegate() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return delegate_;
  }
  Snapshot snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return {owner_, target_};
  }

  // Printers whose answers wait for the main thread, in answer order. True when the caller is the
  // first since the last take: it hands the main thread the call that takes them.
  bool pushAnswered(uint32_t printerId) {
    std::lock_guard<std::mutex> lock(mutex_);
    answeredIds_.push_back(printerId);
    if (takeScheduled_) return false;
    takeScheduled_ = true;
    return true;
  }
  // Up to `most` of the waiting printers, the earliest first; `more` tells whether some are left
  // (the caller then takes them later, no new call is handed over meanwhile).
  std::deque<uint32_t> takeAnswered(size_t most, bool& more) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::deque<uint32_t> taken;
    while (!answeredIds_.empty() && taken.size() < most) {
      taken.push_back(answeredIds_.front());
      answeredIds_.pop_front();
    }
    more = !answeredIds_.empty();
    takeScheduled_ = more;
    return taken;
  }

  static OVCallbackContext* make() {
    static std::mutex mutex;
    static auto* const contexts = new std::deque<OVCallbackContext>;  // never destroyed, not even at exit
    std::lock_guard<std::mutex> lock(mutex);
    return &contexts->emplace_back();
  }

 private:
  mutable std::mutex mutex_;
  std::weak_ptr<const void> owner_;
  Target* target_ = nullptr;
  OVMainPresenterPrinterStatusDelegate* delegate_ = nullptr;
  std::deque<uint32_t> answeredIds_;
  bool takeScheduled_ = false;
};

}  // namespace velmora::console
