// The job's device operations: start, the re-check of a restored job, the status query, the
// cancel and the MAC address query. Each runs on a worker thread that holds a reference to the
// job; one service object is made per device call.
#include <algorithm>

#include "calibCtrl/calibration.h"
#include "calibCtrl/logger.h"
#include "calibCtrl/services.h"
#include "calibCtrl/string_util.h"

using velmora::calibctrl::CLogger;
using velmora::calibctrl::makeCalibInfoMng;
using namespace velmora::calibinfomng;

namespace {

constexpr unsigned kSyncProgressPauseMilliseconds = 1000;
constexpr unsigned kSyncFollowUpSeconds = 5;

// Results of a request the printer (or its web server) answered and turned down: "NG" answers
// give 1 or 5, a refusal 6, a refused or missing service 8 or 9.
bool printerAnswered(unsigned result) {
  return result == kCalibInfoFailed || result == kCalibInfoPrinterError || result == kCalibInfoRefused ||
         result == kCalibInfoDeviceResult9 || result == kCalibInfoDeviceResult10;
}

std::vector<std::string> secondTexts(const TextPairs& pairs) {
  std::vector<std::string> texts;
  for (const auto& pair : pairs) texts.push_back(pair.second);
  return texts;
}

}  // namespace

struct CCalibration::StatusQuery {
  enum class Outcome { Answered, Exhausted, Abandoned } outcome = Outcome::Exhausted;
  unsigned jobStatus = kJobUnknown;
  unsigned lastResult = kNoAttemptResult;
};

std::pair<CCalibration::CancelPoll, void*> CCalibration::cancelPoll() const {
  std::lock_guard<std::mutex> lock(jobMutex_);
  return {cancelPoll_, cancelPollArgument_};
}

void CCalibration::notifyStartDidFail() {
  notifyDelegate([this](ICalibrationDelegate* d) { d->calibrationStartDidFail(this); });
}

// ---- start ----

void CCalibration::start() {
  setStartDateTime(velmora::calibctrl::nowSeconds());
  if (!isNeedExecJobTestPrint()) return;
  CError refusal;
  if (!canExecJobTestPrint(refusal)) {
    updateStatus(CCalibrationStatus::kCalibrationStatusFailed);
    notifyStartDidFail();
    return;
  }
  if (isCancellation()) return changeStatusToCanceled();
  if (!updateMacAddress()) return notifyStartDidFail();
  if (isCancellation()) return changeStatusToCanceled();

  unsigned lastResult = kNoAttemptResult;
  const uint64_t retryCount = retry_.getCount();
  const unsigned interval = retry_.getInterval();
  for (uint64_t attempt = 0; attempt <= retryCount; ++attempt) {
    if (IsClosingParent()) return endStartAtQuit(lastResult);
    const CLogger::Options options{{"connect info", connectInfo_.getDescription()},
                                   {"media id", printerInfo_.getMediaID()},
                                   {"input bin", printerInfo_.getInputBin()}};
    CALIB_API(tagged("ExecCalibration start"), &options, "");
    try {
      const auto cancel = cancelPoll();
      const std::string mac = printerInfo_.getPrimaryMacAddress();
      whileConnecting([&] { return connectInfo_.updateSyncType(cancel.first, cancel.second, mac); });
      const CConnectInfo::SyncType syncType = connectInfo_.getSyncType();
      if (syncType == CConnectInfo::kSyncTypeUnknown) {
        if (IsClosingParent()) return endStartAtQuit(lastResult);  // the quit cut the read short
        CALIB_ERROR(CError(CError::kModuleCalibCtrl, CError::kCategoryOperationFailed,
                           tagged("unknown sync type" + getDescription())));
        break;
      }
      if (syncType == CConnectInfo::kSyncTypeSync) return startSynchronously();
      if (startAsynchronously(lastResult) == AttemptOutcome::Done) return;
    } catch (...) {
      CALIB_ERROR(CError(CError::kModuleCalibCtrl, CError::kCategoryOperationFailed,
                         tagged("ExecCalibration did fail " + getDescription())));
    }
    if (isCancellation()) return changeStatusToCanceled();
    if (IsClosingParent()) return endStartAtQuit(lastResult);
    const bool waited =
        attempt >= retryCount || sleepFor(interval, [this] {
          return getKind() != CCalibrationStatus::kCalibrationStatusStarting || IsClosingParent();
        });
    if (!waited) {
      if (IsClosingParent()) endStartAtQuit(lastResult);
      return;
    }
  }
  updateStatus(apiResultToStatusKind(lastResult));
  notifyStartDidFail();
}

