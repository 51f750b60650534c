#pragma once
// The owner of the calibration jobs: admits new jobs within two limits, lets one job per printer
// execute at a time, runs every start, cancel and status query of a job on a detached thread of
// its own and reports every change to one delegate, one report at a time and in order, on a
// serial callback queue. Also the runner's three printer queries (static).
//
// Lock order: the manager's lock, then a job's lock, then the logger's; the worker tracker's lock
// comes after the manager's. No device call, delegate call or queue operation runs under the
// manager's lock, and no enqueue of the manager ever waits for a queue to drain.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "calibCtrl/calibration.h"
#include "calibCtrl/operation_queue.h"

class CCalibrationManager;

class ICalibrationManagerDelegate {
 public:
  enum StartCalibrationError : int32_t {
    kStartCalibrationErrorNullCalibration = 1,
    kStartCalibrationErrorLimit = 2,  // the maximum of managed or listed jobs is reached
  };
  virtual ~ICalibrationManagerDelegate() = default;
  virtual void calibrationDidFailStarting(CCalibrationManager* manager, CCalibration* calibration,
                                          StartCalibrationError error) = 0;
  // Asked on the start queue while another job of the same printer executes: true keeps the new
  // job waiting (Ready), false drops it.
  virtual bool calibrationHasBeenStarted(CCalibrationManager* manager, CCalibration* calibration) = 0;
  virtual void calibrationStatusDidUpdate(CCalibrationManager* manager, CCalibration* calibration) = 0;
  virtual void calibrationDidDelete(CCalibrationManager* manager, CCalibration* calibration) = 0;
};

namespace velmora::calibctrl {
class CalibrationReference;
struct WorkerTracker;
}  // namespace velmora::calibctrl

class CCalibrationManager : public ICalibrationDelegate {
 public:
  using Kind = CCalibrationStatus::Kind;

  // Maxima from settings files are clamped to this.
  static constexpr unsigned kMaxCalibrationLimit = 100000;
  // How long destruction waits for the manager's worker threads to end.
  static constexpr std::chrono::seconds kWorkerShutdownWait{30};

  CCalibrationManager();
  CCalibrationManager(unsigned maxManaged, unsigned maxTotal);
  // Every listed and working job becomes a ghost; waits (bounded) until no worker thread of the
  // manager runs, then stops the queues, dropping the reports still waiting, and releases the
  // list's references. A delegate whose reports wait for the caller's thread must be drained by
  // shutdown first: destruction itself handles no events.
  ~CCalibrationManager() override;

  // Before destruction, on the thread whose events the delegate's reports may wait for: refuses new
  // work (starts, cancels, status queries), makes every job a ghost, lets the start requests and
  // the worker threads end and the reports still queued reach the delegate, and meanwhile calls
  // pumpEvents (the caller's "handle pending events once"; may be empty) over and over. True when
  // nothing is left running; false when limit passed first. Afterwards the delegate hears nothing
  // more and destruction does not wait.
  bool shutdown(const std::function<void()>& pumpEvents, std::chrono::milliseconds limit);
  CCalibrationManager(const CCalibrationManager&) = delete;
  CCalibrationManager& operator=(const CCalibrationManager&) = delete;

  void setNumMngCalibMax(unsigned maximum);
  void setNumTotalCalibMax(unsigned maximum);
  unsigned getNumMngCalibMax() const;
  unsigned getNumTotalCalibMax() const;
  void setDelegate(ICalibrationManagerDelegate* delegate);
  ICalibrationManagerDelegate* getDelegate() const;

  // Adopts restored jobs (one reference each is handed over).
  void awakeCalibrations(const std::vector<CCalibration*>& calibrations, unsigned timeLimitMinutes);
  // Queues a start request and returns at once; takes over the caller's reference.
  void startCalibration(CCalibration* calibration);
  void cancelCalibration(CCalibration* calibration);
  void deleteCalibration(CCalibration* calibration);
  void startUpdateCalibrationStatusAll();
  // The listed jobs, each retained once for the caller.
  std::vector<CCalibration*> getRetainedCalibrationList() const;
  bool hasUpdatingCalibration() const;
  bool hasCalibrationOnStatus(Kind kind) const;
  std::string getDescription() const;

