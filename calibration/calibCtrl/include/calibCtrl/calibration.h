#pragma once
// One calibration job: a calibration test print of one media on one printer, reference-counted,
// with its status kind, identity, checks, sort orders and device operations (start, re-check of
// a restored job, status query, cancel, MAC address query). Device operations run on worker
// threads that hold a reference; the job holds no lock of its own while it calls the device layer
// or its delegate, and never its own lock together with a record's.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "calibCtrl/calibration_records.h"
#include "calibCtrl/error.h"

class CCalibration;

// How a job reports the end of its operations to its manager.
class ICalibrationDelegate {
 public:
  virtual ~ICalibrationDelegate() = default;
  virtual void calibrationAwakeDidFinish(CCalibration* calibration) = 0;
  virtual void calibrationAwakeDidFail(CCalibration* calibration, const CError& error) = 0;
  virtual void calibrationStartDidFinish(CCalibration* calibration) = 0;
  virtual void calibrationStartDidFail(CCalibration* calibration) = 0;
  virtual void calibrationCancelDidFinish(CCalibration* calibration) = 0;
  virtual void calibrationCancelDidFail(CCalibration* calibration) = 0;
  virtual void calibrationUpdateStatusDidFinish(CCalibration* calibration) = 0;
  virtual void calibrationUpdateStatusDidFail(CCalibration* calibration, const CError& error) = 0;
  // The manager's own answers; never called by a job.
  virtual bool IsConnecting() = 0;
  virtual void UpdateOneCalibStatus(CCalibration* calibration, bool awake) = 0;
  virtual bool IsCalibrationExecuting(CCalibrationStatus::Kind kind) = 0;
};

class CCalibration {
 public:
  using Kind = CCalibrationStatus::Kind;
  using CancelPoll = int (*)(void* argument);
  using Predicate = bool (*)(CCalibration* first, CCalibration* second);

  // A new job with a fresh UUID as id and one reference (the caller's); null when no id could be
  // made.
  static CCalibration* calibration();
  ~CCalibration();
  CCalibration(const CCalibration&) = delete;
  CCalibration& operator=(const CCalibration&) = delete;

  void retain();
  // The new count; never destroys the job: whoever releases the last reference deletes it.
  unsigned release();
  // Jobs made and not yet destroyed, in this process.
  static size_t liveCount();

  // ---- owner side ----
  void setDelegate(ICalibrationDelegate* delegate);
  ICalibrationDelegate* getDelegate() const;
  CCalibrationStatus& getStatus() { return status_; }
  const CCalibrationStatus& getStatus() const { return status_; }
  CConnectInfo& getConnectInfo() { return connectInfo_; }
  const CConnectInfo& getConnectInfo() const { return connectInfo_; }
  CPrinterInfo& getPrinterInfo() { return printerInfo_; }
  const CPrinterInfo& getPrinterInfo() const { return printerInfo_; }
  void setRetry(const CRetryInfo& retry);
  CRetryInfo getRetry() const;
  void setTempFolderPath(const std::string& path);
  std::string getTempFolderPath() const;
  void setLangID(const std::string& langId);
  std::string getLangID() const;
  void setJobID(const std::string& jobId);
  std::string getJobID() const;
  void setRequestDateTime(int64_t seconds);
  int64_t getRequestDateTime() const;
  void setStartDateTime(int64_t seconds);
  int64_t getStartDateTime() const;
  // The manager abandons the job for good: it reports nothing any more and ends every wait.
  void toGohst();
  bool isGohst() const;
  void setCancellation(bool cancellation);
  bool isCancellation() const;
  // The host's check whether communication must stop; set before the job is handed on.
  void setCommunicationCancel(CancelPoll callback, void* argument);
  // True while the job's working thread is inside a device call.
  bool IsConnecting() const { return connecting_.load(); }
  // The cancel poll's answer; false without one.
  bool IsClosingParent() const;
  std::string getId() const { return id_; }
  unsigned getRefCount() const;
  std::string getDescription() const;

  // ---- status ----
  Kind getKind() const { return status_.getKind(); }
  bool updateStatus(Kind kind);
  // A restored job's re-check begins: kind 10, the kind before it kept for a check that gets no
  // answer.
  void beginCheck();
  // Its printer gave no answer about the job: the job keeps the last kind known (the one before a
  // re-check) and is marked unread, so that its row says so and the next reload asks again.
  void markUnread();
  // The kind a saved list keeps: during a re-check, the kind before it.
  Kind getKindToSave() const;
  // The kind a failed operation with this service result leaves: 0, 8 and 9 keep the current
  // kind, 4 gives 6, anything else 1.
  Kind apiResultToStatusKind(unsigned code) const;
  bool ready();
  void changeStatusToCanceled();
  bool canDelegate(const ICalibrationDelegate* delegate) const;

  // ---- identity ----
  bool isSame(const CCalibration* other) const;
  static bool isSameDevice(const std::string& macAddress, const std::vector<std::string>& macAddresses);
  // Whether both jobs print on one printer: a MAC address in common. Fetches the addresses of a
  // job that has none (a device call).
  bool isEqualPrinter(CCalibration* other);

  // ---- checks ----
  bool isNeedExecJobTestPrint() const;
  bool isNeedUpdateStatus() const;
  bool isNeedCancelJob() const;
  bool isNeedsAwake(unsigned minutes) const;
  bool canExecJobTestPrint(CError& error) const;
  bool canCancelJob() const;
  // Whether `cancel` would act on the job as it is now (no log lines): a job being started, or
  // one the printer runs or holds, with no cancel pending or under way and not given up.
  bool acceptsCancel() const;
  // One cancel of a job at a time: its owner marks the cancel under way from the request until
  // its thread has ended; false when one already is. The cancel lets go of the mark before it
  // reports its failure, so that the report finds the job open to the next one.
  bool beginCancel() { return !cancelUnderWay_.exchange(true); }
  void endCancel() { cancelUnderWay_.store(false); }
  bool canGetJobExecStatus(CError& error) const;

