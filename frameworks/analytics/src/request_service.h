#pragma once
// The dispatch engine, one per process: admits hits into the hit queue, sends the waiting hits
// in passes (started by the repeating dispatch timer or an explicit dispatch), moves each hit
// between waiting, in flight and pending by its result, and discards queued hits on opt-out.
// Locks, each recursive: the service's guard (queue creation, timer, interval, clean-up), the
// pending guard before the waiting guard, the in-flight set's own lock, one lock per pass.
// An opt-out reaches queued work too: an admission, a request start and a failed transfer each
// drop a hit handed over before an opt-out, even when the user has opted back in since.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hit_queue.h"
#include "serial_queue.h"
#include "statlyn4/environment.h"

class CGARequestService {
 public:
  static CGARequestService& getInstance();
  CGARequestService(const CGARequestService&) = delete;
  CGARequestService& operator=(const CGARequestService&) = delete;

  // Hands one hit over and returns at once. The secret is kept in memory under the id, never
  // with the hit.
  void sendPayload(const std::string& payload, const std::string& tid,
                   const std::optional<std::string>& apiSecret);

  // A change to true discards every stored hit not in flight before it returns, and refuses the
  // admissions and request starts of hits handed over before it.
  void setOptOut(bool on);
  void setDryRun(bool on) { dryRun_ = on; }
  void setAgreement(bool on) { agreement_ = on; }
  void setDispatchInterval(double seconds);
  bool optOut() const { return optOut_; }

  // Admits the hits handed over so far, then one send pass; completion runs once every request
  // it started, and every other one in flight, has reported.
  void dispatch(std::function<void()> completion);
  void requestAll(std::function<void()> completion = {});
  bool requestOne(const std::function<void()>& finish);
  bool isNetworkReachable() const;

  void startTimer();
  void stopTimer();
  bool hasTimer() const;

  void cleanQue(CGAQueue& queue);
  // The opt-out's clean-up: the waiting and pending hits and every stored hit not in flight.
  void cleanAllQue();
  void cleanAllCaches();

  CGASet& runQueue() { return runQueue_; }
  CGAQueue& waitQueue() { return waitQueue_; }
  CGAQueue& pendingQueue() { return pendingQueue_; }

  // Returns once the admissions and request starts submitted so far have run.
  void waitForQueues();

 private:
  CGARequestService() = default;
  ~CGARequestService() = default;
  void timerMethod() { requestAll(); }
  void makeQueues();  // the queueing and request queues, on first need
  void onResult(int code, const std::string& tid, const std::string& requestId, uint64_t optOutsThen,
                const std::function<void()>& finish);
  // True when the user has opted out since optOutsThen was read (an opt-in since does not count).
  bool optedOutSince(uint64_t optOutsThen) const { return optOut_ || optOuts_ != optOutsThen; }
  std::optional<std::string> secretOf(const std::string& tid);
  // Runs completion at once when no hit is in flight, else once the last one has reported.
  void whenNothingInFlight(std::function<void()> completion);

  mutable std::recursive_mutex guard_;
  std::atomic<bool> optOut_{true};
  // Changes of optOut_ to true so far; both change under guard_ and the pending and waiting guards.
  std::atomic<uint64_t> optOuts_{0};
  std::atomic<bool> dryRun_{false};
  std::atomic<bool> agreement_{false};
  double dispatchInterval_ = 120.0;  // under guard_
  CGASet runQueue_;
  CGAQueue waitQueue_;
  CGAQueue pendingQueue_;
  std::shared_ptr<velmora::analytics::RunLoop> timerLoop_;  // under guard_, with the timer
  std::optional<velmora::analytics::RunLoop::TimerId> timer_;
  std::mutex secretsMutex_;
  std::map<std::string, std::string> secrets_;
  std::vector<std::function<void()>> idleWaiters_;                  // under the waiting guard
  std::unique_ptr<velmora::analytics::SerialQueue> queueingQueue_;  // made on the first hand-over
  std::unique_ptr<velmora::analytics::SerialQueue> requestQueue_;
};
