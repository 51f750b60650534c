#pragma once
// The context the status model and the validation call back with.
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

#include "presenters/OVMainPresenter.h"

// The models keep the context's address and may call back after the presenter has gone (a worker
// that missed the refresh's deadline), so contexts live as long as the process; the presenter
// forgets itself in them when it goes.
struct OVMainPresenter::CallbackContext {
  struct Snapshot {
    std::weak_ptr<const void> owner;
    OVMainPresenter* presenter = nullptr;
  };
  std::atomic<int64_t> answered{0};  // status answers counted for the progress

  void set(std::weak_ptr<const void> owner, OVMainPresenter* presenter) {
    std::lock_guard<std::mutex> lock(mutex_);
    owner_ = std::move(owner);
    presenter_ = presenter;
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
    return {owner_, presenter_};
  }

  static CallbackContext* make() {
    static std::mutex mutex;
    static std::deque<CallbackContext> contexts;
    std::lock_guard<std::mutex> lock(mutex);
    return &contexts.emplace_back();
  }

 private:
  mutable std::mutex mutex_;
  std::weak_ptr<const void> owner_;
  OVMainPresenter* presenter_ = nullptr;
  OVMainPresenterPrinterStatusDelegate* delegate_ = nullptr;
};
