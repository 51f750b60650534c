// The manager's list and its rules: the jobs admitted, started, cancelled, deleted and asked for
// their state, and the reports of each on the callback queue. Its threads and end, the restored
// jobs and the runner's printer queries are in files of their own beside this one.
#include "calibCtrl/calibration_manager.h"

#include <algorithm>

#include "calibCtrl/logger.h"
#include "calibCtrl/services.h"
#include "calibCtrl/string_util.h"
#include "calibration_reference.h"
#include "job_state_rules.h"

using velmora::calibctrl::CalibrationReference;
using velmora::calibctrl::isFinalKind;
using velmora::calibctrl::shareReference;

namespace {

void logNullCalibration() {
  CALIB_ERROR(CError(CError::kModuleCalibCtrl, CError::kCategoryNullArgument, "calibration is null."));
}

void logAlreadyDeleted() { CALIB_INFO(nullptr, "calibration is already deleted."); }

}  // namespace

// ---- settings ----

void CCalibrationManager::setNumMngCalibMax(unsigned maximum) {
  // The value is capped at kMaxCalibrationLimit without an error, so the getter may return less
  // than was set. Jobs already listed are not touched; the new limit counts from the next start
  // request on.
  std::lock_guard<std::mutex> lock(mutex_);
  maxManaged_ = std::min(maximum, kMaxCalibrationLimit);
}

// Capped like the limit above. Lowering it deletes nothing at once: the list shrinks through
// trimTotal, by at most one job for each start request that gets that far.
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

// The pointer is kept as it is and not owned. withDelegate copies it before calling, so a delegate
// replaced here may still receive a call that has already begun.
void CCalibrationManager::setDelegate(ICalibrationManagerDelegate* delegate) {
  std::lock_guard<std::mutex> lock(mutex_);
  delegate_ = delegate;
}

ICalibrationManagerDelegate* CCalibrationManager::getDelegate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return delegate_;
}

std::string CCalibrationManager::tagged(const std::string& text) const {
  return string_util::stringByPrependingObjectAddress(this, text, '@');
}

// ---- the list ----

std::vector<CalibrationReference> CCalibrationManager::retainedSnapshot() const {
  // Each job gets one more reference while the lock is held, so callers can walk the copy without
  // the lock and a job deleted meanwhile stays alive until the copy goes. The mutex is not
  // recursive: never call this while holding it.
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<CalibrationReference> snapshot;
  snapshot.reserve(list_.size());
  for (CCalibration* job : list_) snapshot.push_back(CalibrationReference::retain(job));
  return snapshot;
}

// The pointer is only compared by address until it is found in the list, so a job that is already
// gone can be asked about. Search and retain share one lock, which leaves no gap for a delete
// between them.
CalibrationReference CCalibrationManager::retainIfListed(CCalibration* calibration) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const bool listed = std::find(list_.begin(), list_.end(), calibration) != list_.end();
  return listed ? CalibrationReference::retain(calibration) : CalibrationReference();
}

// Ownership passes to the caller: each returned pointer carries a reference that the caller has to
// release.
std::vector<CCalibration*> CCalibrationManager::getRetainedCalibrationList() const {
  std::vector<CCalibration*> retained;
  for (CalibrationReference& reference : retainedSnapshot()) retained.push_back(reference.detach());
  return retained;
}

// Returns false when the same job is listed already, and then leaves the handed reference alone.
// This is the normal case for a ready job that is now started: it keeps its place, its request
// time and the single reference of the list.
bool CCalibrationManager::addCalibration(CCalibration* calibration, Reference& handed) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (CCalibration* job : list_) {
    if (job->isSame(calibration)) return false;
  }
  // The list holds one reference: the handed one, or a new one for a job nobody handed over.
  if (handed.get() == calibration) {
    // The reference moves to the list without a change in the count, so nothing is left for the
    // request to release when it ends.
    handed.detach();
  } else {
    calibration->retain();
  }
  list_.push_back(calibration);
  calibration->setRequestDateTime(velmora::calibctrl::nowSeconds());
  return true;
}

// Jobs that have ended stay listed but take no slot here. With two executing, one ready and three
// failed jobs the result is 3.
unsigned CCalibrationManager::countManagingCalib() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<unsigned>(std::count_if(list_.begin(), list_.end(), [](CCalibration* job) {
    const Kind kind = job->getKind();
    return isExecutingKind(kind) || kind == CCalibrationStatus::kCalibrationStatusReady;
  }));
}

// Only an executing job on the same printer stands in the way. The job itself is skipped because a
// ready job is already in the list when it is tried again.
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

