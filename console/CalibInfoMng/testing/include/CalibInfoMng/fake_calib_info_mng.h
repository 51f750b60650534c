#pragma once
// A scripted stand-in of the calibration-information service for tests: printers keyed by port
// name and location id, scripted failures per operation, a record of every call, and holds that
// keep a caller inside an operation until the test lets it go. Thread-safe; every wait is bounded.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CalibInfoMng/calib_info_mng_api.h"

namespace velmora::calibinfomng::test {

enum class Op {
  ExecCalibration,
  ExecCalibrationS,
  CancelCalibration,
  GetCalibrationExecStatus,
  GetMACAddressAndModel,
  GetExecCalibSyncType,
  IsSupportedCalibrationExec,
  GetAdjustCalibration,
  GetFeedingInputbinInfo,
  GetMediaIdAndNameList,
  GetCalibrationInputbin,
  GetOneMediaInfo,
  GetAllMediaInfo,
};
const char* opName(Op op);

// One media as the fake printer knows it.
struct FakeMedia {
  std::string id;
  std::map<std::string, std::string> names;  // locale ("en") -> name; other locales get the first
  std::string appliedMedia;
  int32_t calibrationType = 0;
  uint32_t recommendation = 0;
  std::string calibrationTime;
  uint32_t gettingStatus = 3;
};

class FakeMediaInfo : public IMediaInfo {
 public:
  explicit FakeMediaInfo(FakeMedia media) : media_(std::move(media)) {}
  std::string GetId() const override { return media_.id; }
  std::string GetName(const char* locale) const override;
  int32_t GetCalibrationType() const override { return media_.calibrationType; }
  uint32_t GetCalibRecommendation() const override { return media_.recommendation; }
  std::string GetCalibrationTime() const override { return media_.calibrationTime; }
  std::string GetAppliedMedia() const override { return media_.appliedMedia; }
  uint32_t GetGettingStatus() const override { return media_.gettingStatus; }
  void SetCalibRecommendation(uint32_t recommendation) override { media_.recommendation = recommendation; }
  std::unique_ptr<IMediaInfo> Clone() const override { return std::make_unique<FakeMediaInfo>(media_); }

 private:
  FakeMedia media_;
};

struct FakePrinter {
  TextPairs macAddresses;  // (label, MAC address)
  std::string model = "FAKE-MODEL";
  unsigned syncType = kExecAsync;
  bool supported = true;
  uint32_t adjust = 0;
  std::vector<CInputbinInfo> feedingInputbins;
  std::vector<CInputbinInfo> calibrationInputbins;  // what GetCalibrationInputbin hands out
  TextPairs mediaList;                              // (id, name)
  std::vector<FakeMedia> media;
  std::string jobId;  // the id ExecCalibration gives; empty: "JOB-<n>"
  // Status answers of GetCalibrationExecStatus in order; the last one repeats. Empty: processing.
  std::vector<unsigned> jobStatuses;
  // Reports of a synchronous print, (message, job status), until the callback answers non-zero.
  std::vector<std::pair<std::string, unsigned>> progress;
};

struct FakeCall {
  Op op = Op::ExecCalibration;
  std::string portName;
  uint32_t locationId = 0;
  std::string jobId;
  std::string mediaId;
  std::string inputBin;
  std::string temporaryFolder;
  unsigned flags = 0;
  bool withCancelCheck = false;
};

class FakeCalibInfo {
 public:
  FakeCalibInfo();
  ~FakeCalibInfo();
  FakeCalibInfo(const FakeCalibInfo&) = delete;
  FakeCalibInfo& operator=(const FakeCalibInfo&) = delete;

  // The factory to install; its service objects share this fake's state and may outlive it.
  std::shared_ptr<const ICalibInfoMngFactory> factory() const;

  // A call for a port without a printer answers kCalibInfoCommunication.
  void setPrinter(const std::string& portName, FakePrinter printer, uint32_t locationId = 0);
  void setJobStatuses(const std::string& portName, std::vector<unsigned> statuses, uint32_t locationId = 0);

  // The next calls of op (for that port name, or any when empty) answer these results in order,
  // without doing anything else.
  void failNext(Op op, std::vector<unsigned> results, const std::string& portName = {});

  // While held, calls of op wait (at most 20 s) after being recorded, until released.
  void hold(Op op);
  void release(Op op);
  // Waits until n calls of op have been made (or are waiting in a hold); false on time-out.
  bool waitForCalls(Op op, size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  std::vector<FakeCall> calls() const;
  size_t count(Op op) const;
  // What the progress callback answered, in order.
  std::vector<int> progressAnswers() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace velmora::calibinfomng::test
