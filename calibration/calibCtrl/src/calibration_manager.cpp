#include "calibCtrl/calibration_manager.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <set>
#include <system_error>
#include <thread>

#include "calibCtrl/logger.h"
#include "calibCtrl/services.h"
#include "calibCtrl/string_util.h"
#include "calibration_reference.h"

using velmora::calibctrl::CalibrationReference;
using velmora::calibctrl::releaseCalibration;
using velmora::calibctrl::shareReference;

namespace velmora::calibctrl {

// The manager's detached worker threads: the jobs they work on, so that destruction can make
// those jobs ghosts and wait for the threads. Shared with the threads, which only touch it (and
// their job) once they have finished, so a thread that outlives the wait never reaches a freed
// manager.
struct WorkerTracker {
  std::mutex mutex;
  std::condition_variable idle;
  std::multiset<CCalibration*> jobs;
};

}  // namespace velmora::calibctrl

namespace {

constexpr int kQueueCapacity = 1000;

// A kind no operation changes any more: the job's printer is free for the job waiting for it.
bool isFinalKind(CCalibrationStatus::Kind kind) {
  switch (kind) {
    case CCalibrationStatus::kCalibrationStatusCompleted:
    case CCalibrationStatus::kCalibrationStatusFailed:
    case CCalibrationStatus::kCalibrationStatusCanceled:
    case CCalibrationStatus::kCalibrationStatusInterrupted:
    case CCalibrationStatus::kCalibrationStatusOther:
    case CCalibrationStatus::kCalibrationStatusDeviceMismatch:
    case CCalibrationStatus::kCalibrationStatusWarning: return true;
    default: return false;
  }
}

// An asynchronous job the printer runs or holds: every reload asks the printer for it.
bool isAskedAgainAtReload(const CCalibration* calibration) {
  const CCalibrationStatus::Kind kind = calibration->getKind();
  const bool printerActive = kind == CCalibrationStatus::kCalibrationStatusProcessing ||
                             kind == CCalibrationStatus::kCalibrationStatusStopped ||
                             kind == CCalibrationStatus::kCalibrationStatusCanceling;
  return printerActive && calibration->getConnectInfo().getSyncType() == CConnectInfo::kSyncTypeAsync;
}

void logNullCalibration() {
  CALIB_ERROR(CError(CError::kModuleCalibCtrl, CError::kCategoryNullArgument, "calibration is null."));
}

void logAlreadyDeleted() { CALIB_INFO(nullptr, "calibration is already deleted."); }

}  // namespace

CCalibrationManager::CCalibrationManager()
    : workers_(std::make_shared<velmora::calibctrl::WorkerTracker>()),
      callbackQueue_(1, kQueueCapacity),
      startQueue_(1, kQueueCapacity) {}

CCalibrationManager::CCalibrationManager(unsigned maxManaged, unsigned maxTotal) : CCalibrationManager() {
  setNumMngCalibMax(maxManaged);
  setNumTotalCalibMax(maxTotal);
}

namespace {

// Calls pump until done() or the deadline, waiting briefly between calls; done() at the end.
bool pumpUntil(const std::function<void()>& pump, std::chrono::steady_clock::time_point deadline,
               const std::function<bool()>& done) {
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    if (pump) pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Runs everything queued before it, then the marker: true once the queue had nothing left behind
// the marker.
bool drainQueue(COperationQueue& queue, const std::function<void()>& pump,
                std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    auto reached = std::make_shared<std::atomic<bool>>(false);
    queue.enqueueWithoutWaiting(std::make_unique<COperation>([reached] { *reached = true; }));
    if (!pumpUntil(pump, deadline, [&] { return reached->load(); })) return false;
    if (queue.countOperations() == 0) return true;
  }
}

}  // namespace

bool CCalibrationManager::shutdown(const std::function<void()>& pumpEvents, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  // Start requests already queued may still ask the delegate; they start no worker any more.
  bool drained = drainQueue(startQueue_, pumpEvents, deadline);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (CCalibration* job : list_) {
      job->setDelegate(nullptr);
      job->toGohst();
    }
  }
  {
    std::lock_guard<std::mutex> lock(workers_->mutex);
    for (CCalibration* job : workers_->jobs) {
      job->setDelegate(nullptr);
      job->toGohst();
    }
  }
  const std::shared_ptr<velmora::calibctrl::WorkerTracker> tracker = workers_;
  drained = drained && pumpUntil(pumpEvents, deadline, [&] {
              std::lock_guard<std::mutex> lock(tracker->mutex);
              return tracker->jobs.empty();
            });
  // The workers' last reports are queued by now: they reach the delegate before it is let go.
  drained = drained && drainQueue(callbackQueue_, pumpEvents, deadline);
  if (!drained) {
    CALIB_ERROR(CError(CError::kModuleCalibCtrl, CError::kCategoryOperationFailed,
                       tagged("shutdown: still running after the time limit.")));
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  delegate_ = nullptr;
  return true;
}

