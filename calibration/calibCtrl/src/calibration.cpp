// The job's data, reference count, status kinds, identity, checks, waiting and sort orders.
#include "calibCtrl/calibration.h"

#include <platform/uuid.h>

#include <ctime>

#include "calibCtrl/calibration_manager.h"
#include "calibCtrl/logger.h"
#include "calibCtrl/services.h"
#include "calibCtrl/string_util.h"
#include "locked_field.h"

using velmora::calibctrl::lockedRead;
using velmora::calibctrl::lockedWrite;

namespace {

// Counts jobs constructed and not yet destroyed. It is shared by all jobs, so their own mutexes
// could not guard it and it is atomic instead.
std::atomic<size_t> gLiveCalibrations{0};

// The limits are in bytes and are themselves allowed: a port name of 256 bytes passes, one of 257
// does not.
constexpr size_t kMaxPortNameBytes = 256;
constexpr size_t kMaxTextBytes = 512;  // media id, input bin, job id

// Turns seconds since the epoch into local time. localtime_r fills the buffer given to it, so
// threads do not overwrite each other's result. The value 0 is not treated as missing: at UTC+9 it
// reads 1970-01-01 09:00:00.
std::string localTimeText(int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&time, &local);
  char text[64] = {};
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// Shared by canCancelJob() and acceptsCancel(), so that both agree on these kinds.
bool isCancellableAtPrinter(CCalibrationStatus::Kind kind) {
  return kind == CCalibrationStatus::kCalibrationStatusProcessing ||
         kind == CCalibrationStatus::kCalibrationStatusStopped;
}

bool isWaitingKind(CCalibrationStatus::Kind kind) {
  return kind == CCalibrationStatus::kCalibrationStatusReady ||
         kind == CCalibrationStatus::kCalibrationStatusStarting;
}

// The common frame of the sort predicates: nulls first in ascending order, last in descending.
template <class Before>
bool orderedPair(CCalibration* first, CCalibration* second, bool ascending, Before before) {
  // Two nulls count as equal and give false in both directions; a sort needs that, since no
  // element may come before itself.
  if (!first && !second) {
    CALIB_ERROR(CError("all arguments is nullptr"));
    return false;
  }
  // With one null the direction alone decides and `before` is not called, so the predicates passed
  // in may dereference both jobs.
  if (!first) return ascending;
  if (!second) return !ascending;
  return before(first, second);
}

template <class Key>
bool orderedByNumber(CCalibration* first, CCalibration* second, bool ascending, Key key) {
  return orderedPair(first, second, ascending, [&](CCalibration* a, CCalibration* b) {
    const int64_t ka = key(a), kb = key(b);
    // The comparison is strict, so equal keys give false either way. Keys 3 and 5 give true
    // ascending and false descending.
    return ascending ? ka < kb : ka > kb;
  });
}

template <class Key>
bool orderedByName(CCalibration* first, CCalibration* second, bool ascending, Key key) {
  return orderedPair(first, second, ascending, [&](CCalibration* a, CCalibration* b) {
    // Only the sign of the result counts; 0 means equal names and gives false in both directions.
    const int order = CalibCtrl::localizedStandardCompare(key(a), key(b));
    return ascending ? order < 0 : order > 0;
  });
}

// Puts Ready and Starting jobs ahead of the others in both directions; `ascending` only turns the
// order inside each group and the place of nulls. Waiting jobs go by request time, the others by
// start time. A Ready job requested at 500 thus comes before a Processing job started at 100,
// ascending or descending.
bool orderedWaitingFirst(CCalibration* first, CCalibration* second, bool ascending) {
  return orderedPair(first, second, ascending, [&](CCalibration* a, CCalibration* b) {
    // Each kind is read once, so the group test and the branch below agree even if a status
    // changes meanwhile.
    const bool waitingA = isWaitingKind(a->getKind()), waitingB = isWaitingKind(b->getKind());
    if (waitingA != waitingB) return waitingA;
    if (waitingA) {
      return ascending ? CCalibration::compareRequestDateASC(a, b)
                       : CCalibration::compareRequestDateDESC(a, b);
    }
    return ascending ? CCalibration::compareStartDateASC(a, b) : CCalibration::compareStartDateDESC(a, b);
  });
}

}  // namespace