// A print command whose answer never came (the quit's own cancel, a time-out, a dropped answer)
// may have reached the printer, which may print it: the start is left not confirmed, its printer
// kept, and saved so, to be shown so when restored. Before any command, nothing was sent.
void CCalibration::endStartAtQuit(unsigned lastResult) {
  if (lastResult != kCalibInfoCommunication) {
    updateStatus(CCalibrationStatus::kCalibrationStatusInterrupted);
    return notifyStartDidFail();
  }
  CALIB_INFO(nullptr, tagged("start not confirmed at quit:" + getDescription()));
  markUnread();
  const CError error(CError::kModuleCalibCtrl, CError::kCategoryOperationFailed,
                     tagged("ExecCalibration was not answered " + getDescription()));
  notifyDelegate([&](ICalibrationDelegate* d) { d->calibrationUpdateStatusDidFail(this, error); });
}

CCalibration::AttemptOutcome CCalibration::startAsynchronously(unsigned& lastResult) {
  CALIB_DEBUG(nullptr, tagged("connect async"));
  const auto [poll, argument] = cancelPoll();
  std::unique_ptr<ICalibInfoMng> service = makeCalibInfoMng(poll, argument);
  std::string jobId;
  const unsigned result = !service ? kCalibInfoFailed : whileConnecting([&] {
    return service->ExecCalibration(connectInfo_.toPrinterPort(), printerInfo_.getMediaID(),
                                    printerInfo_.getInputBin(), &jobId, printerInfo_.getPrimaryMacAddress());
  });
  CALIB_INFO(nullptr, tagged("ExecCalibration end"));
  lastResult = result;
  if (result != kCalibInfoOk) {
    CALIB_ERROR(CError(CError::kModuleCalibCtrl, CError::kCategoryOperationFailed,
                       tagged("ExecCalibration did fail " + getDescription())));
    return AttemptOutcome::Retry;
  }
  if (jobId.empty()) {
    CALIB_ERROR(
        CError(CError::kModuleCalibCtrl, CError::kCategoryOperationFailed, tagged("job id is empty")));
    updateStatus(CCalibrationStatus::kCalibrationStatusFailed);
    notifyStartDidFail();
    return AttemptOutcome::Done;
  }
  setJobID(jobId);
  updateStatus(CCalibrationStatus::kCalibrationStatusProcessing);
  notifyDelegate([this](ICalibrationDelegate* d) { d->calibrationStartDidFinish(this); });
  if (isCancellation()) cancelFromChecks();  // a cancel arrived while the start was under way
  return AttemptOutcome::Done;
}