  // Kinds 2, 5, 9, 10 and 11.
  static bool isExecutingKind(Kind kind);

  // ---- ICalibrationDelegate ----
  void calibrationAwakeDidFinish(CCalibration* calibration) override;
  void calibrationAwakeDidFail(CCalibration* calibration, const CError& error) override;
  void calibrationStartDidFinish(CCalibration* calibration) override;
  void calibrationStartDidFail(CCalibration* calibration) override;
  void calibrationCancelDidFinish(CCalibration* calibration) override;
  void calibrationCancelDidFail(CCalibration* calibration) override;
  void calibrationUpdateStatusDidFinish(CCalibration* calibration) override;
  void calibrationUpdateStatusDidFail(CCalibration* calibration, const CError& error) override;
  // True while a listed job is inside a device call.
  bool IsConnecting() override;
  void UpdateOneCalibStatus(CCalibration* calibration, bool awake) override;
  bool IsCalibrationExecuting(Kind kind) override { return isExecutingKind(kind); }

  // ---- printer queries for the runner ----
  // Each takes the caller's cancel check (its quit), which ends a query a printer never answers
  // as a stopped communication.
  // 1 read, 2 communication stopped, 3 other failure.
  static int GetMACAddressAndModel(const CConnectInfo& connectInfo, std::string& model,
                                   std::vector<std::string>& macAddresses, const std::string& printerId,
                                   CCalibration::CancelPoll cancelCheck = nullptr, void* cancelArg = nullptr);
  // 1 supported, 2 not supported, 3 communication stopped, 4 other failure.
  static int printerIsSupportedCalibrationExec(const CConnectInfo& connectInfo, const std::string& printerId,
                                               CCalibration::CancelPoll cancelCheck = nullptr,
                                               void* cancelArg = nullptr);
  // 1 adjust value set, 2 zero, 3 communication stopped, 4 other failure.
  static int getAdjustCalibration(const CConnectInfo& connectInfo, const std::string& printerId,
                                  CCalibration::CancelPoll cancelCheck = nullptr, void* cancelArg = nullptr);

 private:
  using Reference = velmora::calibctrl::CalibrationReference;

  void enqueueStart(CCalibration* calibration, bool handsReference);
  void runStartRequest(CCalibration* calibration, std::shared_ptr<Reference> handed);
  void startReadyCalibrationOfSamePrinter(CCalibration* calibration);
  bool addCalibration(CCalibration* calibration, Reference& handed);
  unsigned countManagingCalib() const;
  bool canStartCalibration(CCalibration* calibration);
  Reference findReadyCalibration(CCalibration* calibration);
  bool calibrationIsNeedUpdateStatus(CCalibration* calibration) const;
  // Asks the printer for the job's state on a worker (awake: a restored job's re-check), or marks
  // the job unread when its state cannot be asked for.
  void askStatusOrFail(CCalibration* calibration, bool awake);
  // A restored job just listed: its row, and its printer asked where its end is not known.
  void adoptRestored(CCalibration* restored);
  void trimTotal();
  std::vector<Reference> retainedSnapshot() const;
  Reference retainIfListed(CCalibration* calibration) const;

  // A detached worker holding one reference of the job; false (logged) when none could start.
  bool spawnWorker(CCalibration* calibration, void (*work)(CCalibration*, bool), bool flag);
  void queueReport(CCalibration* calibration, std::function<void(CCalibration*)> report);
  void queueStatusReport(CCalibration* calibration);
  void queueStartFailure(CCalibration* calibration);
  // The job's row, then the start of the job waiting for its printer when the job's kind is final.
  void queueFinalStatusReport(CCalibration* calibration);
  template <class Call>
  void withDelegate(const Call& call);
  void reportStatusDidUpdate(CCalibration* calibration);
  std::string tagged(const std::string& text) const;

  ICalibrationManagerDelegate* delegate_ = nullptr;
  std::vector<CCalibration*> list_;  // one reference each, oldest first
  mutable std::mutex mutex_;
  unsigned maxManaged_ = 1000;
  unsigned maxTotal_ = 2000;
  bool closing_ = false;
  std::shared_ptr<velmora::calibctrl::WorkerTracker> workers_;
  COperationQueue callbackQueue_;
  COperationQueue startQueue_;
};