CCalibration::CCalibration(std::string id) : id_(std::move(id)) { ++gLiveCalibrations; }

CCalibration::~CCalibration() {
  {
    std::lock_guard<std::mutex> lock(jobMutex_);
    delegate_ = nullptr;
  }
  --gLiveCalibrations;
}

size_t CCalibration::liveCount() { return gLiveCalibrations.load(); }

// Creates a job with a new id and takes one reference for the caller, to be given back through
// releaseCalibration(). The result is null when the id does not have 36 characters, the length of
// a UUID as text (32 hex digits and 4 hyphens), or when the job cannot be allocated.
CCalibration* CCalibration::calibration() {
  const std::string id = velmora::platform::newUuidString();
  if (id.size() != 36) {
    CALIB_ERROR(CError(CError::kModuleCalibCtrl, CError::kCategoryOperationFailed, "CreateID() failed."));
    return nullptr;
  }
  CCalibration* job = new (std::nothrow) CCalibration(id);
  if (!job) return nullptr;
  job->retain();
  return job;
}

void CCalibration::retain() {
  std::lock_guard<std::mutex> lock(jobMutex_);
  ++refCount_;
}

// Returns the number of references left and does not delete the job itself; releaseCalibration()
// does that at 0. Counting under the lock means that of several threads giving back their
// references only one takes the count from 1 to 0.
unsigned CCalibration::release() {
  std::lock_guard<std::mutex> lock(jobMutex_);
  if (refCount_ == 0) {
    // tagged() takes no lock and can be used here. getDescription() could not: it would lock
    // jobMutex_ a second time on the same thread.
    CALIB_ERROR(
        CError(CError::kModuleCalibCtrl, CError::kCategoryDefault, tagged("released without a reference.")));
    return 0;
  }
  return --refCount_;
}

void velmora::calibctrl::releaseCalibration(CCalibration* calibration) {
  // The delete comes after release() has returned and unlocked jobMutex_, which is itself part of
  // the job.
  if (calibration && calibration->release() == 0) delete calibration;
}

// ---- owner side ----

void CCalibration::setDelegate(ICalibrationDelegate* delegate) {
  std::lock_guard<std::mutex> lock(jobMutex_);
  delegate_ = delegate;
}

void CCalibration::setRetry(const CRetryInfo& retry) { retry_ = retry; }
CRetryInfo CCalibration::getRetry() const { return retry_; }

void CCalibration::setTempFolderPath(const std::string& path) {
  lockedWrite(jobMutex_, tempFolderPath_, path);
}
std::string CCalibration::getTempFolderPath() const { return lockedRead(jobMutex_, tempFolderPath_); }
void CCalibration::setLangID(const std::string& langId) { lockedWrite(jobMutex_, langId_, langId); }
std::string CCalibration::getLangID() const { return lockedRead(jobMutex_, langId_); }
void CCalibration::setJobID(const std::string& jobId) { lockedWrite(jobMutex_, jobId_, jobId); }
std::string CCalibration::getJobID() const { return lockedRead(jobMutex_, jobId_); }
void CCalibration::setRequestDateTime(int64_t seconds) { lockedWrite(jobMutex_, requestTime_, seconds); }
int64_t CCalibration::getRequestDateTime() const { return lockedRead(jobMutex_, requestTime_); }
void CCalibration::setStartDateTime(int64_t seconds) { lockedWrite(jobMutex_, startTime_, seconds); }
int64_t CCalibration::getStartDateTime() const { return lockedRead(jobMutex_, startTime_); }
bool CCalibration::isGohst() const { return lockedRead(jobMutex_, gohst_); }
bool CCalibration::isCancellation() const { return lockedRead(jobMutex_, cancellation_); }
unsigned CCalibration::getRefCount() const { return lockedRead(jobMutex_, refCount_); }
ICalibrationDelegate* CCalibration::getDelegate() const { return lockedRead(jobMutex_, delegate_); }