void CCalibration::startSynchronously() {
  CALIB_DEBUG(nullptr, tagged("connect sync"));
  const RaisedFlag following(followingSynchronousPrint_);
  std::unique_ptr<ICalibInfoMng> service = makeCalibInfoMng();
  std::string jobId = getJobID();
  const unsigned result = !service ? kCalibInfoFailed : whileConnecting([&] {
    return service->ExecCalibrationS(connectInfo_.toPrinterPort(), printerInfo_.getMediaID(),
                                     printerInfo_.getInputBin(), &jobId, &CCalibration::scheduledCallback,
                                     this, kSyncProgressPauseMilliseconds,
                                     printerInfo_.getPrimaryMacAddress());
  });
  CALIB_INFO(nullptr, tagged("ExecCalibration end"));
  setJobID(jobId);
  if (result == kCalibInfoOk) return followSynchronousPrintWhileUpdating();
  // The call ended on the job's own cancel: the device layer stops following the print without
  // telling the printer, so the printer is asked to cancel it here.
  if (isCancellation() && !jobId.empty() && !IsClosingParent()) {
    if (cancelAtPrinter()) followSynchronousPrintWhileUpdating();
    return;
  }
  if (result == kCalibInfoDeviceResult10 && getKind() != CCalibrationStatus::kCalibrationStatusStarting) {
    // The printer's service went away during a print it had reported: the next reload asks the
    // printer (the call has ended), and a cancel that waited for a report goes to the printer.
    if (isCancellation()) setCancellation(false);
    return;
  }
  const Kind kind = result == kCalibInfoCommunication   ? CCalibrationStatus::kCalibrationStatusInterrupted
                    : result == kCalibInfoDeviceResult9 ? CCalibrationStatus::kCalibrationStatusCanceled
                                                        : CCalibrationStatus::kCalibrationStatusFailed;
  CALIB_ERROR(CError(CError::kModuleCalibCtrl, CError::kCategoryOperationFailed,
                     tagged("ExecCalibration did fail " + getDescription())));
  updateStatus(kind);
  notifyDelegate([this](ICalibrationDelegate* d) { d->calibrationStartDidFail(this); }, false);
}

void CCalibration::followSynchronousPrintWhileUpdating() {
  status_.setUpdating(true);
  followSynchronousPrint();
  status_.setUpdating(false);
}

// The printer may need a moment after the end answer before its status says the print ended:
// ask at once and then once a second, and report the first answer that has the job ended; the
// status of the follow-up time is reported as before.
void CCalibration::followSynchronousPrint() {
  for (unsigned second = 0; second < kSyncFollowUpSeconds; ++second) {
    const StatusQuery probe = queryStatusOnce();
    if (probe.outcome == StatusQuery::Outcome::Answered && jobHasEnded(probe.jobStatus)) {
      return reportExecStatus(probe);
    }
    if (!sleepFor(1, nullptr)) return;  // a ghost
  }
  updateExecStatus();
}

bool CCalibration::jobHasEnded(unsigned jobStatus) {
  return jobStatus == kJobCompleted || jobStatus == kJobCompletedWithError || jobStatus == kJobCancelled ||
         jobStatus == kJobCompletedWithWarning;
}

int CCalibration::scheduledCallback(const char* message, unsigned progressState, void* calibration) {
  auto* job = static_cast<CCalibration*>(calibration);
  if (!job) {
    CALIB_ERROR(CError(CError::kModuleCalibCtrl, CError::kCategoryNullArgument, "pCallbackParam is null."));
    CALIB_INFO(nullptr, "cancel on callback.");
    return -1;
  }
  if (job->IsClosingParent()) return 1;
  switch (job->scheduledUpdate(progressState, message ? message : "")) {
    case 3: CALIB_INFO(nullptr, job->tagged("detach on callback.")); return 1;
    case 2: CALIB_INFO(nullptr, job->tagged("cancel on callback.")); return -1;
    default: return 0;
  }
}

int CCalibration::scheduledUpdate(unsigned progressState, const std::string& message) {
  const CLogger::Options options{
      {"msg", message}, {"progress state", std::to_string(progressState)}, {"calibration", getDescription()}};
  CALIB_API(tagged("received callback"), &options, "");
  const bool ghost = isGohst();
  if (ghost && progressState != kJobCancelled && progressState != kJobCancelling) return 3;
  if (isCancellation()) {
    if (progressState != kJobCancelled) return progressState == kJobCancelling ? 1 : 2;
  } else if (progressState == kJobCancelling) {
    return 1;
  }
  if (ghost) {  // and the printer reports the job cancelled
    setCancellation(false);
    return 1;
  }
  const Kind kind = CCalibrationStatus::jobStatusToStatusKind(progressState);
  if (kind != getKind()) {
    updateStatus(kind);
    notifyDelegate([this](ICalibrationDelegate* d) { d->calibrationUpdateStatusDidFinish(this); });
  }
  return 1;
}

// ---- MAC addresses ----