// Jobs are appended at the back, so the first match is the one listed earliest. The result carries
// its own reference and is empty when no job waits for this printer.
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

// A running query is tested first, so that a reload during a slow answer does not put a second
// worker on the same job.
bool CCalibrationManager::calibrationIsNeedUpdateStatus(CCalibration* calibration) const {
  if (calibration->getStatus().isUpdating()) {
    CALIB_DEBUG(nullptr, "status is already updating. calibration:" + calibration->getDescription());
    return false;
  }
  return calibration->isNeedUpdateStatus();
}

// Removes at most one job, the first in the list that is not executing. With a limit of 10 and 11
// jobs listed one goes; if all 11 are executing, none does and the list stays over the limit.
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
  // Called after the block has released the lock, since deleteCalibration takes the same mutex.
  // The reference keeps the job valid in between.
  if (oldest) deleteCalibration(oldest.get());
}

// ---- the delegate's reports ----

void CCalibrationManager::queueReport(CCalibration* calibration, std::function<void(CCalibration*)> report) {
  // The queued operation owns this reference, so the job outlives its removal from the list until
  // the report has run.
  auto held = shareReference(CalibrationReference::retain(calibration));
  callbackQueue_.enqueueWithoutWaiting(
      std::make_unique<COperation>([held, report = std::move(report)] { report(held->get()); }));
}

// The delegate is called without the mutex held, so it may call back into the manager. Without a
// delegate the call is skipped, and variables it would have set keep their defaults.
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

// The delegate reads the job when the report runs, not when it is queued, so it may already see a
// later status than the one that caused the report.
void CCalibrationManager::queueStatusReport(CCalibration* calibration) {
  queueReport(calibration, [this](CCalibration* job) { reportStatusDidUpdate(job); });
}

// The waiting job goes through the start queue again and is judged anew there. It hands over no
// reference because the list already holds one.
void CCalibrationManager::startReadyCalibrationOfSamePrinter(CCalibration* calibration) {
  CalibrationReference ready = findReadyCalibration(calibration);
  if (!ready) return;
  CALIB_INFO(nullptr, "start ready calibration:" + ready.get()->getDescription());
  enqueueStart(ready.get(), false);
}

// ---- start requests ----

void CCalibrationManager::startCalibration(CCalibration* calibration) { enqueueStart(calibration, true); }

// Returns before the request is judged. A null job is passed on too, and is reported as a failure
// when the request runs.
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
  // The slot must be free before the job is added: with a limit of 5, four managed jobs let a new
  // one in and five refuse it. A listed ready job counts itself, so it can start once one of five
  // has ended.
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
    // Set before the job is listed, so that the next request for this printer already finds it
    // occupied. calibrationStartDidFail also relies on this kind to recognise a start that got no
    // further.
    calibration->updateStatus(CCalibrationStatus::kCalibrationStatusStarting);
    addCalibration(calibration, *handed);
    queueStatusReport(calibration);
    CALIB_INFO(nullptr, "start calibration:" + calibration->getDescription());
    // Must precede the worker, whose reports reach this manager through the delegate.
    calibration->setDelegate(this);
    // When no worker can be started, nobody else would report the failure, so it is reported from
    // here.
    if (!spawnWorker(
            calibration, [](CCalibration* job, bool) { job->start(); }, false)) {
      calibrationStartDidFail(calibration);
      return;
    }
  } else {
    CALIB_INFO(nullptr, "ready calibration:" + calibration->getDescription());
    // Stays true without a delegate, so a job for an occupied printer then waits by default.
    bool keep = true;
    withDelegate(
        [&](ICalibrationManagerDelegate* d) { keep = d->calibrationHasBeenStarted(this, calibration); });
    if (!keep) {
      // Takes a listed ready job out. A new job that is declined was never listed: this call then
      // only logs, and the handed reference goes with the request.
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
  // Only one cancel runs at a time for a job. Once this succeeds, endCancel has to follow on each
  // path, in the worker or below when none could start; otherwise later cancels would be turned
  // away.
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

// The job leaves the list at once, so a second delete finds nothing and only logs. The reference
// of the list is kept until the delegate has been told.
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
  // The order matters: the delegate sees the job before it is changed, then the job is cut off
  // from the manager, and the reference of the list is released last.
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
    // Cleared only after the query has returned; a flag left set would keep the job out of every
    // later reload.
    job->getStatus().setUpdating(false);
  };
  if (!spawnWorker(calibration, query, awake)) {
    calibration->getStatus().setUpdating(false);
    // Must come before the failure report, which would otherwise turn an executing job into a
    // failed one although its printer was never asked.
    calibration->markUnread();
    calibrationUpdateStatusDidFail(calibration,
                                   CError(CError::kModuleCalibCtrl, CError::kCategoryOperationFailed,
                                          tagged("no status query could start.")));
  }
}

