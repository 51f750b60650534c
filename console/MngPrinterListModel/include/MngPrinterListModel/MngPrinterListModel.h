#pragma once
// The facade through which the user interface manages the registered printers: the managed list
// and its file (load, save, export, import, compare), searches, the printers to add and their
// checks, the network interface index of imported printers, selection, the media last chosen per
// printer, and the background same-printer validation. One model lives for the whole run; short-
// lived ones without a controller hold copies of a list.
//
// Results: 0 success; 1 no path, a missing member or a pass that failed to start; 2 no printer
// with that id, or not a managed printer list; 3 a thread failed to start or a deadline passed;
// 4 a validation already runs, or a list file failed to load; 5 no such file; 6 the list asked
// for is missing; 7 loaded with records dropped; -1 a comparison failed to read a record.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "MngPrinterListModel/MngAddedPrinterList.h"
#include "MngPrinterListModel/MngPrinterList.h"
#include "MngPrinterListModel/MngSearchPrinterList.h"
#include "MngPrinterListModel/QoltThreadMng.h"

class CConnectionController;

using ValidateCompleteCallback = void (*)(uint32_t result, void* user);

// Bits of NetworkConnectionPrinterSelected and UpdateSelectionPrinterNicIndex.
enum : uint32_t {
  NETWORK_LEAVE_OUT_IPV4 = 0x1,
  NETWORK_LEAVE_OUT_IPV6 = 0x2,
};

// The fatal result of the checks over the managed printers (the validation, the added printers'
// check), which the console tells the operator of: their deadline passed, or they could not start.
enum : int { MPL_E_FAITAL = 3 };

class CMngPrinterListModel {
 public:
  explicit CMngPrinterListModel(CConnectionController* controller);
  virtual ~CMngPrinterListModel();
  CMngPrinterListModel(const CMngPrinterListModel&) = delete;
  CMngPrinterListModel& operator=(const CMngPrinterListModel&) = delete;

  // ---- Managed list and file ---------------------------------------------------------------------
  void SetMasterPrinterListFile(const std::string& path) { m_masterFile = path; }
  int LoadPrinterList() const;
  int LoadPrinterList(const char* path) const;
  // Reloads first when the list is marked obsolete.
  CPrinterList* GetCurrentPrinterList() const;
  std::vector<uint32_t> GetCurrentPrinterIds() const;
  void ClearCurrentPrinterList() const;
  void ChangeCurrentPrinterList(const CPrinterList& list) const;
  // Saves to the managed list file, taking in first, under a lock on a file beside it, what other
  // consoles of the user saved there since this one last read or wrote it.
  bool SaveCurrentPrinterList(bool all) const;
  // Writes the list as it stands to path (the export).
  bool SaveCurrentPrinterList(const char* path, bool all) const;
  int GetPrinterListVersion(const char* path, std::string& version) const;
  int GetLoadedPrinterListVersion(std::string& version) const;
  void SetLoadedPrinterListVersion(const std::string& version);
  virtual void SetPrinterListObsolete(bool obsolete);
  // Sets the last selected media of every managed printer whose MAC address (exact text) is a key,
  // and remembers those addresses: a save of the media tells by them a printer removed since from
  // one whose medium this run never took.
  void MergeLastSelectedMedia(const std::map<std::string, std::string>& mediaByMac);
  const std::set<std::string>& MacAddressesGivenLastSelectedMedia() const { return m_macsGivenMedia; }
  int CmpPrinterListMemAndTarget(const CPrinterList& target) const;
  int CmpPrinterListMemAndFile(const char* path) const;
  int CmpPrinterListMemAndFile() const;

  // ---- Search and import -------------------------------------------------------------------------
  int Import(const char* path) const;
  int GetImportedPrinterListVersion(std::string& version) const;
  bool SearchPrinters(ISearchResultCb* callback, int searchType, const char* address, uint32_t timeout,
                      uint32_t hopCount, uint32_t cancelInterval, const char* communityName) const;
  // Blocks until the search of the import-search list has ended.
  bool SearchPrintersForImport(ISearchResultCb* callback, int searchType, const char* address,
                               uint32_t timeout, uint32_t hopCount, uint32_t cancelInterval,
                               const char* communityName) const;
  void CancelSearchPrinters() const;
  bool IsSearching() const;
  CPrinterList* GetSearchPrinterList() const;
  virtual bool NetworkConnectionPrinterSelected(uint32_t leaveOut) const;
  virtual int UpdateSelectionPrinterNicIndex(uint32_t leaveOut);
  virtual bool GetNicIndexFromSearchPrinters(const std::string& portType, const std::string& portName,
                                             int32_t* nicIndex) const;