bool CCalibration::updateMacAddress() {
  const CLogger::Options options{{"connect info", connectInfo_.getDescription()}};
  CALIB_API(tagged("GetMACAddressAndModel"), &options, "");
  const auto [poll, argument] = cancelPoll();
  std::unique_ptr<ICalibInfoMng> service = makeCalibInfoMng(poll, argument);
  const std::string primary = printerInfo_.getPrimaryMacAddress();
  TextPairs pairs;
  std::string model;
  const unsigned result = !service ? kCalibInfoFailed : whileConnecting([&] {
    return service->GetMACAddressAndModel(connectInfo_.toPrinterPort(), &pairs, &model, primary);
  });
  if (result != kCalibInfoOk || pairs.empty()) {
    CError error(CError::kCategoryOperationFailed, tagged("no MAC address received."));
    if (result != kCalibInfoOk) {
      error.setMessage(tagged("GetMACAddressAndModel was fail"));
      error.setCode(result);
    }
    CALIB_ERROR(error);
    updateStatus(apiResultToStatusKind(result));
    return false;
  }
  const std::vector<std::string> received = secondTexts(pairs);
  if (printerInfo_.getMacAddresses().empty() || isSameDevice(primary, received)) {
    printerInfo_.setMacAddresses(received);
    return true;
  }
  CALIB_INFO(nullptr, tagged("Device Mismatch"));
  updateStatus(CCalibrationStatus::kCalibrationStatusDeviceMismatch);
  return false;
}

// ---- restored jobs and status queries ----

void CCalibration::awake() {
  const CLogger::Options options{{"connect info", connectInfo_.getDescription()}};
  CALIB_API(tagged("GetMACAddressAndModel start"), &options, "");
  const auto [poll, argument] = cancelPoll();
  std::unique_ptr<ICalibInfoMng> service = makeCalibInfoMng(poll, argument);
  const std::string primary = printerInfo_.getPrimaryMacAddress();
  TextPairs pairs;
  std::string model;
  const unsigned result = !service ? kCalibInfoFailed : whileConnecting([&] {
    return service->GetMACAddressAndModel(connectInfo_.toPrinterPort(), &pairs, &model, primary);
  });
  CALIB_INFO(nullptr, tagged("GetMACAddressAndModel end"));
  if (result != kCalibInfoOk && IsClosingParent()) return;  // the quit ended the check: the job stays
  auto fail = [this](const CError& error) {
    CALIB_ERROR(error);
    notifyDelegate([&](ICalibrationDelegate* d) { d->calibrationAwakeDidFail(this, error); });
  };
  // A USB printer that cannot tell its address is taken as it is.
  const bool usbWithoutAddress = result == kCalibInfoPrinterError &&
                                 string_util::caseInsensitiveEquals(connectInfo_.getStringPortType(), "usb");
  if (!usbWithoutAddress) {
    if (result != kCalibInfoOk) {
      CALIB_ERROR(CError(CError::kCategoryDefault,
                         tagged("GetMACAddressAndModule did fail. code:" + std::to_string(result))));
      markUnread();
      return fail(CError(CError::kModuleCalibCtrl, CError::kCategoryOperationFailed,
                         tagged("GetMACAddressAndModel did fail " + getDescription())));
    }
    const bool matched = std::any_of(pairs.begin(), pairs.end(), [&](const auto& pair) {
      return velmora::calibctrl::sameMacAddress(pair.second, primary);
    });
    if (!matched) {
      updateStatus(CCalibrationStatus::kCalibrationStatusDeviceMismatch);
      std::vector<std::string> received;
      for (const auto& [label, mac] : pairs) received.push_back(label + "-" + mac);
      const CError::UserInfo userInfo{{"port type", connectInfo_.getStringPortType()},
                                      {"port name", connectInfo_.getPortName()},
                                      {"printer info", printerInfo_.getDescription()},
                                      {"new macaddress", string_util::vectorToDescription(received)}};
      return fail(CError(CError::kModuleCalibCtrl, CError::kCategoryDefault, tagged("mac address unmatched"),
                         &userInfo));
    }
    printerInfo_.setMacAddresses(secondTexts(pairs));
  }
  reportStatusQuery(
      queryStatusWithRetries(), "unknown job id",
      [this](ICalibrationDelegate* d) { d->calibrationAwakeDidFinish(this); },
      [this](ICalibrationDelegate* d, const CError& error) { d->calibrationAwakeDidFail(this, error); });
}

