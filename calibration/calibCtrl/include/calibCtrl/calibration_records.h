#pragma once
// The value records of one calibration job: its status, how its printer is reached, which
// printer, media and input bin, and how failed device calls are repeated. Each record guards its
// fields with its own mutex, one field access at a time; a copy is therefore not an atomic
// snapshot of a record another thread is changing.

#include <CalibInfoMng/calib_info_mng_api.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CCalibrationStatus {
 public:
  enum Kind : int32_t {
    kCalibrationStatusCompleted = 0,
    kCalibrationStatusFailed = 1,
    kCalibrationStatusProcessing = 2,
    kCalibrationStatusReady = 3,
    kCalibrationStatusCanceled = 4,
    kCalibrationStatusStopped = 5,
    kCalibrationStatusInterrupted = 6,
    kCalibrationStatusOther = 7,
    kCalibrationStatusDeviceMismatch = 8,
    kCalibrationStatusCanceling = 9,
    kCalibrationStatusUpdating = 10,
    kCalibrationStatusStarting = 11,
    kCalibrationStatusWarning = 12,
    kCalibrationStatusInit = 99,
  };

  CCalibrationStatus() = default;
  CCalibrationStatus(const CCalibrationStatus& other);
  CCalibrationStatus& operator=(const CCalibrationStatus& other);

  Kind getKind() const;
  void setKind(Kind kind);
  bool isUpdating() const;
  void setUpdating(bool updating);
  // The last query of the job's state got no answer from its printer: the kind is the last one
  // known, and the next reload asks again.
  bool isUnread() const;
  void setUnread(bool unread);
  std::string getDescription() const;

  // 0 to 12 and 99 give that kind, any other number 1.
  static Kind intToStatusKind(int32_t number);
  // The kind a printer job status code means.
  static Kind jobStatusToStatusKind(unsigned jobStatus);

 private:
  mutable std::mutex mutex_;
  Kind kind_ = kCalibrationStatusInit;
  bool updating_ = false;
  bool unread_ = false;
};

class CConnectInfo {
 public:
  enum PortType : int32_t { kPortTypeNone = 0, kPortTypeIPv4 = 1, kPortTypeIPv6 = 2, kPortTypeUSB = 3 };
  enum SyncType : int32_t { kSyncTypeAsync = 0, kSyncTypeSync = 1, kSyncTypeUnknown = 2 };

  CConnectInfo() = default;
  CConnectInfo(const CConnectInfo& other);
  CConnectInfo& operator=(const CConnectInfo& other);

  std::string getPortName() const;
  void setPortName(const std::string& portName);
  PortType getPortType() const;
  void setPortType(PortType portType);
  uint32_t getLocationID() const;
  void setLocationID(uint32_t locationId);
  int32_t getNicIndex() const;
  void setNicIndex(int32_t nicIndex);
  SyncType getSyncType() const;
  void setSyncType(SyncType syncType);
  std::string getPortOption() const;
  void setPortOption(const std::string& portOption);

  // "ipv4", "ipv6", "usb", or "" for any other type.
  std::string getStringPortType() const;
  void setPortTypeWithString(const std::string& text);
  // Compared without regard to case: "ipv4" 1, "ipv6" 2, "usb" 3, anything else 0.
  static PortType stringToPortType(const std::string& text);
  static SyncType intToSyncType(int32_t number);

  // Wrapping sum of the port name's bytes (as signed 8-bit values), the port type, the location id
  // and the sign-extended interface index. Equal for connections that differ only in the order of
  // their port name's characters, so it is never used as an identity.
  uint64_t getHash() const;
  std::string getDescription() const;

  // Learns the printer's sync type once; no device call when it is already known.
  bool updateSyncType(velmora::calibinfomng::CancelCheck cancelCheck, void* cancelArg,
                      const std::string& macAddress);

  // The printer as the calibration-information service takes it.
  velmora::calibinfomng::PrinterPort toPrinterPort() const;

 private:
  mutable std::mutex mutex_;
  std::string portName_;
  PortType portType_ = kPortTypeNone;
  uint32_t locationId_ = 0;
  int32_t nicIndex_ = 0;
  SyncType syncType_ = kSyncTypeUnknown;
  std::string portOption_;
};

class CPrinterInfo {
 public:
  CPrinterInfo() = default;
  CPrinterInfo(const CPrinterInfo& other);
  CPrinterInfo& operator=(const CPrinterInfo& other);

  std::string getName() const;
  void setName(const std::string& name);
  std::string getMediaID() const;
  void setMediaID(const std::string& mediaId);
  std::string getMediaName() const;
  void setMediaName(const std::string& mediaName);
  std::string getInputBin() const;
  void setInputBin(const std::string& inputBin);
  std::vector<std::string> getMacAddresses() const;
  void setMacAddresses(const std::vector<std::string>& macAddresses);
  // The first MAC address, or "".
  std::string getPrimaryMacAddress() const;
  std::string getDescription() const;

 private:
  mutable std::mutex mutex_;
  std::string name_;
  std::string mediaId_;
  std::string mediaName_;
  std::string inputBin_;
  std::vector<std::string> macAddresses_;
};

class CRetryInfo {
 public:
  // Settings come from files: a count above kMaxCount or an interval above kMaxInterval seconds is
  // clamped, so a "-1" read as 4294967295 cannot keep a job retrying for ever.
  static constexpr uint32_t kMaxCount = 100;
  static constexpr uint32_t kMaxInterval = 3600;

  CRetryInfo() = default;
  CRetryInfo(uint32_t count, uint32_t interval);
  CRetryInfo(const CRetryInfo& other);
  CRetryInfo& operator=(const CRetryInfo& other);

  uint32_t getCount() const;
  void setCount(uint32_t count);
  uint32_t getInterval() const;
  void setInterval(uint32_t interval);
  std::string getDescription() const;

 private:
  mutable std::mutex mutex_;
  uint32_t count_ = 0;
  uint32_t interval_ = 0;
};
