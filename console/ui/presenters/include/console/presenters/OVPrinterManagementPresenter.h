#pragma once
// The presenter of the printer-management panel and of the windows it opens (register, detail
// setting, import selection). Edits go into a private work list; the model's managed list is
// replaced and saved only when the operator confirms with OK (or applies before an export).
// Main thread only, except the merge of a registration, which runs on one serial worker of its own:
// the worker makes the printer queries and hands every write of the work list to the main thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MngPrinterListModel/MngPrinterListModel.h"
#include "console/presenters/OVPrinterManagementDelegates.h"
#include "console/presenters/OVPrinterSearchResultCallback.h"

class CAppSpec;

namespace velmora::console {

class OVMainPresenter;

// Display code of a printer's status remark (0 to 7) from its duplication flags.
int GetPrinterStatusToDisplay(int32_t dupflag, bool notMismatch, bool calibrationAvailable,
                              bool nicIndexUpdateError);

// What the panel needs beyond the managed list model.
struct OVPrinterManagementSettings {
  uint32_t hopCount = 0;
  uint32_t searchTimeOut = 0;  // milliseconds
  uint32_t cancelInterval = 0;
  const CAppSpec* appSpec = nullptr;          // the supported list version for imports
  OVPrinterManagementUsage* usage = nullptr;  // usage counters and events; none: not counted
  std::string defaultsIdentifier;             // user defaults of the community name; empty: the application's
};

// Runs the panel modally over the model through its windows, for the main presenter that opens it
// (none when it runs on its own); true when it saved the managed list.
bool RunPrinterManagementPanel(CMngPrinterListModel* model, const OVPrinterManagementSettings& settings,
                               OVPrinterManagementWindows& windows, OVMainPresenter* opener,
                               bool showAddPanel);

class OVPrinterManagementPresenter {
 public:
  OVPrinterManagementPresenter(CMngPrinterListModel& model, uint32_t hopCount, uint32_t searchTimeOut,
                               uint32_t cancelInterval);
  ~OVPrinterManagementPresenter();
  OVPrinterManagementPresenter(const OVPrinterManagementPresenter&) = delete;
  OVPrinterManagementPresenter& operator=(const OVPrinterManagementPresenter&) = delete;

  // What the presenter reaches beyond the model; set before the panel is shown.
  void SetWindows(OVPrinterManagementWindows* windows) { windows_ = windows; }
  void SetUsage(OVPrinterManagementUsage* usage) { usage_ = usage; }
  OVPrinterManagementUsage* usage() const { return usage_; }
  void SetAppSpec(const CAppSpec* appSpec) { appSpec_ = appSpec; }
  // The user defaults the community name lives in (empty: the running application's).
  void SetDefaultsIdentifier(const std::string& identifier) { defaultsIdentifier_ = identifier; }

  // Runs the panel for the main presenter that opens it (none when run on its own); true when the
  // managed list was saved.
  bool showPrinterManagementPanelWithPresenter(OVMainPresenter* mainPresenter, bool showAddPanel);

  // Management window.
  bool setupPrinterManagementWithDelegate(OVPrinterManagementPresenterDelegate* delegate);
  void refreshPrinterManagementUIWithDelegate(OVPrinterManagementPresenterDelegate* delegate);
  void selectManagementPrinterAtPrinterID(uint32_t printerId, bool isSelected,
                                          OVPrinterManagementPresenterDelegate* delegate);
  void removePrinterWithDelegate(OVPrinterManagementPresenterDelegate* delegate);
  bool showPrinterRegisterPanelWithDelegate(OVPrinterManagementPresenterDelegate* delegate);
  void updateHoldPrinterWithDelegate(OVPrinterManagementPresenterDelegate* delegate);
  bool showPrinterDetailSettingPanelWithDelegate(OVPrinterManagementPresenterDelegate* delegate);
  bool applyCurrentPrinterListWithDelegate(OVPrinterManagementPresenterDelegate* delegate);
  bool cancelApplyPrinterListWithDelegate(OVPrinterManagementPresenterDelegate* delegate);
  void displayedPrinterManagementPanel(OVPrinterManagementPresenterDelegate* delegate);
  // The management window is going: a merge that ends later redraws nothing.
  void managementWindowClosing(OVPrinterManagementPresenterDelegate* delegate);
  bool hasIPv6CommunicationError() const;
  bool getAddedPrinterInfoList(std::vector<CBasePrinterInfo>* printers);
  void importWithDelegate(OVPrinterManagementPresenterDelegate* delegate);
  void exportWithDelegate(OVPrinterManagementPresenterDelegate* delegate);

