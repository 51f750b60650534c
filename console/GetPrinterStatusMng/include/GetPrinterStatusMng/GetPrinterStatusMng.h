#pragma once
// Refreshes the status of a set of target printers in parallel: one worker job per printer on the
// process's bounded worker pool (CommonUtil/WorkerPool.h), all waited for under one overall
// deadline by a detached completion thread. A worker stores its
// printer's statuses, error details and current media (and, on request, MAC addresses, EID texts,
// location and firmware version) in that printer's record, calls the per-printer callback, and
// ends; the completion callback follows once with 0 (no worker waited for), 1 (all ended in time)
// or 2 (a wait failed, or the completion thread could not start).
//
// A worker that outlives the deadline share-owns its record, the connection controller's port
// turns and a copy of the logging descriptor, and copies everything else it needs: Clear, the
// next refresh and the deletion of the manager, its controller or its descriptor drop only the
// owner's references. Before the manager or what its callbacks reach is deleted, StopAndWait
// makes sure no worker or completion thread can call back any more.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CommonUtil/CallbackDrain.h"
#include "GetPrinterStatusMng/PrinterStatusEveryPrinter.h"
#include "Logger/LogEntry.h"
#include "PrinterDeviceAccess/ConnectionController.h"
#include "PrinterDeviceAccess/PrinterDeviceAccess.h"
#include "PrinterDeviceAccess/PrinterDeviceAccessTrack.h"

// What a refresh fetches beyond statuses, error details and current media.
enum : uint32_t {
  GET_STATUS_MAC_ADDRESS = 0x1,
  GET_STATUS_ADDITIONAL_INFO = 0x2,  // device location and firmware version
  GET_STATUS_EID_INFO = 0x4,
};

using NotifyPrinterStatus = void (*)(uint32_t printerId, void* user);
// The code a refresh's completion gets.
enum : uint32_t {
  STATUS_REFRESH_NO_PRINTER = 0,
  STATUS_REFRESH_ALL_ENDED = 1,    // every printer's worker ended within the deadline
  STATUS_REFRESH_WAIT_FAILED = 2,  // the deadline passed first, or the refresh could not start
};
using NotifyStatusComplete = void (*)(void* user, uint32_t code);

namespace velmora::getprinterstatusmng {
// How every device access of a refresh is built; copied into each worker, which so keeps the
// controller's port turns and the logging descriptor while the manager's owner deletes its own.
struct DeviceSetup {
  unsigned retryCount = 0;
  unsigned retryInterval = 0;
  std::shared_ptr<CConnectionController> controller;  // a share of the manager's
  bool hasAdaptor = false;
  IpTrackerAdaptor adaptor{nullptr, nullptr};
  std::string communEnvPath;
  std::shared_ptr<const LoggingInfo> logging;  // a copy of the manager's
  const LoggingInfo* loggingInfo = nullptr;    // logging's, also in every record
};
}  // namespace velmora::getprinterstatusmng

class CGetPrinterStatusMng {
 public:
  explicit CGetPrinterStatusMng(CConnectionController* controller);
  CGetPrinterStatusMng(const LoggingInfo* loggingInfo, CConnectionController* controller);
  virtual ~CGetPrinterStatusMng();
  CGetPrinterStatusMng(const CGetPrinterStatusMng&) = delete;
  CGetPrinterStatusMng& operator=(const CGetPrinterStatusMng&) = delete;

  virtual void SetRetryInfo(uint32_t count, uint32_t interval);
  // The overall deadline of one refresh, in seconds.
  virtual void SetThreadTimeout(uint32_t seconds);
  virtual void SetIpTrackerAdaptor(const IpTrackerAdaptor* adaptor);
  virtual void SetCommunEnvPath(const char* path);

  // Appends a record for the printer (the unique id, when given, is handed to the IP tracker).
  void AddTargetPrinter(const char* portName, const char* portType, const char* portOption,
                        uint32_t printerId, int32_t locationId, int32_t nicIndex, const char* uniqueId);
  // Drops every target record (a late worker keeps its own alive until it ends).
  void Clear();
  size_t TargetCount() const { return m_targets.size(); }
  // The working folders the workers may have made, of every printer targeted since the manager was
  // made (Clear keeps them): for the application to delete when it closes.
  std::vector<std::string> GetPrinterWorkingFolderPathList() const;