// A job marked this way no longer reaches its delegate, its test print, status and cancel checks
// answer no, and a running sleepFor() ends at its next step.
void CCalibration::toGohst() {
  {
    std::lock_guard<std::mutex> lock(jobMutex_);
    gohst_ = true;
  }
  CALIB_DEBUG(nullptr, tagged("calibration became a gohst."));
}

void CCalibration::setCancellation(bool cancellation) {
  {
    std::lock_guard<std::mutex> lock(jobMutex_);
    cancellation_ = cancellation;
  }
  CALIB_DEBUG(nullptr, tagged(std::string("cancellation:") + (cancellation ? "1" : "0")));
}

// Callback and argument change under one lock, so IsClosingParent() cannot pair a new callback
// with an old argument.
void CCalibration::setCommunicationCancel(CancelPoll callback, void* argument) {
  std::lock_guard<std::mutex> lock(jobMutex_);
  cancelPoll_ = callback;
  cancelPollArgument_ = argument;
}

bool CCalibration::IsClosingParent() const {
  CancelPoll poll;
  void* argument;
  {
    std::lock_guard<std::mutex> lock(jobMutex_);
    poll = cancelPoll_;
    argument = cancelPollArgument_;
  }
  // The callback runs after the lock is released, so it may use the job's locking getters itself.
  // Without a callback the parent counts as not closing.
  return poll && poll(argument) != 0;
}

// The getters used here lock one by one, so this must not be called with jobMutex_ held. The
// values may also come from slightly different moments when other threads change the job.
std::string CCalibration::getDescription() const {
  return string_util::mapToDescription({{"cancellation", isCancellation() ? "1" : "0"},
                                        {"connectInfo", connectInfo_.getDescription()},
                                        {"isGohst", isGohst() ? "1" : "0"},
                                        {"jobID", getJobID()},
                                        {"langID", getLangID()},
                                        {"printerInfo", printerInfo_.getDescription()},
                                        {"refCnt", std::to_string(getRefCount())},
                                        {"retry", retry_.getDescription()},
                                        {"startDateTime", localTimeText(getStartDateTime())},
                                        {"status", status_.getDescription()}});
}

std::string CCalibration::tagged(const std::string& text) const {
  return string_util::stringByPrependingObjectAddress(this, text, '@');
}

// ---- status ----

bool CCalibration::updateStatus(Kind kind) {
  // Setting the same kind again is a success that logs nothing and skips the steps below.
  if (kind == getKind()) return true;
  status_.setKind(kind);
  CALIB_STATUS("calibration new status", static_cast<unsigned>(kind), tagged(getDescription()));
  // The test goes by the enum's numbers, with Init excepted by name. An unknown kind is only
  // reported: it is already stored, and the call still returns true.
  if (kind > CCalibrationStatus::kCalibrationStatusWarning &&
      kind != CCalibrationStatus::kCalibrationStatusInit) {
    CALIB_ERROR(CError(CError::kModuleCalibCtrl, CError::kCategoryDefault,
                       tagged("unknown status:" + std::to_string(static_cast<int32_t>(kind)))));
  }
  // Reaching Canceled ends the cancellation. If the flag stayed set, acceptsCancel() and
  // isNeedCancelJob() would go on treating one as under way.
  if (kind == CCalibrationStatus::kCalibrationStatusCanceled) setCancellation(false);
  return true;
}

// Remembers the present kind and then moves to Updating. The kind is stored first, so a thread
// that sees Updating already finds the one to go back to.
void CCalibration::beginCheck() {
  const Kind before = getKind();
  {
    std::lock_guard<std::mutex> lock(jobMutex_);
    kindBeforeCheck_ = before;
  }
  updateStatus(CCalibrationStatus::kCalibrationStatusUpdating);
}