CCalibrationManager::~CCalibrationManager() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    for (CCalibration* job : list_) {
      job->setDelegate(nullptr);
      job->toGohst();
    }
  }
  {
    std::unique_lock<std::mutex> lock(workers_->mutex);
    for (CCalibration* job : workers_->jobs) {
      job->setDelegate(nullptr);
      job->toGohst();
    }
    if (!workers_->idle.wait_for(lock, kWorkerShutdownWait, [&] { return workers_->jobs.empty(); })) {
      CALIB_ERROR(CError(CError::kModuleCalibCtrl, CError::kCategoryOperationFailed,
                         tagged("worker threads still running:" + std::to_string(workers_->jobs.size()))));
    }
  }
  startQueue_.stop();
  callbackQueue_.stop();
  std::vector<CCalibration*> listed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    delegate_ = nullptr;
    listed.swap(list_);
  }
  for (CCalibration* job : listed) {
    const unsigned count = job->release();
    if (count == 0) {
      delete job;
    } else {
      CALIB_ERROR(
          CError(CError::kCategoryDefault,
                 "CCalibration::release() returned Unexpected value. refCnt:" + std::to_string(count)));
    }
  }
}

// ---- settings ----

void CCalibrationManager::setNumMngCalibMax(unsigned maximum) {
  std::lock_guard<std::mutex> lock(mutex_);
  maxManaged_ = std::min(maximum, kMaxCalibrationLimit);
}

void CCalibrationManager::setNumTotalCalibMax(unsigned maximum) {
  std::lock_guard<std::mutex> lock(mutex_);
  maxTotal_ = std::min(maximum, kMaxCalibrationLimit);
}

unsigned CCalibrationManager::getNumMngCalibMax() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return maxManaged_;
}

unsigned CCalibrationManager::getNumTotalCalibMax() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return maxTotal_;
}

void CCalibrationManager::setDelegate(ICalibrationManagerDelegate* delegate) {
  std::lock_guard<std::mutex> lock(mutex_);
  delegate_ = delegate;
}

ICalibrationManagerDelegate* CCalibrationManager::getDelegate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return delegate_;
}

bool CCalibrationManager::isExecutingKind(Kind kind) {
  return kind == CCalibrationStatus::kCalibrationStatusProcessing ||
         kind == CCalibrationStatus::kCalibrationStatusStopped ||
         kind == CCalibrationStatus::kCalibrationStatusCanceling ||
         kind == CCalibrationStatus::kCalibrationStatusUpdating ||
         kind == CCalibrationStatus::kCalibrationStatusStarting;
}

std::string CCalibrationManager::tagged(const std::string& text) const {
  return string_util::stringByPrependingObjectAddress(this, text, '@');
}

// ---- the list ----

std::vector<CalibrationReference> CCalibrationManager::retainedSnapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<CalibrationReference> snapshot;
  snapshot.reserve(list_.size());
  for (CCalibration* job : list_) snapshot.push_back(CalibrationReference::retain(job));
  return snapshot;
}

CalibrationReference CCalibrationManager::retainIfListed(CCalibration* calibration) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const bool listed = std::find(list_.begin(), list_.end(), calibration) != list_.end();
  return listed ? CalibrationReference::retain(calibration) : CalibrationReference();
}

std::vector<CCalibration*> CCalibrationManager::getRetainedCalibrationList() const {
  std::vector<CCalibration*> retained;
  for (CalibrationReference& reference : retainedSnapshot()) retained.push_back(reference.detach());
  return retained;
}

bool CCalibrationManager::addCalibration(CCalibration* calibration, Reference& handed) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (CCalibration* job : list_) {
    if (job->isSame(calibration)) return false;
  }
  // The list holds one reference: the handed one, or a new one for a job nobody handed over.
  if (handed.get() == calibration) {
    handed.detach();
  } else {
    calibration->retain();
  }
  list_.push_back(calibration);
  calibration->setRequestDateTime(velmora::calibctrl::nowSeconds());
  return true;
}

