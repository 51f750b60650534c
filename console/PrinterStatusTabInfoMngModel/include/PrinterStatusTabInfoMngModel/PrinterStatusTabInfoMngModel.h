#pragma once
// The model behind the printer-status tab: refreshes every printer of the current managed list
// through its own status manager, tells the user interface when each printer's answer is in and
// when the refresh is over, and answers per printer the row text, priorities, icon, location and
// firmware, and the tab's summary lines.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "GetPrinterStatusMng/GetPrinterStatusMng.h"
#include "PrinterStatusMessageMng/PrinterStatusMessageMng.h"

class CConnectionController;
class CMngPrinterListModel;

namespace ovc_status {
enum E_Status_Icon_Id : uint32_t {
  ServiceCallIcon = 1,
  OperatorCallIcon = 2,
  WarningIcon = 3,
  GuideIcon = 4,
  BusyIcon = 5,
  NoIcon = 6,
  ReadingIcon = 7,  // no answer yet while the refresh runs
  NotReadIcon = 8,  // the status could not be read (CPrinterStatusMessageMng::IsUnreadStatus)
};
}  // namespace ovc_status

class CPrinterStatusTabInfoMngModel {
 public:
  CPrinterStatusTabInfoMngModel(CMngPrinterListModel* listModel, CConnectionController* controller,
                                const LoggingInfo* loggingInfo);
  virtual ~CPrinterStatusTabInfoMngModel();
  CPrinterStatusTabInfoMngModel(const CPrinterStatusTabInfoMngModel&) = delete;
  CPrinterStatusTabInfoMngModel& operator=(const CPrinterStatusTabInfoMngModel&) = delete;

  virtual bool Initialize(const char* resourcePath, uint32_t retryCount, uint32_t retryInterval,
                          uint32_t threadTimeoutSeconds, const char* communEnvPath);
  // The status manager's tracker; until one is set (and after a null one) the model's own, which
  // reaches every printer at its registered address
  // (velmora::printerdeviceaccess::keepAddressTracker).
  virtual void SetIpTrackerAdaptor(const IpTrackerAdaptor* adaptor);

  // Refreshes every printer of the current list; the completion callback always follows (with 2
  // when the refresh could not start).
  void UpdatePrinterStatus(NotifyPrinterStatus printerDone, NotifyStatusComplete refreshDone, void* user,
                           CancelChecker cancel, void* cancelArg);
  bool Updating() const { return m_callbacks->updating; }
  // Before the model or its callbacks' user is deleted (quit, import): cancels the refresh that
  // runs, refuses new ones and skips every callback still to come, then calls pumpEvents (the
  // caller's "handle pending events once") over and over until no worker or completion thread is
  // left in model code. False when limit passed first (the model must then be kept). Updating()
  // is false after a true answer; the model stays stopped.
  bool StopAndWait(const std::function<void()>& pumpEvents, std::chrono::milliseconds limit);
  virtual bool UpdatingPrinter(uint32_t printerId) const;
  // The working folders of the refreshes so far, which the close step deletes.
  virtual std::vector<std::string> GetPrinterWorkingFolderPathList() const {
    return m_statusMng.GetPrinterWorkingFolderPathList();
  }

  // A printer that has not answered when its refresh ended reads as not read (status 0), and so
  // does one the last refresh did not ask.
  bool GetPrinterStatusMessage(uint32_t printerId, uint32_t priority, std::string& text) const;
  // False while the printer's status is being read and when it could not be read: its row then has
  // no counts.
  bool StatusWasRead(uint32_t printerId) const;
  // The row text and icon of a printer whose status is being read.
  void GetReadingStatus(std::string& text, ovc_status::E_Status_Icon_Id& icon) const;
  bool GetPrinterStatusDetail(uint32_t printerId, uint32_t priority, PrinterStatusEnum& status,
                              std::string& summary) const;
  bool GetPrinterErrorDetailNum(uint32_t printerId, uint32_t& count) const;
  // Priorities (appended) whose status is an error or warning (8, 9, 10) / countable (7 to 13).
  bool GetErrWarnPriorityList(uint32_t printerId, std::vector<uint32_t>& list) const;
  bool GetCountablePriorityList(uint32_t printerId, std::vector<uint32_t>& list) const;
  bool FilterPriorityList(uint32_t printerId, const std::set<uint32_t>& statuses, bool exclude,
                          std::vector<uint32_t>& list) const;
  bool GetStatusIconId(uint32_t printerId, uint32_t priority, ovc_status::E_Status_Icon_Id& icon) const;
  bool GetSummaryMessage(std::vector<std::string>& lines) const;
  virtual bool GetDeviceLocation(uint32_t printerId, std::string* text) const;
  virtual bool GetFirmVersion(uint32_t printerId, std::string* text) const;

  // What the manager's callbacks reach. Late threads of a refresh share-own it through the
  // manager: the model may be deleted while they end.
  struct CallbackState {
    const LoggingInfo* loggingInfo = nullptr;
    std::atomic<bool> updating{false};
    // Read on workers of the refresh (also late ones of the last) while a new refresh stores them.
    std::atomic<NotifyPrinterStatus> notifyPrinter{nullptr};
    std::atomic<NotifyStatusComplete> notifyComplete{nullptr};
    std::atomic<void*> user{nullptr};
  };
  // The manager's callbacks; instance is the model's CallbackState.
  static void notifyPrinterStatus(uint32_t printerId, void* instance);
  static void notifyComplete(void* instance, uint32_t code);

 private:
  // The status of a priority through the manager; false (status 0) for a printer it lacks.
  bool StatusOf(uint32_t printerId, uint32_t priority, PrinterStatusEnum& status) const;
  // A status as the screen shows it: no answer by the refresh's end is no status.
  PrinterStatusEnum Shown(PrinterStatusEnum status) const;

  CMngPrinterListModel* m_pListModel;
  CGetPrinterStatusMng m_statusMng;
  CPrinterStatusMessageMng m_messages;
  const LoggingInfo* m_pLoggingInfo;
  std::shared_ptr<CallbackState> m_callbacks;
};
