#include "request_service.h"

#include "archive.h"
#include "cga_log.h"
#include "process_object.h"
#include "queueing.h"
#include "request.h"

using velmora::analytics::environment;
using velmora::analytics::SerialQueue;

namespace {

// The requests one pass started: the pass holds one count while it starts them, each request
// one more; the completion runs when the last count is given back.
struct Pass {
  std::recursive_mutex mutex;
  int counter = 0;
  std::function<void()> completion;

  void finish() {
    std::function<void()> done;
    {
      std::lock_guard lock(mutex);
      if (counter > 0 && --counter > 0) return;
      done = std::move(completion);
      completion = nullptr;
    }
    if (done) done();
  }
};

}  // namespace

namespace velmora::analytics {
ProcessObject<CGARequestService>& requestServiceObject() {
  static auto* object = new ProcessObject<CGARequestService>;
  return *object;
}
}  // namespace velmora::analytics

CGARequestService& CGARequestService::getInstance() {
  // Outlives every transfer.
  return velmora::analytics::requestServiceObject().get([] { return new CGARequestService; });
}

void CGARequestService::sendPayload(const std::string& payload, const std::string& tid,
                                    const std::optional<std::string>& apiSecret) {
  bool needsTimer = false;
  uint64_t optOuts = 0;
  {
    std::lock_guard lock(guard_);
    if (optOut_) {
      CGA_LOG(CGALogLevelInfo, "[CGARequestService::sendPayload] no send Payload reason optOut = true");
      return;
    }
    optOuts = optOuts_;
    makeQueues();
    needsTimer = !timer_;
  }
  if (apiSecret) {
    std::lock_guard lock(secretsMutex_);
    secrets_[tid] = *apiSecret;
  }
  auto operation = std::make_shared<CGAQueueing>(tid, payload, runQueue_, waitQueue_, pendingQueue_);
  operation->setAdmissionCheck([this, optOuts] { return !optedOutSince(optOuts); });
  if (needsTimer) {
    operation->setQueueingCallback([this] {
      CGA_LOG(CGALogLevelInfo, "called callback");
      std::lock_guard lock(guard_);
      if (dispatchInterval_ > 0) startTimer();
    });
  }
  std::lock_guard lock(guard_);
  queueingQueue_->async([operation] { operation->main(); });
}

void CGARequestService::makeQueues() {
  std::lock_guard lock(guard_);
  if (!queueingQueue_) queueingQueue_ = std::make_unique<SerialQueue>();
  if (!requestQueue_) requestQueue_ = std::make_unique<SerialQueue>();
}

void CGARequestService::setOptOut(bool on) {
  std::lock_guard lock(guard_);
  if (optOut_ == on) return;
  if (!on) {
    optOut_ = false;
    return;
  }
  // Under the guards an admission holds, so that one under way is done and then discarded here.
  std::lock_guard pendingGuard(pendingQueue_.guard());
  std::lock_guard waitGuard(waitQueue_.guard());
  ++optOuts_;
  optOut_ = true;
  cleanAllQue();
}

void CGARequestService::setDispatchInterval(double seconds) {
  std::lock_guard lock(guard_);
  if (seconds == dispatchInterval_) {
    CGA_LOG(CGALogLevelInfo, "no changed(same interval)");
    return;
  }
  dispatchInterval_ = seconds;
  if (seconds <= 0) {
    CGA_LOG(CGALogLevelInfo, "stop timer");
    stopTimer();
  } else if (timer_) {
    stopTimer();
    startTimer();
  }
}

void CGARequestService::startTimer() {
  std::lock_guard lock(guard_);
  if (!(dispatchInterval_ > 0) || timer_) return;
  CGA_LOG(CGALogLevelInfo, "dispatchInterval[%f]", dispatchInterval_);
  timerLoop_ = environment()->runLoop;
  timer_ = timerLoop_->addRepeatingTimer(dispatchInterval_, [this] { timerMethod(); });
}

void CGARequestService::stopTimer() {
  std::lock_guard lock(guard_);
  if (!timer_) return;
  CGA_LOG(CGALogLevelInfo, "stop timer");
  timerLoop_->cancelTimer(*timer_);
  timer_.reset();
  timerLoop_.reset();
}

bool CGARequestService::hasTimer() const {
  std::lock_guard lock(guard_);
  return timer_.has_value();
}

// Every hit handed over before the dispatch is sent by it: the pass starts once the admissions
// queued so far are in the waiting queue, and its completion waits for the hits a timer's pass
// has in flight as well (nobody else waits for those, and at quit the process would end first).
void CGARequestService::dispatch(std::function<void()> completion) {
  SerialQueue* queueing = nullptr;
  {
    std::lock_guard lock(guard_);
    queueing = queueingQueue_.get();
  }
  if (queueing) queueing->waitUntilIdle();  // not under the guard: an admission's callback takes it
  requestAll(
      [this, completion = std::move(completion)]() mutable { whenNothingInFlight(std::move(completion)); });
}

void CGARequestService::whenNothingInFlight(std::function<void()> completion) {
  if (!completion) return;
  {
    std::lock_guard waitGuard(waitQueue_.guard());
    if (runQueue_.count() > 0) {
      idleWaiters_.push_back(std::move(completion));
      return;
    }
  }
  completion();
}