// Ends a check that got no answer. A job that was Processing before beginCheck() goes from
// Updating back to Processing; a job in another kind keeps it. The unread mark is what
// isNeedUpdateStatus() and acceptsCancel() look at later.
void CCalibration::markUnread() {
  if (getKind() == CCalibrationStatus::kCalibrationStatusUpdating) {
    const Kind before = lockedRead(jobMutex_, kindBeforeCheck_);
    updateStatus(before);
  }
  status_.setUnread(true);
  CALIB_INFO(nullptr, tagged("state not read:" + getDescription()));
}

// Updating describes only a check in progress, so the kind from before it is given instead: while
// a Processing job is being checked, this returns Processing.
CCalibration::Kind CCalibration::getKindToSave() const {
  const Kind kind = getKind();
  return kind == CCalibrationStatus::kCalibrationStatusUpdating ? lockedRead(jobMutex_, kindBeforeCheck_)
                                                                : kind;
}

// Only derives a kind and does not set it. Ok and the device results 9 and 10 keep the present
// kind, a communication error gives Interrupted, and other codes give Failed.
CCalibration::Kind CCalibration::apiResultToStatusKind(unsigned code) const {
  using namespace velmora::calibinfomng;
  if (code == kCalibInfoOk || code == kCalibInfoDeviceResult9 || code == kCalibInfoDeviceResult10)
    return getKind();
  if (code == kCalibInfoCommunication) return CCalibrationStatus::kCalibrationStatusInterrupted;
  return CCalibrationStatus::kCalibrationStatusFailed;
}

bool CCalibration::canDelegate(const ICalibrationDelegate* delegate) const {
  if (isGohst()) {
    CALIB_DEBUG(nullptr, tagged("calibration is gohst."));
    return false;
  }
  if (!delegate) {
    CALIB_DEBUG(nullptr, tagged("delegate is null."));
    return false;
  }
  return true;
}

// Only a job in Init can become Ready. A second call finds Ready, logs the number of that kind and
// returns false.
bool CCalibration::ready() {
  const Kind kind = getKind();
  if (kind == CCalibrationStatus::kCalibrationStatusInit)
    return updateStatus(CCalibrationStatus::kCalibrationStatusReady);
  const CError::UserInfo userInfo{{"status", std::to_string(static_cast<int32_t>(kind))}};
  CALIB_ERROR(
      CError(CError::kModuleCalibCtrl, CError::kCategoryDefault, tagged("status is not Init"), &userInfo));
  return false;
}

// The status changes before the delegate is called, so the callback already sees Canceled. If
// nobody can be told, the job stays Canceled and only an error is logged.
void CCalibration::changeStatusToCanceled() {
  updateStatus(CCalibrationStatus::kCalibrationStatusCanceled);
  if (!notifyDelegate([this](ICalibrationDelegate* d) { d->calibrationCancelDidFinish(this); })) {
    CALIB_ERROR(CError(CError::kModuleCalibCtrl, CError::kCategoryOperationFailed,
                       tagged("canDelegate() return false.")));
  }
}

// Passes the delegate to `call` and returns false when the job is a gohst or has no delegate. The
// call runs on this thread without the lock, so the delegate may use the job's getters and
// setters.
bool CCalibration::notifyDelegate(const std::function<void(ICalibrationDelegate*)>& call, bool framed) {
  // Copied once, so the pointer tested is the one called even if setDelegate() runs in between.
  // Only a plain pointer is held, so the owner must keep the delegate alive until the call
  // returns.
  ICalibrationDelegate* delegate = getDelegate();
  if (!canDelegate(delegate)) return false;
  if (framed) CALIB_DEBUG(nullptr, tagged("delegation start"));
  call(delegate);
  if (framed) CALIB_DEBUG(nullptr, tagged("delegation end"));
  return true;
}

// ---- identity ----

bool CCalibration::isSame(const CCalibration* other) const { return other && other->id_ == id_; }

// One match is enough; an empty list gives false.
bool CCalibration::isSameDevice(const std::string& macAddress, const std::vector<std::string>& macAddresses) {
  for (const std::string& candidate : macAddresses) {
    if (velmora::calibctrl::sameMacAddress(macAddress, candidate)) return true;
  }
  return false;
}