unsigned CCalibrationManager::countManagingCalib() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<unsigned>(std::count_if(list_.begin(), list_.end(), [](CCalibration* job) {
    const Kind kind = job->getKind();
    return isExecutingKind(kind) || kind == CCalibrationStatus::kCalibrationStatusReady;
  }));
}

bool CCalibrationManager::canStartCalibration(CCalibration* calibration) {
  if (!calibration) return false;
  // The same-printer test may ask the printers for their addresses: it runs on a retained copy
  // of the list, outside the lock.
  for (const CalibrationReference& other : retainedSnapshot()) {
    if (other.get()->isSame(calibration) || !isExecutingKind(other.get()->getKind())) continue;
    if (calibration->isEqualPrinter(other.get())) return false;
  }
  return true;
}

CalibrationReference CCalibrationManager::findReadyCalibration(CCalibration* calibration) {
  if (!calibration) {
    logNullCalibration();
    return {};
  }
  for (CalibrationReference& other : retainedSnapshot()) {
    if (other.get()->getKind() != CCalibrationStatus::kCalibrationStatusReady) continue;
    if (calibration->isEqualPrinter(other.get())) return std::move(other);
  }
  return {};
}

bool CCalibrationManager::hasUpdatingCalibration() const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (CCalibration* job : list_) {
    if (job->getStatus().isUpdating()) {
      CALIB_DEBUG(nullptr, "found the calibration in updating:" + job->getDescription());
      return true;
    }
  }
  return false;
}

bool CCalibrationManager::IsConnecting() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::any_of(list_.begin(), list_.end(), [](CCalibration* job) { return job->IsConnecting(); });
}

bool CCalibrationManager::hasCalibrationOnStatus(Kind kind) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::any_of(list_.begin(), list_.end(), [&](CCalibration* job) { return job->getKind() == kind; });
}

std::string CCalibrationManager::getDescription() const {
  std::vector<std::string> descriptions;
  for (const CalibrationReference& job : retainedSnapshot())
    descriptions.push_back(job.get()->getDescription());
  return string_util::mapToDescription({{"calibrations", string_util::vectorToDescription(descriptions)}});
}

bool CCalibrationManager::calibrationIsNeedUpdateStatus(CCalibration* calibration) const {
  if (calibration->getStatus().isUpdating()) {
    CALIB_DEBUG(nullptr, "status is already updating. calibration:" + calibration->getDescription());
    return false;
  }
  return calibration->isNeedUpdateStatus();
}

void CCalibrationManager::trimTotal() {
  CalibrationReference oldest;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (list_.size() <= maxTotal_) return;
    for (CCalibration* job : list_) {
      if (!isExecutingKind(job->getKind())) {
        oldest = CalibrationReference::retain(job);
        break;
      }
    }
  }
  if (oldest) deleteCalibration(oldest.get());
}

// ---- worker threads and reports ----

bool CCalibrationManager::spawnWorker(CCalibration* calibration, void (*work)(CCalibration*, bool),
                                      bool flag) {
  std::shared_ptr<velmora::calibctrl::WorkerTracker> tracker = workers_;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closing_) return false;
    calibration->retain();
    std::lock_guard<std::mutex> trackerLock(tracker->mutex);
    tracker->jobs.insert(calibration);
  }
  try {
    std::thread([tracker, calibration, work, flag] {
      try {
        work(calibration, flag);
      } catch (...) {  // the thread always lets its job and the tracker go
        CALIB_ERROR(CError(CError::kModuleCalibCtrl, CError::kCategoryOperationFailed, "worker threw."));
      }
      {
        std::lock_guard<std::mutex> lock(tracker->mutex);
        tracker->jobs.erase(tracker->jobs.find(calibration));
        tracker->idle.notify_all();
      }
      releaseCalibration(calibration);
    }).detach();
    return true;
  } catch (const std::system_error& error) {
    {
      std::lock_guard<std::mutex> lock(tracker->mutex);
      tracker->jobs.erase(tracker->jobs.find(calibration));
      tracker->idle.notify_all();
    }
    releaseCalibration(calibration);
    CALIB_ERROR(
        CError(CError::kModuleCalibCtrl, CError::kCategoryOperationFailed,
               tagged("pthread_create() failed:" + std::to_string(error.code().value())) + getDescription()));
    return false;
  }
}