  // Register and selection windows.
  bool setupPrinterManagementRegisterWithDelegate(OVPrinterManagementPresenterRegisterDelegate* delegate);
  void searchPrinterWithDelegate(OVPrinterManagementPresenterRegisterDelegate* delegate, int searchType,
                                 const std::string& ipAddress);
  void cancelSearchPrinterWithDelegate(OVPrinterManagementPresenterRegisterDelegate* delegate);
  // Cancels a running search, detaches the window and waits, the event loop running, until the
  // model has made its last callback: no report reaches the window after this.
  void endSearchForClosingWindow();
  void refreshPrinterRegisterUIWithDelegate(OVPrinterManagementPresenterRegisterDelegate* delegate,
                                            size_t printerNum);
  void refreshResultPrinterBaseUIWithDelegate(OVPrinterManagementBasePresenterDelegate* delegate,
                                              size_t printerNum);
  void selectPrinterWithDelegate(OVPrinterManagementBasePresenterDelegate* delegate, bool isSelected,
                                 uint32_t printerId);
  bool setupPrinterManagementSelectionWithDelegate(OVPrinterManagementBasePresenterDelegate* delegate);
  void openSearchOption();
  std::string getCommunityName() const;
  void setCommunityName(const std::string& name);

  // Setting window.
  void setupPrinterDetailSettingWithDelegate(OVPrinterManagementPresenterSettingDelegate* delegate);
  bool applyPrinterDetailSettingWithDelegate(OVPrinterManagementPresenterSettingDelegate* delegate,
                                             const std::string& printerName);

  uint32_t updateNicIndexForImportPrinters();

  bool isPrinterListUpdated() const { return printerListUpdated_; }
  bool communications() const { return communications_; }
  bool imported() const { return imported_; }
  CPrinterList* workPrinterList() const { return mWorkPrinterList.get(); }
  OVPrinterSearchResultCallback* searchCallback() const { return mPrinterSearchCallback.get(); }
  // True while a merge is queued or runs on the worker (tests wait on it).
  bool mergeRunning() const { return mergesPending_ > 0; }
  std::string memoForDupulicateWithPrinter(const CBasePrinterInfo& printer) const;

 private:
  bool mergePrinterInfosWithDelegate(OVPrinterManagementPresenterDelegate* delegate);
  // The part of a merge that writes the work list; main thread.
  bool finishMerge(OVPrinterManagementPresenterDelegate* delegate, const std::shared_ptr<CPrinterList>& added,
                   bool fatal);
  void enqueueMerge(std::function<void()> work);
  void workerLoop();
  uint32_t threadUpdateNicIndexForImportPrinters();
  void setCommunications(bool value);
  bool searchEnded() const;
  // Rows of the found printers from the printerNum-th on; register rows say which are registered.
  void sendFoundRows(OVPrinterManagementBasePresenterDelegate* delegate, size_t printerNum,
                     bool markRegistered);
  // What the register window says of the search that has ended.
  std::string searchOutcome(const CPrinterList* found) const;

  OVMainPresenter* presenter_ = nullptr;  // the main presenter that opened the panel
  CMngPrinterListModel& mPrinterListModel;
  std::unique_ptr<CPrinterList> mWorkPrinterList;
  std::unique_ptr<OVPrinterSearchResultCallback> mPrinterSearchCallback;
  uint32_t hopCount_;
  uint32_t searchTimeOut_;
  uint32_t cancelInterval_;
  std::atomic<bool> communications_{false};
  bool imported_ = false;
  bool printerListUpdated_ = false;
  bool showAddPanelWhenDisp_ = false;
  // The last search started from the register window.
  bool searchStarted_ = false;
  int searchType_ = 0;
  std::string searchAddress_;

  OVPrinterManagementWindows* windows_ = nullptr;
  OVPrinterManagementUsage* usage_ = nullptr;
  const CAppSpec* appSpec_ = nullptr;
  std::string defaultsIdentifier_;

  // Calls queued to the main thread carry a weak reference to this, dropped once it has gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  const std::weak_ptr<const void> weakSelf_ = alive_;
  OVPrinterManagementPresenterDelegate* managementDelegate_ = nullptr;

  // The serial merge worker, started by the first registration.
  std::mutex workerMutex_;
  std::condition_variable workerWake_;
  std::deque<std::function<void()>> workerQueue_;
  bool workerStop_ = false;
  std::thread worker_;
  std::atomic<int> mergesPending_{0};
};

}  // namespace velmora::console
