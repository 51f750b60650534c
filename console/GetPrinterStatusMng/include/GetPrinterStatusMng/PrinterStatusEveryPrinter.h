#pragma once
// Everything one status refresh learned about one printer: statuses by priority, error details,
// MAC addresses, location, firmware version, EID texts and the current media per input bin. The
// printer's worker writes it and the user interface reads copies. The record locks itself for
// each operation: a worker that outlived its refresh's deadline may still write it while the
// records are read.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "GetPrinterStatusMng/PrinterErrorDetail.h"
#include "GetPrinterStatusMng/PrinterStatusEnum.h"
#include "Logger/LogEntry.h"

class CPrinterStatusEveryPrinter {
 public:
  CPrinterStatusEveryPrinter(uint32_t printerId, const std::string& portName, const std::string& portType,
                             const std::string& portOption, const LoggingInfo* loggingInfo,
                             int32_t locationId, int32_t nicIndex);
  virtual ~CPrinterStatusEveryPrinter() = default;
  CPrinterStatusEveryPrinter(const CPrinterStatusEveryPrinter&) = delete;
  CPrinterStatusEveryPrinter& operator=(const CPrinterStatusEveryPrinter&) = delete;

  uint32_t GetPrinterId() const { return m_printerId; }
  const std::string& GetPortName() const { return m_portName; }
  const std::string& GetPortType() const { return m_portType; }
  const std::string& GetPortOption() const { return m_portOption; }
  int32_t GetLocationId() const { return m_locationId; }
  int32_t GetNicIndex() const { return m_nicIndex; }
  const LoggingInfo* GetLoggingInfo() const { return m_pLoggingInfo; }

  void ClearPrinterStatus();
  void SetPrinterStatus(uint32_t priority, PrinterStatusEnum status);
  void ClearPrinterErrorDetail();
  void AddPrinterErrorDetail(uint32_t priority, uint32_t severity, const std::string& summary,
                             const std::vector<std::string>& ink, uint32_t errorCode);
  // The first detail of that priority into detail (unchanged when there is none, logged).
  bool GetPrinterErrorDetail(uint32_t priority, CPrinterErrorDetail& detail) const;
  // The detail as above, and the priority's status (NoStatus when none is stored, logged).
  bool GetPrinterStatus(uint32_t priority, PrinterStatusEnum& status, CPrinterErrorDetail& detail) const;
  bool GetPrinterErrorDetailNum(uint32_t& count) const;
  // The number of details, at least 1: the priorities a reader walks.
  bool GetPrinterStatusNum(uint32_t& count) const;

  void SetMacAddress(const std::vector<std::string>& addresses);
  std::vector<std::string> GetMacAddress() const;

  virtual void SetDeviceLocation(const std::string& text);
  virtual std::string GetDeviceLocation() const;
  virtual void SetFirmVersion(const std::string& text);
  virtual std::string GetFirmVersion() const;
  // EID type, EID value, EPD type, EPD value and a fifth text.
  virtual void SetEidInfo(const std::string& t1, const std::string& t2, const std::string& t3,
                          const std::string& t4, const std::string& t5);
  // Copies each text into the out-text that is not null.
  virtual void GetEidInfo(std::string* p1, std::string* p2, std::string* p3, std::string* p4,
                          std::string* p5) const;
  // The identity handed to the IP tracker (the printer's MAC address).
  virtual void SetUniqueId(const std::string& text);
  virtual std::string GetUniqueId() const;
  // Stores a copy under its physical input bin, replacing an earlier entry of that bin.
  virtual void AddInputbinCurrentInfo(const INPUTBIN_CURRENT_MEDIA_INFO& info);
  // Appends every entry in physical-input-bin order; false for a null list.
  virtual bool GetInputbinCurMeidaInfo(std::vector<INPUTBIN_CURRENT_MEDIA_INFO>* list) const;

 private:
  // The first detail of that priority; null, logged (with the priority when logPriority), when
  // there is none.
  const CPrinterErrorDetail* FindDetail(uint32_t priority, bool logPriority) const;

  const uint32_t m_printerId;
  std::string m_uniqueId;
  const std::string m_portName;
  const std::string m_portType;
  const std::string m_portOption;
  const int32_t m_locationId;
  const int32_t m_nicIndex;
  std::vector<std::string> m_macAddresses;
  std::map<uint32_t, PrinterStatusEnum> m_statuses;
  std::vector<CPrinterErrorDetail> m_errorDetails;
  std::string m_eidInfo[5];
  const LoggingInfo* const m_pLoggingInfo;
  std::string m_deviceLocation;
  std::string m_firmVersion;
  std::map<std::string, INPUTBIN_CURRENT_MEDIA_INFO> m_currentMedia;
  mutable std::mutex m_mutex;
};