void CCalibrationManager::queueReport(CCalibration* calibration, std::function<void(CCalibration*)> report) {
  auto held = shareReference(CalibrationReference::retain(calibration));
  callbackQueue_.enqueueWithoutWaiting(
      std::make_unique<COperation>([held, report = std::move(report)] { report(held->get()); }));
}

template <class Call>
void CCalibrationManager::withDelegate(const Call& call) {
  ICalibrationManagerDelegate* delegate = getDelegate();
  if (!delegate) return;
  CALIB_DEBUG(nullptr, "delegation start");
  call(delegate);
  CALIB_DEBUG(nullptr, "delegation end");
}

void CCalibrationManager::reportStatusDidUpdate(CCalibration* calibration) {
  withDelegate([&](ICalibrationManagerDelegate* d) { d->calibrationStatusDidUpdate(this, calibration); });
}

void CCalibrationManager::queueStatusReport(CCalibration* calibration) {
  queueReport(calibration, [this](CCalibration* job) { reportStatusDidUpdate(job); });
}

void CCalibrationManager::startReadyCalibrationOfSamePrinter(CCalibration* calibration) {
  CalibrationReference ready = findReadyCalibration(calibration);
  if (!ready) return;
  CALIB_INFO(nullptr, "start ready calibration:" + ready.get()->getDescription());
  enqueueStart(ready.get(), false);
}

// ---- start requests ----

void CCalibrationManager::startCalibration(CCalibration* calibration) { enqueueStart(calibration, true); }

void CCalibrationManager::enqueueStart(CCalibration* calibration, bool handsReference) {
  // The request holds a reference of its own; a handed reference stays with it until the job is
  // listed, and goes with the request when the job is refused or dropped.
  auto request = shareReference(CalibrationReference::retain(calibration));
  auto handed =
      shareReference(handsReference ? CalibrationReference::adopt(calibration) : CalibrationReference());
  startQueue_.enqueueWithoutWaiting(
      std::make_unique<COperation>([this, request, handed] { runStartRequest(request->get(), handed); }));
}

void CCalibrationManager::runStartRequest(CCalibration* calibration, std::shared_ptr<Reference> handed) {
  if (!calibration) {
    logNullCalibration();
    withDelegate([&](ICalibrationManagerDelegate* d) {
      d->calibrationDidFailStarting(this, nullptr,
                                    ICalibrationManagerDelegate::kStartCalibrationErrorNullCalibration);
    });
    return;
  }
  const unsigned managed = countManagingCalib();
  if (managed >= getNumMngCalibMax() || managed >= getNumTotalCalibMax()) {
    queueReport(calibration, [this, handed](CCalibration* job) {
      withDelegate([&](ICalibrationManagerDelegate* d) {
        d->calibrationDidFailStarting(this, job, ICalibrationManagerDelegate::kStartCalibrationErrorLimit);
      });
      handed->reset();  // a job that is not listed is dropped; a listed one stays
    });
    return;
  }
  const Kind kind = calibration->getKind();
  if (kind != CCalibrationStatus::kCalibrationStatusInit &&
      kind != CCalibrationStatus::kCalibrationStatusReady) {
    queueStartFailure(calibration);  // a job that is under way already keeps its kind
  } else if (canStartCalibration(calibration)) {
    calibration->updateStatus(CCalibrationStatus::kCalibrationStatusStarting);
    addCalibration(calibration, *handed);
    queueStatusReport(calibration);
    CALIB_INFO(nullptr, "start calibration:" + calibration->getDescription());
    calibration->setDelegate(this);
    if (!spawnWorker(
            calibration, [](CCalibration* job, bool) { job->start(); }, false)) {
      calibrationStartDidFail(calibration);
      return;
    }
  } else {
    CALIB_INFO(nullptr, "ready calibration:" + calibration->getDescription());
    bool keep = true;
    withDelegate(
        [&](ICalibrationManagerDelegate* d) { keep = d->calibrationHasBeenStarted(this, calibration); });
    if (!keep) {
      deleteCalibration(calibration);
    } else if (calibration->ready()) {
      addCalibration(calibration, *handed);
      queueStatusReport(calibration);
    }
  }
  trimTotal();
}