  // Waits `seconds` in one-second steps of the library's clock; false as soon as the job is a
  // ghost or `stop` answers true before a step.
  bool sleepFor(unsigned seconds, const std::function<bool()>& stop) const;

  // ---- sort orders of the job list ----
  static bool comparePrinterNameASC(CCalibration* first, CCalibration* second);
  static bool comparePrinterNameDESC(CCalibration* first, CCalibration* second);
  static bool comparePaperTypeASC(CCalibration* first, CCalibration* second);
  static bool comparePaperTypeDESC(CCalibration* first, CCalibration* second);
  static bool compareRequestDateASC(CCalibration* first, CCalibration* second);
  static bool compareRequestDateDESC(CCalibration* first, CCalibration* second);
  static bool compareStartDateASC(CCalibration* first, CCalibration* second);
  static bool compareStartDateDESC(CCalibration* first, CCalibration* second);
  static bool compareStatusASC(CCalibration* first, CCalibration* second);
  static bool compareStatusDESC(CCalibration* first, CCalibration* second);
  // Waiting jobs (kinds 3 and 11) first, by request time; the others by start time.
  static bool compareStartDateExASC(CCalibration* first, CCalibration* second);
  static bool compareStartDateExDESC(CCalibration* first, CCalibration* second);

  // ---- device operations (on a worker thread holding a reference) ----
  void start();
  void awake();
  void updateExecStatus();
  void cancel();
  bool updateMacAddress();

  // The progress callback of a synchronous start: 0 go on, 1 stop following, -1 cancel.
  static int scheduledCallback(const char* message, unsigned progressState, void* calibration);
  // One progress report: 1 go on, 2 cancel, 3 stop following.
  int scheduledUpdate(unsigned progressState, const std::string& message);

  // The result a device call has before any attempt was made.
  static constexpr unsigned kNoAttemptResult = 61166;

 private:
  explicit CCalibration(std::string id);

  struct StatusQuery;
  enum class AttemptOutcome { Done, Retry };

  std::string tagged(const std::string& text) const;
  // Calls the delegate when canDelegate allows, framed by "delegation start" / "delegation end".
  bool notifyDelegate(const std::function<void(ICalibrationDelegate*)>& call, bool framed = true);
  void notifyStartDidFail();
  void endStartAtQuit(unsigned lastResult);
  AttemptOutcome startAsynchronously(unsigned& lastResult);
  void startSynchronously();
  // The status query after a synchronous print, once its end answer came.
  void followSynchronousPrint();
  static bool jobHasEnded(unsigned jobStatus);
  StatusQuery queryStatusOnce();
  StatusQuery queryStatusWithRetries();
  void reportExecStatus(const StatusQuery& query);
  // The kind a status query leaves, then its report (`unknownJobMessage` when the printer knows no
  // such job).
  void reportStatusQuery(const StatusQuery& query, const char* unknownJobMessage,
                         const std::function<void(ICalibrationDelegate*)>& finished,
                         const std::function<void(ICalibrationDelegate*, const CError&)>& failed);
  // The kind a status query leaves when no attempt was answered, and when the printer knows no
  // such job.
  void settleUnanswered(unsigned lastResult);
  void settleUnknownJob();
  // A synchronous job whose start still follows the print and carries out its cancel.
  bool followedByItsCall() const;
  // The cancel from its port and state checks on.
  void cancelFromChecks();
  // Asks the printer to cancel the job, with retries; true when the printer took the cancel.
  bool cancelAtPrinter();
  // The status queries after a synchronous call, with the updating flag set.
  void followSynchronousPrintWhileUpdating();
  std::pair<CancelPoll, void*> cancelPoll() const;
  // Raises a flag for its lifetime.
  struct RaisedFlag {
    explicit RaisedFlag(std::atomic<bool>& raised) : flag(raised) { flag.store(true); }
    ~RaisedFlag() { flag.store(false); }
    std::atomic<bool>& flag;
  };
  template <class Call>
  auto whileConnecting(Call call) {
    const RaisedFlag connecting(connecting_);
    return call();
  }
  bool checkPort(CError& error, const char* emptyMessage, CError::Category emptyCategory,
                 const char* tooLongMessage) const;

  ICalibrationDelegate* delegate_ = nullptr;
  CCalibrationStatus status_;
  std::string jobId_;
  int64_t requestTime_ = 0;
  int64_t startTime_ = 0;
  CConnectInfo connectInfo_;
  CPrinterInfo printerInfo_;
  CRetryInfo retry_;
  unsigned refCount_ = 0;
  std::string tempFolderPath_;
  std::string langId_;
  bool gohst_ = false;
  bool cancellation_ = false;
  mutable std::mutex jobMutex_;
  CancelPoll cancelPoll_ = nullptr;
  void* cancelPollArgument_ = nullptr;
  std::atomic<bool> connecting_{false};
  std::atomic<bool> cancelUnderWay_{false};
  // True while a synchronous start follows its print: its call and what comes after it.
  std::atomic<bool> followingSynchronousPrint_{false};
  Kind kindBeforeCheck_ = CCalibrationStatus::kCalibrationStatusUpdating;
  const std::string id_;
};

namespace velmora::calibctrl {

// Releases one reference of a job and destroys it when that was the last.
void releaseCalibration(CCalibration* calibration);

}  // namespace velmora::calibctrl