// Two jobs share a printer when any address of one matches any address of the other: {A, B} and
// {B, C} match through B. False can also mean not known, when a missing address could not be
// fetched.
bool CCalibration::isEqualPrinter(CCalibration* other) {
  if (!other) return false;
  // updateMacAddress() runs only when the primary address is empty. It is called on the other job
  // too, which is why `other` is not const.
  if (printerInfo_.getPrimaryMacAddress().empty() && !updateMacAddress()) return false;
  if (other->printerInfo_.getPrimaryMacAddress().empty() && !other->updateMacAddress()) return false;
  // Read after both updates, so that addresses just filled in take part.
  const std::vector<std::string> theirs = other->printerInfo_.getMacAddresses();
  for (const std::string& mine : printerInfo_.getMacAddresses()) {
    if (isSameDevice(mine, theirs)) return true;
  }
  return false;
}

// ---- checks ----

bool CCalibration::isNeedExecJobTestPrint() const {
  if (isGohst()) {
    CALIB_DEBUG(nullptr, tagged("calibration is gohst."));
    return false;
  }
  return getKind() != CCalibrationStatus::kCalibrationStatusCanceled;
}

bool CCalibration::isNeedUpdateStatus() const {
  if (isGohst()) {
    CALIB_DEBUG(nullptr, tagged("calibration is gohst."));
    return false;
  }
  const Kind kind = getKind();
  // These kinds are asked about even without the unread mark or a saved job id.
  const bool printerActive = kind == CCalibrationStatus::kCalibrationStatusProcessing ||
                             kind == CCalibrationStatus::kCalibrationStatusStopped ||
                             kind == CCalibrationStatus::kCalibrationStatusCanceling;
  // A restored job whose check got no answer: still not known, asked where its job id was saved.
  const bool notKnown = (kind == CCalibrationStatus::kCalibrationStatusUpdating ||
                         kind == CCalibrationStatus::kCalibrationStatusStarting) &&
                        status_.isUnread() && !getJobID().empty();
  if (!printerActive && !notKnown) {
    CALIB_DEBUG(nullptr, tagged("status is not Processing. calibration:" + getDescription()));
    return false;
  }
  return !followedByItsCall();
}

// A synchronous job's call reports its progress for as long as it lasts; once the call has
// ended, only the printer can say how the print goes on, and only the printer can cancel it.
bool CCalibration::followedByItsCall() const {
  // The sync type alone does not decide. Once the flag is cleared, a synchronous job is treated
  // like any other: its status is asked for, and cancelling it needs a job id.
  return connectInfo_.getSyncType() == CConnectInfo::kSyncTypeSync && followingSynchronousPrint_.load();
}

bool CCalibration::isNeedCancelJob() const {
  if (isGohst()) {
    CALIB_DEBUG(nullptr, tagged("calibration is gohst."));
    return false;
  }
  // A cancellation already under way must not be started a second time.
  if (isCancellation()) {
    CALIB_DEBUG(nullptr, tagged("calibration on cancellation."));
    return false;
  }
  return true;
}

bool CCalibration::isNeedsAwake(unsigned minutes) const {
  const int64_t elapsed = velmora::calibctrl::nowSeconds() - getStartDateTime();
  // The limit itself is outside: with 10 minutes, 599 seconds pass and 600 do not. The cast comes
  // before the multiplication, so a large number of minutes cannot wrap around. A start time in
  // the future gives a negative value and counts as inside the limit.
  if (elapsed >= static_cast<int64_t>(minutes) * 60) return false;
  return connectInfo_.getSyncType() != CConnectInfo::kSyncTypeSync;
}