// ---- cancel, delete, status ----

void CCalibrationManager::cancelCalibration(CCalibration* calibration) {
  if (!calibration) return logNullCalibration();
  CalibrationReference listed = retainIfListed(calibration);
  if (!listed) return logAlreadyDeleted();
  if (!calibration->beginCancel()) {
    CALIB_DEBUG(nullptr, "calibration on cancellation.");
    return;
  }
  CALIB_INFO(nullptr, "cancel calibration:" + calibration->getDescription());
  calibration->setDelegate(this);
  auto cancel = [](CCalibration* job, bool) {
    job->cancel();
    job->endCancel();
  };
  if (!spawnWorker(calibration, cancel, false)) {
    calibration->endCancel();
    calibrationCancelDidFail(calibration);
  }
}

void CCalibrationManager::deleteCalibration(CCalibration* calibration) {
  if (!calibration) return logNullCalibration();
  std::shared_ptr<Reference> listReference;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = std::find(list_.begin(), list_.end(), calibration);
    if (found != list_.end()) {
      list_.erase(found);
      listReference = shareReference(CalibrationReference::adopt(calibration));
    }
  }
  if (!listReference) return logAlreadyDeleted();
  CALIB_INFO(nullptr, "delete calibration:" + calibration->getDescription());
  queueReport(calibration, [this, listReference](CCalibration* job) {
    withDelegate([&](ICalibrationManagerDelegate* d) { d->calibrationDidDelete(this, job); });
    job->setDelegate(nullptr);
    job->toGohst();
    listReference->reset();
  });
}

void CCalibrationManager::UpdateOneCalibStatus(CCalibration* calibration, bool awake) {
  calibration->setDelegate(this);
  // Marked before the thread exists, so that no second status query is started meanwhile.
  calibration->getStatus().setUpdating(true);
  auto query = [](CCalibration* job, bool wake) {
    if (wake) {
      job->awake();
    } else {
      job->updateExecStatus();
    }
    job->getStatus().setUpdating(false);
  };
  if (!spawnWorker(calibration, query, awake)) {
    calibration->getStatus().setUpdating(false);
    calibrationStartDidFail(calibration);
  }
}

void CCalibrationManager::startUpdateCalibrationStatusAll() {
  const std::vector<CalibrationReference> listed = retainedSnapshot();
  size_t asked = 0;
  for (const CalibrationReference& reference : listed) {
    CCalibration* job = reference.get();
    CALIB_DEBUG(nullptr, "update calibration:" + job->getDescription());
    if (!calibrationIsNeedUpdateStatus(job)) continue;
    ++asked;
    CError error;
    if (job->canGetJobExecStatus(error)) {
      UpdateOneCalibStatus(job, false);
    } else {
      job->updateStatus(CCalibrationStatus::kCalibrationStatusFailed);
      calibrationAwakeDidFail(job, error);
    }
  }
  CALIB_INFO(nullptr, "update calibration status. listed:" + std::to_string(listed.size()) +
                          " asked:" + std::to_string(asked));
}