void CCalibration::updateExecStatus() { reportExecStatus(queryStatusWithRetries()); }

void CCalibration::reportExecStatus(const StatusQuery& query) {
  reportStatusQuery(
      query, "job calib not found",
      [this](ICalibrationDelegate* d) { d->calibrationUpdateStatusDidFinish(this); },
      [this](ICalibrationDelegate* d, const CError& error) {
        d->calibrationUpdateStatusDidFail(this, error);
      });
}

void CCalibration::reportStatusQuery(
    const StatusQuery& query, const char* unknownJobMessage,
    const std::function<void(ICalibrationDelegate*)>& finished,
    const std::function<void(ICalibrationDelegate*, const CError&)>& failed) {
  if (query.outcome == StatusQuery::Outcome::Abandoned) return;  // a ghost: nothing more to say
  CError failure;
  if (query.outcome == StatusQuery::Outcome::Exhausted) {
    settleUnanswered(query.lastResult);
    failure = CError(CError::kModuleCalibCtrl, CError::kCategoryOperationFailed,
                     tagged("GetCalibrationExecStatus did fail " + getDescription()));
  } else {
    status_.setUnread(false);
    if (query.jobStatus != kJobUnknown) {
      updateStatus(CCalibrationStatus::jobStatusToStatusKind(query.jobStatus));
      notifyDelegate(finished);
      return;
    }
    settleUnknownJob();
    failure = CError(CError::kModuleCalibCtrl, CError::kCategoryOperationFailed, kJobUnknown,
                     tagged(unknownJobMessage), nullptr);
  }
  CALIB_ERROR(failure);
  notifyDelegate([&](ICalibrationDelegate* d) { failed(d, failure); });
}

// Only a synchronous call that followed its print to the end settles the job without an answer;
// any other job keeps what its printer last said.
void CCalibration::settleUnanswered(unsigned lastResult) {
  if (followedByItsCall()) {
    updateStatus(apiResultToStatusKind(lastResult));
  } else {
    markUnread();
  }
}

// A printer switched off and on forgets its jobs: the job ended there, and its row stays. A
// synchronous call that followed the print ends as it always did.
void CCalibration::settleUnknownJob() {
  if (followedByItsCall()) {
    updateStatus(CCalibrationStatus::jobStatusToStatusKind(kJobUnknown));
    return;
  }
  updateStatus(CCalibrationStatus::kCalibrationStatusInterrupted);
  CALIB_INFO(nullptr, tagged("the printer does not know the job any more: kept as interrupted."));
}

// One status query; Exhausted with the result when the printer did not answer (the result stays
// unset when the attempt threw).
CCalibration::StatusQuery CCalibration::queryStatusOnce() {
  StatusQuery query;
  const CLogger::Options options{{"connect info", connectInfo_.getDescription()}, {"job id", getJobID()}};
  CALIB_API(tagged("GetCalibrationExecStatus start"), &options, "");
  try {
    const auto [poll, argument] = cancelPoll();
    std::unique_ptr<ICalibInfoMng> service = makeCalibInfoMng(poll, argument);
    unsigned jobStatus = 0;
    const unsigned result = !service ? kCalibInfoFailed : whileConnecting([&] {
      return service->GetCalibrationExecStatus(connectInfo_.toPrinterPort(), getJobID(), &jobStatus,
                                               printerInfo_.getPrimaryMacAddress());
    });
    CALIB_INFO(nullptr, tagged("GetCalibrationExecStatus end"));
    if (result == kCalibInfoOk) {
      query.outcome = StatusQuery::Outcome::Answered;
      query.jobStatus = jobStatus;
      return query;
    }
    query.lastResult = result;
  } catch (...) {
    // a failed attempt whose result is not kept
  }
  return query;
}

