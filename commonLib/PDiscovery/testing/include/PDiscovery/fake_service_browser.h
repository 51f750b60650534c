#pragma once
// A scripted service browser: delivers a batch of services (optionally ended by "all for now")
// over the first iterations, or nothing at all; or stops answering after its batch until the
// test releases it. Never touches the network.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PDiscovery/service_browser.h"
#include "admbase/replaceable.h"

namespace velmora::pdiscovery::test {

struct BrowsedService {
  std::string name, type, domain;
};

class FakeServiceBrowser : public IServiceBrowser {
 public:
  std::vector<BrowsedService> batch;
  bool endsBatch = true;  // false: the batch never ends (the timer or a cancel must)
  bool startFails = false;
  BrowseRefusal refusal = BrowseRefusal::Failed;  // why a start fails
  bool failsAfterBatch = false;
  bool hangsAfterBatch = false;  // the iteration that delivered the batch returns once released

  std::unique_ptr<IBrowseSession> start(const std::string& type, const std::string& domain,
                                        IBrowseEvents& events, BrowseRefusal* why) const override {
    {
      std::lock_guard lock(mutex_);
      started_.push_back(type + "|" + domain);
    }
    if (startFails) {
      *why = refusal;
      return nullptr;
    }
    return std::make_unique<Session>(*this, events);
  }

  std::vector<std::string> started() const {
    std::lock_guard lock(mutex_);
    return started_;
  }
  int wakeups() const { return wakeups_; }
  // Ends a hang (bounded at a minute in any case).
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    releasedSignal_.notify_all();
  }
  int sessionsEnded() const { return sessionsEnded_; }

 private:
  class Session : public IBrowseSession {
   public:
    Session(const FakeServiceBrowser& owner, IBrowseEvents& events) : owner_(owner), events_(events) {}
    ~Session() override { ++owner_.sessionsEnded_; }
    bool iterate(unsigned timeoutMs) override {
      if (!delivered_) {
        delivered_ = true;
        for (const BrowsedService& s : owner_.batch) events_.serviceFound(s.name, s.type, s.domain);
        if (owner_.failsAfterBatch) return false;
        if (owner_.hangsAfterBatch) {
          std::unique_lock lock(owner_.mutex_);
          owner_.releasedSignal_.wait_for(lock, std::chrono::minutes(1), [&] { return owner_.released_; });
          return true;
        }
        if (owner_.endsBatch) events_.allForNow();
        return true;
      }
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
      while (!woken_ && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      woken_ = false;
      return true;
    }
    void wakeup() override {
      woken_ = true;
      ++owner_.wakeups_;
    }

   private:
    const FakeServiceBrowser& owner_;
    IBrowseEvents& events_;
    bool delivered_ = false;
    std::atomic<bool> woken_{false};
  };

  mutable std::mutex mutex_;
  mutable std::condition_variable releasedSignal_;
  bool released_ = false;
  mutable std::vector<std::string> started_;
  mutable std::atomic<int> wakeups_{0};
  mutable std::atomic<int> sessionsEnded_{0};
};

// Makes a browser the Bonjour search's for the lifetime of this object.
using ScopedServiceBrowser = admbase::ScopedReplacement<IServiceBrowser, &setServiceBrowser>;

}  // namespace velmora::pdiscovery::test