void CCalibrationManager::awakeCalibrations(const std::vector<CCalibration*>& calibrations,
                                            unsigned timeLimitMinutes) {
  // The list never holds more than its maximum: of the jobs that would be listed, the oldest
  // beyond what is left of it are dropped (the saved list is oldest first).
  size_t wouldList = 0;
  for (CCalibration* restored : calibrations) {
    const Kind kind = restored ? restored->getKind() : CCalibrationStatus::kCalibrationStatusInit;
    if (kind != CCalibrationStatus::kCalibrationStatusReady &&
        kind != CCalibrationStatus::kCalibrationStatusInit && restored->isNeedsAwake(timeLimitMinutes))
      ++wouldList;
  }
  size_t room = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    room = maxTotal_ > list_.size() ? maxTotal_ - list_.size() : 0;
  }
  size_t beyond = wouldList > room ? wouldList - room : 0;
  if (beyond > 0)
    CALIB_INFO(nullptr, "restored calibrations beyond the maximum of listed jobs are dropped. count:" +
                            std::to_string(beyond));
  // A list of any length: one line per job at debug level, and lines that sum them up.
  size_t listed = 0;
  size_t dropped = 0;
  std::map<int32_t, size_t> illegalKinds;
  for (CCalibration* restored : calibrations) {
    if (!restored) continue;
    CalibrationReference owned = CalibrationReference::adopt(restored);
    ++dropped;  // until listed
    const Kind kind = restored->getKind();
    if (beyond > 0 && kind != CCalibrationStatus::kCalibrationStatusReady &&
        kind != CCalibrationStatus::kCalibrationStatusInit && restored->isNeedsAwake(timeLimitMinutes)) {
      --beyond;
      continue;
    }
    if (kind == CCalibrationStatus::kCalibrationStatusReady ||
        kind == CCalibrationStatus::kCalibrationStatusInit) {
      ++illegalKinds[static_cast<int32_t>(kind)];
      continue;
    }
    if (kind == CCalibrationStatus::kCalibrationStatusStarting) {
      restored->updateStatus(CCalibrationStatus::kCalibrationStatusCanceled);
    }
    if (!restored->isNeedsAwake(timeLimitMinutes)) continue;
    const Kind current = restored->getKind();
    if (current == CCalibrationStatus::kCalibrationStatusProcessing ||
        current == CCalibrationStatus::kCalibrationStatusStopped ||
        current == CCalibrationStatus::kCalibrationStatusCanceling) {
      restored->updateStatus(CCalibrationStatus::kCalibrationStatusUpdating);
    }
    if (!addCalibration(restored, owned)) continue;  // the same job twice: dropped
    --dropped;
    ++listed;
    CALIB_DEBUG(nullptr, "awake calibration:" + restored->getDescription());
    if (restored->getKind() != CCalibrationStatus::kCalibrationStatusUpdating) {
      calibrationAwakeDidFinish(restored);
      continue;
    }
    CError error;
    if (restored->canGetJobExecStatus(error)) {
      UpdateOneCalibStatus(restored, true);
    } else {
      restored->updateStatus(CCalibrationStatus::kCalibrationStatusFailed);
      calibrationAwakeDidFail(restored, error);
    }
  }
  for (const auto& [kind, count] : illegalKinds) {
    CALIB_ERROR(CError(
        CError::kCategoryDefault,
        "illegal calibration status kind. kind:" + std::to_string(kind) + " count:" + std::to_string(count)));
  }
  CALIB_INFO(nullptr, "restored calibrations. listed:" + std::to_string(listed) +
                          " dropped:" + std::to_string(dropped));
}

// ---- the jobs' reports ----

void CCalibrationManager::calibrationAwakeDidFinish(CCalibration* calibration) {
  calibrationUpdateStatusDidFinish(calibration);
}

void CCalibrationManager::calibrationAwakeDidFail(CCalibration* calibration, const CError& error) {
  if (calibration->getConnectInfo().getSyncType() != CConnectInfo::kSyncTypeSync) {
    return calibrationUpdateStatusDidFail(calibration, error);
  }
  queueReport(calibration, [this](CCalibration* job) {
    deleteCalibration(job);
    startReadyCalibrationOfSamePrinter(job);
  });
}

void CCalibrationManager::calibrationStartDidFinish(CCalibration* calibration) {
  queueStatusReport(calibration);
}

void CCalibrationManager::calibrationStartDidFail(CCalibration* calibration) {
  // A start that failed never keeps its printer blocked.
  if (calibration->getKind() == CCalibrationStatus::kCalibrationStatusStarting) {
    calibration->updateStatus(CCalibrationStatus::kCalibrationStatusFailed);
  }
  queueStartFailure(calibration);
}

void CCalibrationManager::queueStartFailure(CCalibration* calibration) {
  queueReport(calibration, [this](CCalibration* job) {
    reportStatusDidUpdate(job);
    startReadyCalibrationOfSamePrinter(job);
  });
}

void CCalibrationManager::calibrationCancelDidFinish(CCalibration* calibration) {
  queueFinalStatusReport(calibration);
}

void CCalibrationManager::calibrationCancelDidFail(CCalibration* calibration) {
  queueFinalStatusReport(calibration);
}

void CCalibrationManager::calibrationUpdateStatusDidFinish(CCalibration* calibration) {
  queueFinalStatusReport(calibration);
}

void CCalibrationManager::queueFinalStatusReport(CCalibration* calibration) {
  queueReport(calibration, [this](CCalibration* job) {
    reportStatusDidUpdate(job);
    if (isFinalKind(job->getKind())) startReadyCalibrationOfSamePrinter(job);
  });
}