// A USB job passes on a location id other than 0, and its port name is not looked at. All other
// jobs, and USB jobs with location id 0, need a port name of 1 to 256 bytes. The message texts
// come from the callers, so each keeps its own wording.
bool CCalibration::checkPort(CError& error, const char* emptyMessage, CError::Category emptyCategory,
                             const char* tooLongMessage) const {
  const bool usb = connectInfo_.getPortType() == CConnectInfo::kPortTypeUSB;
  if (usb && connectInfo_.getLocationID() != 0) return true;
  if (usb) CALIB_INFO(nullptr, tagged("location id is empty."));
  const std::string portName = connectInfo_.getPortName();
  if (portName.empty()) {
    error.setCategory(emptyCategory);
    error.setMessage(tagged(emptyMessage));
  } else if (portName.size() > kMaxPortNameBytes) {
    // Only the message is set here; the category stays as the caller prepared it.
    error.setMessage(tagged(tooLongMessage + std::to_string(portName.size())));
  } else {
    return true;
  }
  CALIB_ERROR(error);
  return false;
}

bool CCalibration::canExecJobTestPrint(CError& error) const {
  // Set before the first test, because the failures below fill in little more than the message.
  error.setModule(CError::kModuleCalibCtrl);
  error.setCategory(CError::kCategoryDefault);
  if (!checkPort(error, "portName is empty.", CError::kCategoryDefault,
                 "portName is max size over. portName size:")) {
    return false;
  }
  const std::pair<std::string, const char*> texts[] = {
      {printerInfo_.getMediaID(), "mediaID size is out of range. mediaID size:"},
      {printerInfo_.getInputBin(), "inputBin size is out of range. inputBin size:"},
  };
  for (const auto& [text, message] : texts) {
    // Both texts need 1 to 512 bytes. The first one out of range is reported and ends the check;
    // an empty one is reported with size 0.
    if (text.empty() || text.size() > kMaxTextBytes) {
      error.setMessage(tagged(message + std::to_string(text.size())));
      CALIB_ERROR(error);
      return false;
    }
  }
  return true;
}

bool CCalibration::canCancelJob() const {
  CError error(CError::kModuleCalibCtrl, CError::kCategoryDefault);
  // As long as the job's own call follows the print, no job id is needed. After that the printer
  // has to be asked by id, so it must have 1 to 512 bytes.
  if (!followedByItsCall()) {
    const std::string jobId = getJobID();
    if (jobId.empty() || jobId.size() > kMaxTextBytes) {
      error.setMessage(tagged("jobID length is out of range. jobID length:" + std::to_string(jobId.size())));
      CALIB_ERROR(error);
      return false;
    }
  }
  if (!checkPort(error, "portName is empty", CError::kCategoryNullArgument,
                 "portName length is over. portName length:")) {
    return false;
  }
  // Tested last and logged only as information: a kind that cannot be cancelled is no error,
  // unlike a bad id or port.
  if (!isCancellableAtPrinter(getKind())) {
    CALIB_INFO(nullptr, tagged("calibration is processing."));
    return false;
  }
  return true;
}

// Logs nothing and does not look at the port. Starting is accepted although canCancelJob() refuses
// it, so true here does not mean that the printer can be asked at once.
bool CCalibration::acceptsCancel() const {
  if (isGohst() || isCancellation() || cancelUnderWay_.load()) return false;
  const Kind kind = getKind();
  // A job its printer cannot be asked about holds that printer until the operator lets it go.
  const bool neverAsked =
      status_.isUnread() && getJobID().empty() && CCalibrationManager::isExecutingKind(kind);
  return kind == CCalibrationStatus::kCalibrationStatusStarting || isCancellableAtPrinter(kind) || neverAsked;
}

// Tests in order and reports the first failure. Unlike checkPort(), it ignores the port type, and
// a port name over 256 bytes fails even with a location id: a USB job with location id 5 and a
// name of 300 bytes passes there but not here.
bool CCalibration::canGetJobExecStatus(CError& error) const {
  error.setModule(CError::kModuleCalibCtrl);
  error.setCategory(CError::kCategoryDefault);
  const std::string jobId = getJobID();
  const std::string portName = connectInfo_.getPortName();
  if (jobId.empty() || jobId.size() > kMaxTextBytes) {
    error.setMessage(tagged("jobID size is out of range. jobID size:" + std::to_string(jobId.size())));
  } else if (portName.empty() && connectInfo_.getLocationID() == 0) {
    error.setMessage(tagged("portName or locationID is empty"));
  } else if (portName.size() > kMaxPortNameBytes) {
    error.setMessage(tagged("portName size is over. portName size:" + std::to_string(portName.size())));
  } else {
    return true;
  }
  CALIB_ERROR(error);
  return false;
}

