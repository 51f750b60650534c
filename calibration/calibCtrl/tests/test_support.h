#pragma once
// What the calibration library's tests share: a fake clock, a capture of the log, a fake printer
// service installed per test, job helpers and recording delegates.

#include <CalibInfoMng/fake_calib_info_mng.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "calibCtrl/calibration.h"
#include "calibCtrl/calibration_manager.h"
#include "calibCtrl/logger.h"
#include "calibCtrl/media_selection.h"
#include "calibCtrl/services.h"
#include "waits.h"

namespace velmora::calibctrl::test {

using namespace velmora::calibinfomng;
using namespace velmora::calibinfomng::test;

// Time that moves only when a job sleeps (one second per step) or the test advances it; each
// step may also take a little real time, so that other threads run meanwhile.
class FakeClock : public velmora::calibctrl::IClock {
 public:
  static constexpr int64_t kStart = 1700000000;
  int64_t nowSeconds() const override { return now_.load(); }
  void sleepOneSecond() override;
  void advance(int64_t seconds) { now_ += seconds; }
  size_t sleptSeconds() const { return slept_.load(); }
  void setRealPausePerSecond(std::chrono::milliseconds pause) {
    pauseMs_.store(static_cast<int>(pause.count()));
  }

 private:
  std::atomic<int64_t> now_{kStart};
  std::atomic<size_t> slept_{0};
  std::atomic<int> pauseMs_{0};
};

// The records the logger hands on while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  size_t count(const std::string& fragment) const;
  bool contains(const std::string& fragment) const { return count(fragment) > 0; }
  std::vector<CLogger::Record> records() const;

 private:
  mutable std::mutex mutex_;
  std::vector<CLogger::Record> records_;
};

using velmora::test::waitUntil;

using OwnedJob = std::unique_ptr<CCalibration, void (*)(CCalibration*)>;
inline OwnedJob own(CCalibration* job) { return OwnedJob(job, &releaseCalibration); }

// Installs a fake printer service and a fake clock for the test and captures the log.
class CalibTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A reachable printer with one MAC address; the printer may carry more settings.
  void addPrinter(const std::string& portName, const std::string& mac, FakePrinter printer = {});
  // A new job (kind 99, the caller's reference) for a printer on IPv4 at portName.
  CCalibration* newJob(const std::string& portName, const std::string& mac = "", uint32_t retryCount = 0,
                       uint32_t retryInterval = 0);

  FakeCalibInfo fake;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  LogCapture log;
};

// Records a job's reports (as the manager would get them).
class RecordingJobDelegate : public ICalibrationDelegate {
 public:
  void calibrationAwakeDidFinish(CCalibration*) override { add("awakeFinish"); }
  void calibrationAwakeDidFail(CCalibration*, const CError& error) override { add("awakeFail", error); }
  void calibrationStartDidFinish(CCalibration*) override { add("startFinish"); }
  void calibrationStartDidFail(CCalibration*) override { add("startFail"); }
  void calibrationCancelDidFinish(CCalibration*) override { add("cancelFinish"); }
  void calibrationCancelDidFail(CCalibration*) override { add("cancelFail"); }
  void calibrationUpdateStatusDidFinish(CCalibration* job) override { add("statusFinish", CError(), job); }
  void calibrationUpdateStatusDidFail(CCalibration*, const CError& error) override {
    add("statusFail", error);
  }
  bool IsConnecting() override { return false; }
  void UpdateOneCalibStatus(CCalibration*, bool) override {}
  bool IsCalibrationExecuting(CCalibrationStatus::Kind) override { return false; }

  std::vector<std::string> calls() const;
  CError lastError() const;
  // Kinds the job had when it reported a status change.
  std::vector<int32_t> reportedKinds() const;

 private:
  void add(const std::string& name, const CError& error = CError(), CCalibration* job = nullptr);
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::vector<int32_t> kinds_;
  CError lastError_;
};

// Records the manager's reports.
class RecordingManagerDelegate : public ICalibrationManagerDelegate {
 public:
  struct Event {
    std::string what;  // "failStarting", "hasBeenStarted", "status", "delete"
    CCalibration* job;
    int32_t value;  // the start error, or the job's kind
    size_t liveJobs;
  };
  std::atomic<bool> keepWaitingJobs{true};

  void calibrationDidFailStarting(CCalibrationManager*, CCalibration* job,
                                  StartCalibrationError error) override {
    add("failStarting", job, error);
  }
  bool calibrationHasBeenStarted(CCalibrationManager*, CCalibration* job) override {
    add("hasBeenStarted", job, job->getKind());
    return keepWaitingJobs.load();
  }
  void calibrationStatusDidUpdate(CCalibrationManager*, CCalibration* job) override {
    add("status", job, job->getKind());
  }
  void calibrationDidDelete(CCalibrationManager*, CCalibration* job) override {
    add("delete", job, job->getKind());
  }

  std::vector<Event> events() const;
  size_t count(const std::string& what, const CCalibration* job = nullptr) const;
  bool waitFor(const std::string& what, const CCalibration* job, size_t n = 1,
               std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

 private:
  void add(const std::string& what, CCalibration* job, int32_t value);
  mutable std::mutex mutex_;
  std::vector<Event> events_;
};

// Records a media selection's reports: "initFinish", "initFinish(feeding)", "initFail(<kind>)",
// "reloadFinish", "reloadFail".
class RecordingSelectionDelegate : public IMediaSelectionDelegate {
 public:
  void mediaSelectionDidFinishInitialization(CMediaSelection*, bool feeding) override {
    add(feeding ? "initFinish(feeding)" : "initFinish");
  }
  void mediaSelectionDidFailInitialization(CMediaSelection*, bool, InitializationErrorKind kind) override {
    add("initFail(" + std::to_string(kind) + ")");
  }
  void mediaSelectionDidFinishReloadItem(CMediaSelection*) override { add("reloadFinish"); }
  void mediaSelectionDidFailReloadItem(CMediaSelection*) override { add("reloadFail"); }
  std::vector<std::string> events() const;
  bool waitFor(const std::string& what) const;

 private:
  void add(const std::string& what);
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

// A manager with a recording delegate, made for each test and destroyed before the fake goes.
class ManagerTest : public CalibTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A new job handed to the manager (the printer is the test's to add).
  CCalibration* start(const std::string& port, const std::string& mac, uint32_t retryCount = 0,
                      uint32_t retryInterval = 0);
  // Waits until the delegate was told that the job has that kind.
  bool reaches(CCalibration* job, CCalibrationStatus::Kind kind) const;

  RecordingManagerDelegate delegate;
  std::optional<CCalibrationManager> manager;
};

}  // namespace velmora::calibctrl::test