void CCalibrationManager::calibrationUpdateStatusDidFail(CCalibration* calibration, const CError& error) {
  // An asynchronous job the printer runs keeps its kind when its status could not be learnt: the
  // next reload asks again. A restored job still being checked (no reload asks for it) and a
  // synchronous one (its call followed the print) are not left executing: their printer would
  // stay blocked.
  if (isExecutingKind(calibration->getKind()) && !isAskedAgainAtReload(calibration))
    calibration->updateStatus(CCalibrationStatus::kCalibrationStatusFailed);
  const uint32_t code = error.getCode();
  queueReport(calibration, [this, code](CCalibration* job) {
    if (code == velmora::calibinfomng::kJobUnknown) {
      deleteCalibration(job);
    } else {
      reportStatusDidUpdate(job);
    }
    if (isFinalKind(job->getKind())) startReadyCalibrationOfSamePrinter(job);
  });
}

// ---- printer queries for the runner ----

namespace {

struct QueryLog {
  const char* start;
  const char* end;
  const char* failure;
};

// Logs the call around `query`, which returns the service result.
template <class Query>
unsigned loggedQuery(const CConnectInfo& connectInfo, const QueryLog& texts, Query query) {
  const CLogger::Options options{{"connect info", connectInfo.getDescription()}};
  CALIB_API(texts.start, &options, "");
  std::unique_ptr<velmora::calibinfomng::ICalibInfoMng> service = velmora::calibctrl::makeCalibInfoMng();
  const unsigned result =
      service ? query(*service, connectInfo.toPrinterPort()) : velmora::calibinfomng::kCalibInfoFailed;
  CALIB_INFO(nullptr, texts.end);
  if (result != velmora::calibinfomng::kCalibInfoOk) {
    CALIB_ERROR(CError(CError::kCategoryDefault, texts.failure + std::to_string(result)));
  }
  return result;
}

}  // namespace

int CCalibrationManager::GetMACAddressAndModel(const CConnectInfo& connectInfo, std::string& model,
                                               std::vector<std::string>& macAddresses,
                                               const std::string& printerId) {
  macAddresses.clear();
  velmora::calibinfomng::TextPairs pairs;
  std::string readModel;
  const unsigned result = loggedQuery(
      connectInfo,
      {"GetMACAddressAndModel start", "GetMACAddressAndModel end", "GetMACAddressAndModel did fail. code:"},
      [&](velmora::calibinfomng::ICalibInfoMng& service, const velmora::calibinfomng::PrinterPort& port) {
        return service.GetMACAddressAndModel(port, &pairs, &readModel, printerId);
      });
  if (result == velmora::calibinfomng::kCalibInfoCommunication) return 2;
  if (result != velmora::calibinfomng::kCalibInfoOk) return 3;
  for (const auto& pair : pairs) macAddresses.push_back(pair.second);
  model = readModel;
  return 1;
}

int CCalibrationManager::printerIsSupportedCalibrationExec(const CConnectInfo& connectInfo,
                                                           const std::string& printerId) {
  bool supported = false;
  const unsigned result = loggedQuery(
      connectInfo,
      {"IsSupportedCalibrationExec start", "IsSupportedCalibrationExec end",
       "IsSupportedCalibrationExec did fail. code:"},
      [&](velmora::calibinfomng::ICalibInfoMng& service, const velmora::calibinfomng::PrinterPort& port) {
        return service.IsSupportedCalibrationExec(port, &supported, printerId);
      });
  if (result == velmora::calibinfomng::kCalibInfoCommunication) return 3;
  if (result != velmora::calibinfomng::kCalibInfoOk) return 4;
  return supported ? 1 : 2;
}

int CCalibrationManager::getAdjustCalibration(const CConnectInfo& connectInfo, const std::string& printerId) {
  uint32_t value = 0;
  const unsigned result = loggedQuery(
      connectInfo,
      {"GetAdjustCalibration start", "GetAdjustCalibration end", "GetAdjustCalibration did fail. code:"},
      [&](velmora::calibinfomng::ICalibInfoMng& service, const velmora::calibinfomng::PrinterPort& port) {
        return service.GetAdjustCalibration(port, &value, printerId);
      });
  if (result == velmora::calibinfomng::kCalibInfoCommunication) return 3;
  if (result != velmora::calibinfomng::kCalibInfoOk) return 4;
  return value != 0 ? 1 : 2;
}