  // Starts the refresh; false, with nothing started and no callback, when its bookkeeping could
  // not be made or the manager was stopped.
  bool UpdatePrinterStatus(uint32_t flags, NotifyPrinterStatus notifyPrinter, void* user,
                           NotifyStatusComplete notifyComplete, void* completeUser, CancelChecker cancel,
                           void* cancelArg) const;

  // Cancels the refreshes that run, refuses new ones and skips every callback still to come, then
  // calls pumpEvents (the caller's "handle pending events once"; may be empty) over and over until
  // every worker and completion thread has left the manager's code: true, or false when limit
  // passed first. The manager stays stopped.
  bool StopAndWait(const std::function<void()>& pumpEvents, std::chrono::milliseconds limit);
  // What the callbacks' users point to, when the caller may delete it without StopAndWait: kept
  // until the manager and every worker and completion thread are gone.
  void KeepWhileWorking(std::shared_ptr<const void> callbackState) {
    m_drain.KeepWhileClaimed(std::move(callbackState));
  }

  // ---- Readers (by printer id; the first target with the id) -----------------------------------

  virtual CPrinterStatusEveryPrinter* SerchPrinterInfoBy(uint32_t printerId) const;
  bool GetPrinterStatus(uint32_t printerId, uint32_t priority, PrinterStatusEnum& status, uint32_t& severity,
                        std::string& summary, std::vector<std::string>& ink, uint32_t* errorCode) const;
  bool GetPrinterStatusNum(uint32_t printerId, uint32_t& count) const;
  bool GetPrinterErrorDetailNum(uint32_t printerId, uint32_t& count) const;
  virtual bool GetDeviceLocation(uint32_t printerId, std::string* text) const;
  virtual bool GetFirmVersion(uint32_t printerId, std::string* text) const;
  virtual bool GetEidInfo(uint32_t printerId, std::string* p1, std::string* p2, std::string* p3,
                          std::string* p4, std::string* p5) const;
  bool GetMacAddressList(uint32_t printerId, std::vector<std::string>* list) const;
  virtual bool GetCurrentMediaInfo(uint32_t printerId, std::vector<INPUTBIN_CURRENT_MEDIA_INFO>* list) const;
  // True while the printer's status at priority 1 is Communicating.
  virtual bool IsPrinterUpdating(uint32_t printerId) const;

  // ---- The fetches a worker makes (also callable on their own) -----------------------------------

  // Device location, then firmware version: 0, or 1 when the firmware query (or a transport
  // failure of the location query) failed.
  virtual int GetAdditionalInfomation(CancelChecker cancel, void* cancelArg,
                                      CPrinterStatusEveryPrinter* record);
  // EID type, EID value, EPD type, EPD value into text1 to text4 (text5 is left as it is): 0 or 1.
  virtual int FetchEidInfo(const char* portName, const char* portType, const char* portOption,
                           int32_t locationId, int32_t nicIndex, CancelChecker cancel, void* cancelArg,
                           std::string* text1, std::string* text2, const IpTrackerAdaptor* adaptor,
                           const char* uniqueId, std::string* text3, std::string* text4, std::string* text5);
  // Replaces the list by the printer's MAC addresses.
  void getMacAddress(const char* portName, const char* portType, const char* portOption, CancelChecker cancel,
                     void* cancelArg, std::vector<std::string>* list, const IpTrackerAdaptor* adaptor,
                     const char* uniqueId);

 private:
  std::shared_ptr<CPrinterStatusEveryPrinter> FindTarget(uint32_t printerId) const;
  // One text of a record (emptied first); false, logged, for a null text or an unknown printer.
  bool ReadRecordText(uint32_t printerId, std::string* text,
                      std::string (CPrinterStatusEveryPrinter::*read)() const) const;

  velmora::getprinterstatusmng::DeviceSetup m_setup;
  uint32_t m_threadTimeout = 0;
  std::vector<std::shared_ptr<CPrinterStatusEveryPrinter>> m_targets;
  std::set<uint32_t> m_everTargeted;
  velmora::commonutil::CallbackDrain m_drain;
};

// Joins folder and name with exactly one "/" into destination (size bytes): the folder without its
// trailing "/" (a folder of only "/" stays "/"), the name without its leading "/" after a folder.
// Null when destination is null or the result and its terminator do not fit.
char* PathCombineMac(char* destination, size_t size, const char* folder, const char* name);