CCalibration::StatusQuery CCalibration::queryStatusWithRetries() {
  StatusQuery query;
  const uint64_t retryCount = retry_.getCount();
  const unsigned interval = retry_.getInterval();
  for (uint64_t attempt = 0; attempt <= retryCount; ++attempt) {
    const StatusQuery once = queryStatusOnce();
    if (once.outcome == StatusQuery::Outcome::Answered) return once;
    // The quit ended the query, not the printer: the job stays as it was, to be read again.
    if (IsClosingParent()) {
      query.outcome = StatusQuery::Outcome::Abandoned;
      return query;
    }
    if (once.lastResult != kNoAttemptResult) query.lastResult = once.lastResult;
    CALIB_ERROR(CError(CError::kModuleCalibCtrl, CError::kCategoryOperationFailed,
                       tagged("GetCalibrationExecStatus did fail " + getDescription())));
    if (attempt < retryCount && !sleepFor(interval, [this] { return IsClosingParent(); })) {
      query.outcome = StatusQuery::Outcome::Abandoned;
      return query;
    }
  }
  query.outcome = StatusQuery::Outcome::Exhausted;
  return query;
}

// ---- cancel ----

void CCalibration::cancel() {
  if (!isNeedCancelJob()) return;
  // No printer can be asked about a job whose id was never learnt (a restored start that was not
  // confirmed): the operator's cancel ends it here.
  if (status_.isUnread() && getJobID().empty()) return changeStatusToCanceled();
  if (getKind() == CCalibrationStatus::kCalibrationStatusStarting) {
    if (!status_.isUnread()) return setCancellation(true);  // the start under way honours it
    cancelAtPrinter();                                      // a restored start: no start runs any more
    return;
  }
  cancelFromChecks();
}

void CCalibration::cancelFromChecks() {
  if (!canCancelJob()) return;
  if (followedByItsCall()) return setCancellation(true);  // the next report cancels
  cancelAtPrinter();
}

bool CCalibration::cancelAtPrinter() {
  unsigned lastResult = kNoAttemptResult;
  const uint64_t retryCount = retry_.getCount();
  const unsigned interval = retry_.getInterval();
  for (uint64_t attempt = 0; attempt <= retryCount; ++attempt) {
    const CLogger::Options options{{"connect info", connectInfo_.getDescription()}, {"job id", getJobID()}};
    CALIB_API(tagged("CancelCalibration start"), &options, "");
    try {
      const auto [poll, argument] = cancelPoll();
      std::unique_ptr<ICalibInfoMng> service = makeCalibInfoMng(poll, argument);
      const unsigned result = !service ? kCalibInfoFailed : whileConnecting([&] {
        return service->CancelCalibration(connectInfo_.toPrinterPort(), getJobID(),
                                          printerInfo_.getPrimaryMacAddress());
      });
      CALIB_INFO(nullptr, tagged("CancelCalibration end"));
      if (result == kCalibInfoOk) {
        setCancellation(true);  // the kind follows the printer's next report
        return true;
      }
      lastResult = result;
    } catch (...) {
      // counts as a failed attempt whose result is not kept
    }
    // The quit ended the cancel, not the printer: the job stays as it was, as for a ghost.
    if (IsClosingParent()) return false;
    CALIB_ERROR(CError(CError::kModuleCalibCtrl, CError::kCategoryOperationFailed,
                       tagged("CancelCalibration did fail " + getDescription())));
    if (attempt < retryCount && !sleepFor(interval, [this] { return IsClosingParent(); })) return false;
  }
  // No cancel is pending or under way any more: the operator may ask again.
  if (isCancellation()) setCancellation(false);
  endCancel();
  if (!printerAnswered(lastResult)) {
    markUnread();  // whether the cancel reached the printer is not known
    notifyDelegate([this](ICalibrationDelegate* d) { d->calibrationCancelDidFail(this); });
    return false;
  }
  // The printer turned the cancel down, which it does for a job that has already ended: the job
  // keeps its kind and the printer is asked what became of it.
  notifyDelegate([this](ICalibrationDelegate* d) { d->calibrationCancelDidFail(this); });
  status_.setUpdating(true);
  updateExecStatus();
  status_.setUpdating(false);
  return false;
}