// canGetJobExecStatus fills in the error when it refuses, and that error goes into the failure
// report.
void CCalibrationManager::askStatusOrFail(CCalibration* calibration, bool awake) {
  CError error;
  if (calibration->canGetJobExecStatus(error)) {
    UpdateOneCalibStatus(calibration, awake);
  } else {
    // Not asked is not ended: the job keeps its kind and its printer until the operator cancels it.
    calibration->markUnread();
    calibrationUpdateStatusDidFail(calibration, error);
  }
}

void CCalibrationManager::startUpdateCalibrationStatusAll() {
  const std::vector<CalibrationReference> listed = retainedSnapshot();
  size_t asked = 0;
  for (const CalibrationReference& reference : listed) {
    CCalibration* job = reference.get();
    CALIB_DEBUG(nullptr, "update calibration:" + job->getDescription());
    if (!calibrationIsNeedUpdateStatus(job)) continue;
    // Counts jobs that needed a query, including those whose query could not be made. Of four
    // listed jobs, with one already updating and one not in need, asked is 2.
    ++asked;
    askStatusOrFail(job, false);
  }
  CALIB_INFO(nullptr, "update calibration status. listed:" + std::to_string(listed.size()) +
                          " asked:" + std::to_string(asked));
}

// ---- the jobs' reports ----

void CCalibrationManager::calibrationAwakeDidFinish(CCalibration* calibration) {
  calibrationUpdateStatusDidFinish(calibration);
}

// A restored synchronous job is read from its printer as any other: its call is gone.
void CCalibrationManager::calibrationAwakeDidFail(CCalibration* calibration, const CError& error) {
  calibrationUpdateStatusDidFail(calibration, error);
}

void CCalibrationManager::calibrationStartDidFinish(CCalibration* calibration) {
  queueStatusReport(calibration);
}

// Only a job still in the starting kind becomes failed; one that has moved on keeps the kind it
// reached.
void CCalibrationManager::calibrationStartDidFail(CCalibration* calibration) {
  // A start that failed never keeps its printer blocked.
  if (calibration->getKind() == CCalibrationStatus::kCalibrationStatusStarting) {
    calibration->updateStatus(CCalibrationStatus::kCalibrationStatusFailed);
  }
  queueStartFailure(calibration);
}

// Unlike queueFinalStatusReport, this looks for a waiting job whatever the kind is. If the printer
// is still occupied, canStartCalibration holds that job back again.
void CCalibrationManager::queueStartFailure(CCalibration* calibration) {
  queueReport(calibration, [this](CCalibration* job) {
    reportStatusDidUpdate(job);
    startReadyCalibrationOfSamePrinter(job);
  });
}

void CCalibrationManager::calibrationCancelDidFinish(CCalibration* calibration) {
  queueFinalStatusReport(calibration);
}

// A failed cancel takes the same path as a successful one: the kind of the job, not the outcome of
// the cancel, decides whether the next job may start.
void CCalibrationManager::calibrationCancelDidFail(CCalibration* calibration) {
  queueFinalStatusReport(calibration);
}

void CCalibrationManager::calibrationUpdateStatusDidFinish(CCalibration* calibration) {
  queueFinalStatusReport(calibration);
}

// The kind is read after the delegate has returned, when the report runs. While it is not final
// the printer counts as occupied and no waiting job is started.
void CCalibrationManager::queueFinalStatusReport(CCalibration* calibration) {
  queueReport(calibration, [this](CCalibration* job) {
    reportStatusDidUpdate(job);
    if (isFinalKind(job->getKind())) startReadyCalibrationOfSamePrinter(job);
  });
}

void CCalibrationManager::calibrationUpdateStatusDidFail(CCalibration* calibration, const CError&) {
  // A job whose state could not be read keeps its kind and its printer: the next reload asks
  // again. A synchronous job whose call followed its print and still looks executing ended
  // unresolved: its printer is not kept blocked. A job its printer no longer knows stays listed,
  // ended by its printer.
  if (isExecutingKind(calibration->getKind()) && !calibration->getStatus().isUnread())
    calibration->updateStatus(CCalibrationStatus::kCalibrationStatusFailed);
  queueFinalStatusReport(calibration);
}