  // ---- Adding printers ---------------------------------------------------------------------------
  CPrinterList* GetAddedPrinterList(uint32_t* result = nullptr) const;
  // The added list after the MAC, calibration-link and service checks; result 0 or MPL_E_FAITAL.
  CPrinterList* GetAddedPrinterListWithCommunication(CancelChecker cancel, void* cancelArg, uint32_t* result,
                                                     bool flag) const;
  bool IsCommunication() const;
  int SetTrackingName() const;

  // ---- Selection ---------------------------------------------------------------------------------
  int SelectPrinter(uint32_t printerId);
  void ClearAllSelectedPrinter();
  std::vector<uint32_t> GetSelectedPrinterId() const;

  // ---- Same-printer validation -------------------------------------------------------------------
  // 0 started, 1 no memory or the model is stopped, MPL_E_FAITAL the thread failed to start, 4 a
  // validation already runs. The completion gets qoltThreadSeq's result: MPL_E_FAITAL when the
  // deadline passed first.
  int ValidateSamePrinter(CancelChecker cancel, void* cancelArg, CConnectionController* controller,
                          ValidateCompleteCallback complete, void* user);
  bool IsValidating() const { return *m_validating; }

  // Before the model or what its callbacks reach is deleted (quit, import): cancels the searches,
  // the validation and the checks that run, refuses new ones and skips every callback still to
  // come, then calls pumpEvents (the caller's "handle pending events once") over and over until no
  // search, validation or check thread is left in model code. False when limit passed first (the
  // model must then be kept). The model stays stopped.
  bool StopAndWait(const std::function<void()>& pumpEvents, std::chrono::milliseconds limit);
  bool IsMismatchPrinter() const;

  // ---- Settings ----------------------------------------------------------------------------------
  virtual void SetRetryInfo(uint32_t count, uint32_t interval);
  virtual void SetThreadTimeout(uint32_t seconds) { m_threadTimeout = seconds; }
  virtual void SetIpTrackerAdaptor(const IpTrackerAdaptor* adaptor);
  virtual void SetCommunEnvInfo(const CMngCommunEnvInfo* info);

 private:
  QoltCheckParams CheckParams(CancelChecker cancel, void* cancelArg, bool flag) const;
  // Remembers the records of the managed list file as read back now from list.
  void RememberFileRecords(const CPrinterList* list) const;
  bool KeepUnreadableFileAside() const;

  std::unique_ptr<IpTrackerAdaptor> m_pIpTrackerAdaptor;
  std::unique_ptr<CMngCommunEnvInfo> m_pCommunEnvInfo;
  // Shared with a running validation, which so never outlives what it works on.
  std::shared_ptr<CMngPrinterList> m_pCurrentPrinterList;
  std::unique_ptr<CMngSearchPrinterList> m_pSearchPrinterList;
  std::unique_ptr<CMngSearchPrinterList> m_pSearchPrinterListForImport;
  std::unique_ptr<CMngAddedPrinterList> m_pAddedPrinterList;
  std::string m_masterFile;
  // The records of the managed list file as this model last read or wrote it, by printer.
  using FileRecords = std::map<std::string, std::vector<std::string>>;
  mutable std::mutex m_fileRecordsMutex;
  mutable FileRecords m_fileRecords;
  std::set<std::string> m_macsGivenMedia;
  uint32_t m_retryCount = 0;
  uint32_t m_retryInterval = 0;
  uint32_t m_threadTimeout = 0;
  CConnectionController* m_pConController;
  std::shared_ptr<std::atomic<bool>> m_validating;
  velmora::commonutil::CallbackDrain m_drain;  // the validation and the checks' workers
};