void CGARequestService::requestAll(std::function<void()> completion) {
  {
    std::lock_guard pendingGuard(pendingQueue_.guard());
    if (pendingQueue_.count() > 0) {
      std::lock_guard waitGuard(waitQueue_.guard());
      if (std::optional<CGAQueuedHit> hit = pendingQueue_.dequeue()) waitQueue_.enqueue(*hit);
    }
  }
  if (!agreement_) {
    CGA_LOG(CGALogLevelInfo, "[CGARequestService::dispatch] don't agree");
    if (completion) completion();
    return;
  }
  if (!isNetworkReachable()) {
    CGA_LOG(CGALogLevelInfo, "[CGARequestService::dispatch] network no alive");
    if (completion) completion();
    return;
  }
  auto pass = std::make_shared<Pass>();
  pass->completion = std::move(completion);
  const std::function<void()> finish = [pass] { pass->finish(); };
  std::lock_guard lock(pass->mutex);
  do {
    ++pass->counter;
  } while (requestOne(finish));
  finish();  // gives back the count of the last round, which started nothing
}

bool CGARequestService::isNetworkReachable() const {
  if (environment()->networkReachable()) return true;
  CGA_LOG(CGALogLevelInfo, "Network is not alive");
  return false;
}

std::optional<std::string> CGARequestService::secretOf(const std::string& tid) {
  std::lock_guard lock(secretsMutex_);
  auto it = secrets_.find(tid);
  if (it == secrets_.end()) return std::nullopt;
  return it->second;
}

bool CGARequestService::requestOne(const std::function<void()>& finish) {
  CGAQueuedHit hit;
  uint64_t optOuts = 0;
  {
    std::lock_guard waitGuard(waitQueue_.guard());
    std::optional<CGAQueuedHit> next = waitQueue_.dequeue();
    if (!next) {
      CGA_LOG(CGALogLevelInfo, "no contents");
      return false;
    }
    hit = std::move(*next);
    optOuts = optOuts_;
    runQueue_.add(hit);
  }
  auto request =
      std::make_shared<CGARequest>(hit.tid, hit.key, hit.payload, secretOf(hit.tid), dryRun_.load());
  request->setRequestCallback(
      [this, finish, optOuts](int code, const std::string& tid, const std::string& requestId) {
        onResult(code, tid, requestId, optOuts, finish);
      });
  // The request starts later, on the request queue: consent or the opt-out may have changed.
  request->setSendCheck([this, optOuts] { return !optedOutSince(optOuts) && agreement_; });
  std::lock_guard lock(guard_);
  makeQueues();
  requestQueue_->async([request] { request->main(); });
  return true;
}

void CGARequestService::onResult(int code, const std::string& tid, const std::string& requestId,
                                 uint64_t optOutsThen, const std::function<void()>& finish) {
  CGA_LOG(CGALogLevelInfo, "result[%d] tid[%s] requestId[%s]", code, tid.c_str(), requestId.c_str());
  if (code == 1) {
    std::lock_guard waitGuard(waitQueue_.guard());
    CGAQueuedHit hit;
    if (runQueue_.remove(requestId, tid, &hit)) {
      CGA_LOG(CGALogLevelInfo, "remove from runQueue, requestId[%s]", requestId.c_str());
      CGAArchive::deleteStoredHit(hit);
    } else {
      CGA_LOG(CGALogLevelError, "not found in runQueue, requestId[%s]", requestId.c_str());
    }
  } else if (code == 0 || code == 2) {
    std::lock_guard pendingGuard(pendingQueue_.guard());
    std::lock_guard waitGuard(waitQueue_.guard());
    CGAQueuedHit hit;
    if (!runQueue_.remove(requestId, tid, &hit)) {
      CGA_LOG(CGALogLevelError, "not found in runQueue, requestId[%s]", requestId.c_str());
    } else if (optedOutSince(optOutsThen)) {
      // Kept pending, it would go out at the next opt-in.
      CGA_LOG(CGALogLevelInfo, "discard by optOut, requestId[%s]", requestId.c_str());
      CGAArchive::deleteStoredHit(hit);
    } else {
      CGA_LOG(CGALogLevelInfo, "move to waitQueue from runQueue, requestId[%s]", requestId.c_str());
      pendingQueue_.enqueue(hit);
    }
  } else {
    CGA_LOG(CGALogLevelError, "unknown result code");
  }
  std::vector<std::function<void()>> idle;
  {
    std::lock_guard waitGuard(waitQueue_.guard());
    if (runQueue_.count() == 0) idle.swap(idleWaiters_);
  }
  if (finish) finish();
  for (std::function<void()>& waiter : idle) waiter();
}

void CGARequestService::cleanQue(CGAQueue& queue) {
  std::lock_guard queueGuard(queue.guard());
  while (std::optional<CGAQueuedHit> hit = queue.dequeue()) CGAArchive::deleteStoredHit(*hit);
}

// Done before the opt-out returns, not on a queue of its own: a hit that outlived it there would
// be sent once the user opts back in, and at quit the process may end before such a queue runs.
void CGARequestService::cleanAllQue() {
  CGA_LOG(CGALogLevelInfo, "discard by cleanAllQueAsync");
  std::lock_guard lock(guard_);
  std::lock_guard pendingGuard(pendingQueue_.guard());
  std::lock_guard waitGuard(waitQueue_.guard());
  stopTimer();
  cleanQue(waitQueue_);
  cleanQue(pendingQueue_);
  // Stored hits no queue has loaded (of another id, or past the cap) were handed over before the
  // opt-out as well. Those in flight keep their files until their transfers end.
  CGAArchive::deleteAllData(runQueue_.paths());
  startTimer();
}

void CGARequestService::cleanAllCaches() { CGAArchive::deleteAllData(); }

void CGARequestService::waitForQueues() {
  SerialQueue* queueing = nullptr;
  SerialQueue* requests = nullptr;
  {
    std::lock_guard lock(guard_);
    queueing = queueingQueue_.get();
    requests = requestQueue_.get();
  }
  if (queueing) queueing->waitUntilIdle();
  if (requests) requests->waitUntilIdle();
}