// Waits in steps of one second, so a gohst or a stop request is noticed at the next step. True
// means the full time has passed. For 3 seconds, `stop` is asked before each of the three sleeps
// and not after the last; 0 seconds returns true without asking.
bool CCalibration::sleepFor(unsigned seconds, const std::function<bool()>& stop) const {
  CALIB_INFO(nullptr, tagged("sleep for " + std::to_string(seconds) + "[sec]"));
  if (seconds == 0) return true;
  // Holding the shared pointer keeps this clock alive for the whole wait, and each step uses the
  // same one.
  std::shared_ptr<velmora::calibctrl::IClock> clock = velmora::calibctrl::clock();
  for (unsigned step = 0; step < seconds; ++step) {
    if (isGohst() || (stop && stop())) return false;
    clock->sleepOneSecond();
  }
  return true;
}

// ---- sort orders ----

bool CCalibration::comparePrinterNameASC(CCalibration* a, CCalibration* b) {
  return orderedByName(a, b, true, [](CCalibration* job) { return job->printerInfo_.getName(); });
}
bool CCalibration::comparePrinterNameDESC(CCalibration* a, CCalibration* b) {
  // Descending turns the comparison round instead of negating the ascending result; negating would
  // make two equal names each come before the other.
  return orderedByName(a, b, false, [](CCalibration* job) { return job->printerInfo_.getName(); });
}
bool CCalibration::comparePaperTypeASC(CCalibration* a, CCalibration* b) {
  return orderedByName(a, b, true, [](CCalibration* job) { return job->printerInfo_.getMediaName(); });
}
bool CCalibration::comparePaperTypeDESC(CCalibration* a, CCalibration* b) {
  return orderedByName(a, b, false, [](CCalibration* job) { return job->printerInfo_.getMediaName(); });
}
bool CCalibration::compareRequestDateASC(CCalibration* a, CCalibration* b) {
  // Times are whole seconds, so jobs requested within the same second count as equal.
  return orderedByNumber(a, b, true, [](CCalibration* job) { return job->getRequestDateTime(); });
}
bool CCalibration::compareRequestDateDESC(CCalibration* a, CCalibration* b) {
  return orderedByNumber(a, b, false, [](CCalibration* job) { return job->getRequestDateTime(); });
}
bool CCalibration::compareStartDateASC(CCalibration* a, CCalibration* b) {
  return orderedByNumber(a, b, true, [](CCalibration* job) { return job->getStartDateTime(); });
}
bool CCalibration::compareStartDateDESC(CCalibration* a, CCalibration* b) {
  return orderedByNumber(a, b, false, [](CCalibration* job) { return job->getStartDateTime(); });
}
bool CCalibration::compareStatusASC(CCalibration* a, CCalibration* b) {
  // Orders by the number behind the kind, so renumbering the enum would change this order.
  return orderedByNumber(a, b, true, [](CCalibration* job) { return static_cast<int64_t>(job->getKind()); });
}
bool CCalibration::compareStatusDESC(CCalibration* a, CCalibration* b) {
  return orderedByNumber(a, b, false, [](CCalibration* job) { return static_cast<int64_t>(job->getKind()); });
}
bool CCalibration::compareStartDateExASC(CCalibration* a, CCalibration* b) {
  return orderedWaitingFirst(a, b, true);
}
bool CCalibration::compareStartDateExDESC(CCalibration* a, CCalibration* b) {
  // Waiting jobs stay in front here as well, latest request first, while nulls move to the end.
  return orderedWaitingFirst(a, b, false);
}
