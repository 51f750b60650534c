/*
 * Runs the printer management window, and the search, registration and detail steps under it, on a
 * working copy of the managed printer list. The model's current list changes only when the copy is
 * applied, so cancelling just leaves the copy unused. Search results arrive through one callback
 * object; printers chosen for registration are checked on a worker thread and merged into the copy
 * on the main thread. From the request until the merge ends communications_ is set, and removal is
 * refused. The destructor stops the worker and waits, up to a limit, for a running search, because
 * both use this object or its callback.
 */
#include "console/presenters/OVPrinterManagementPresenter.h"

#include <chrono>
#include <thread>

#include "CommonUtil/Localizer.h"
#include "Logger/LogEntry.h"
#include "console/presenters/CommunicationCancel.h"
#include "console/presenters/FoundPrinters.h"
#include "console/presenters/Localized.h"
#include "console/presenters/PrinterListTransfer.h"
#include "platform/main_thread.h"
#include "platform/notifications.h"
#include "platform/ui_services.h"
#include "platform/user_defaults.h"

namespace velmora::console {

namespace {

constexpr const char* kUpdateNotification = "OV_UPDATE_PRINTERMANAGEMENT";
constexpr const char* kCommunityKey = "SO_SnmpCommunity";
// One of these bits on any printer keeps the list from being applied. DUPLICATE_NO_CALIBRATION is
// not among them: such a printer gets a note in the list, but can be saved.
constexpr uint32_t kBlockingBits = DUPLICATE_SAME_MAC_AND_PORT | DUPLICATE_SAME_MAC |
                                   DUPLICATE_NOT_FOR_APPLICATION | DUPLICATE_V4_DRIVER |
                                   DUPLICATE_NOT_REACHED;
// How long a closing window or the presenter waits for a cancelled search to end.
constexpr auto kSearchEndLimit = std::chrono::seconds(60);

// Fills what the managed and the found printers have in common; the callers add the MAC address or
// the status text they show.
OVPrinterRow RowOf(const CBasePrinterInfo& printer) {
  OVPrinterRow row;
  row.printerName = printer.DisplayName();
  row.port = printer.PortName();
  row.isSelected = printer.IsSelected();
  row.printerID = printer.PrinterId();
  return row;
}

bool AnySelected(const CPrinterList* list) { return list && !list->GetSelectedPrinterIds().empty(); }

}  // namespace

// Reduces the duplication bits to one code, and the first matching test wins, so the order of the
// tests is the order of importance. 0 needs no note, 1 is no calibration, 2 not for this
// application, 3 and 4 a MAC address used twice, 5 the V4 driver, 6 not reached and 7 a mismatch.
// DUPLICATE_NOT_REACHED together with DUPLICATE_SAME_MAC gives 6, not 4.
int GetPrinterStatusToDisplay(int32_t dupflag, bool notMismatch, bool calibrationAvailable,
                              bool nicIndexUpdateError) {
  if (nicIndexUpdateError) return 6;
  const uint32_t word = static_cast<uint32_t>(dupflag);
  int base = 0;
  if (word == 0) {
    base = calibrationAvailable ? 0 : 1;
  } else if (word & DUPLICATE_V4_DRIVER) {
    base = 5;
  } else if (word & DUPLICATE_NOT_REACHED) {
    base = 6;
  } else if (word & DUPLICATE_NOT_FOR_APPLICATION) {
    base = 2;
  } else if (word & DUPLICATE_SAME_MAC) {
    base = (word & DUPLICATE_SAME_MAC_AND_PORT) ? 3 : 4;
  } else if (word & DUPLICATE_NO_CALIBRATION) {
    base = 1;
  } else {
    VELMORA_APPLOG_E(0, "dupflag = 0x%x", word);
    base = 0;
  }
  // A mismatch replaces only the mild codes: 0 and 1 become 7, while a 5 stays 5.
  return (base >= 2 || notMismatch) ? base : 7;
}

OVPrinterManagementPresenter::OVPrinterManagementPresenter(CMngPrinterListModel& model, uint32_t hopCount,
                                                           uint32_t searchTimeOut, uint32_t cancelInterval)
    : mPrinterListModel(model),
      mPrinterSearchCallback(std::make_unique<OVPrinterSearchResultCallback>()),
      hopCount_(hopCount),
      searchTimeOut_(searchTimeOut),
      cancelInterval_(cancelInterval) {}

// The order matters: first the posted merges lose their owner, then the worker is stopped and
// joined, then the search is cut off and awaited. The members they use are still there all that
// time.
OVPrinterManagementPresenter::~OVPrinterManagementPresenter() {
  alive_.reset();  // queued main-thread calls of the merge are dropped from here on
  {
    // Set under the lock, so that the worker cannot test its condition, miss the wake-up and then
    // sleep on while join waits for it.
    std::lock_guard<std::mutex> lock(workerMutex_);
    workerStop_ = true;
  }
  workerWake_.notify_all();
  // Waits for a merge that is being worked on. Merges still in the queue are not started, because
  // the loop tests workerStop_ first.
  if (worker_.joinable()) worker_.join();
  // A search still running reports to nobody; the callback lives until the model is done with it.
  mPrinterSearchCallback->Detach();
  if (!searchEnded()) {
    mPrinterListModel.CancelSearchPrinters();
    const auto deadline = std::chrono::steady_clock::now() + kSearchEndLimit;
    while (!searchEnded() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // After the limit the callback is given up on purpose: a small leak is better than an object
    // freed while the model may still call it.
    if (!searchEnded()) {
      VELMORA_APPLOG_E(0, "the printer search did not end; its callback is kept.");
      (void)mPrinterSearchCallback.release();
    }
  }
  presenter_ = nullptr;
}

// Posts even when the value stays the same, so each call leads to a refresh of whoever observes
// the notification.
void OVPrinterManagementPresenter::setCommunications(bool value) {
  communications_ = value;
  velmora::platform::NotificationCenter::defaultCenter().post(kUpdateNotification);
}

// Both have to agree: the model is no longer searching and the callback is marked done. A new
// search, the closing window and the destructor rely on this test.
bool OVPrinterManagementPresenter::searchEnded() const {
  return !mPrinterListModel.IsSearching() && mPrinterSearchCallback->Done();
}

std::string OVPrinterManagementPresenter::memoForDupulicateWithPrinter(
    const CBasePrinterInfo& printer) const {
  using velmora::commonutil::formatWithObjects;
  // The numbers are the codes of GetPrinterStatusToDisplay, so the two have to be changed
  // together. Code 0 gives an empty text.
  switch (GetPrinterStatusToDisplay(static_cast<int32_t>(printer.DuplicationInfo()), !printer.IsMismatch(),
                                    printer.IsCalibrationAvailable(), printer.NicIndexUpdateError())) {
    case 1: return localizedString("IDS_MSG_OV007");
    case 2: return localizedString("IDS_MSG_OV098") + localizedString("IDS_MSG_OV004");
    case 3: return localizedString("IDS_MSG_OV099") + localizedString("IDS_MSG_OV005");
    case 4: return localizedString("IDS_MSG_OV099") + localizedString("IDS_MSG_OV078");
    case 5:
      return localizedString("IDS_MSG_OV100") +
             formatWithObjects(localizedString("IDS_MSG_OV087"), {printer.PortName()});
    case 6: return localizedString("IDS_MSG_OV100") + localizedString("IDS_MSG_OV097");
    case 7: return localizedString("IDS_MSG_OV108");
    default: return {};
  }
}

// ---- Panel -------------------------------------------------------------------------------------

bool RunPrinterManagementPanel(CMngPrinterListModel* model, const OVPrinterManagementSettings& settings,
                               OVPrinterManagementWindows& windows, OVMainPresenter* opener,
                               bool showAddPanel) {
  if (!model) {
    VELMORA_APPLOG_E(0, "no managed list model.");
    return false;
  }
  // Lives on the stack for the whole run of the window. Returning destroys it, which also waits
  // for its worker and any search.
  OVPrinterManagementPresenter presenter(*model, settings.hopCount, settings.searchTimeOut,
                                         settings.cancelInterval);
  presenter.SetWindows(&windows);
  presenter.SetUsage(settings.usage);
  presenter.SetAppSpec(settings.appSpec);
  presenter.SetDefaultsIdentifier(settings.defaultsIdentifier);
  return presenter.showPrinterManagementPanelWithPresenter(opener, showAddPanel);
}

// True only when the window ended with 1. The launching code takes that as a saved list and then
// refreshes the main window.
bool OVPrinterManagementPresenter::showPrinterManagementPanelWithPresenter(OVMainPresenter* mainPresenter,
                                                                           bool showAddPanel) {
  presenter_ = mainPresenter;
  showAddPanelWhenDisp_ = showAddPanel;
  if (!mWorkPrinterList) mWorkPrinterList.reset(new (std::nothrow) CPrinterList());
  if (!mWorkPrinterList || !windows_) return false;
  return windows_->runManagementWindow(this) == 1;
}

bool OVPrinterManagementPresenter::setupPrinterManagementWithDelegate(
    OVPrinterManagementPresenterDelegate* delegate) {
  if (!mWorkPrinterList) mWorkPrinterList = std::make_unique<CPrinterList>();
  managementDelegate_ = delegate;
  // Copied, not shared: what is changed in the window stays in the working list until it is
  // applied.
  if (CPrinterList* current = mPrinterListModel.GetCurrentPrinterList()) mWorkPrinterList->Copy(*current);
  if (delegate) delegate->updateDisplayWithPrinterManagementPresenter(this);
  return true;
}

// Rebuilds the rows from the working list. The selection is sent last, when the rows it refers to
// have been added.
void OVPrinterManagementPresenter::refreshPrinterManagementUIWithDelegate(
    OVPrinterManagementPresenterDelegate* delegate) {
  if (!delegate || !mWorkPrinterList) return;
  delegate->clearPrinterListWithPrinterManagementPresenter(this);
  for (uint32_t id : mWorkPrinterList->GetPrinterIds()) {
    CBasePrinterInfo printer;
    if (!mWorkPrinterList->GetPrinterInfo(id, printer)) continue;
    OVPrinterRow row = RowOf(printer);
    row.macAddr = printer.MacAddress();
    row.status = memoForDupulicateWithPrinter(printer);
    delegate->printerManagementPresenterAddPrinter(this, row);
  }
  const std::vector<uint32_t> selected = mWorkPrinterList->GetSelectedPrinterIds();
  delegate->updateListViewWithPrinterManagementPresenter(this, &selected);
}

void OVPrinterManagementPresenter::selectManagementPrinterAtPrinterID(uint32_t printerId, bool isSelected,
                                                                      OVPrinterManagementPresenterDelegate*) {
  if (mWorkPrinterList) mWorkPrinterList->SelectPrinter(printerId, isSelected);
}

// The add panel is opened by pressing the window's own register button, so this has to wait until
// the window is displayed.
void OVPrinterManagementPresenter::displayedPrinterManagementPanel(
    OVPrinterManagementPresenterDelegate* delegate) {
  if (showAddPanelWhenDisp_ && delegate) delegate->pushRegisterButton();
}

void OVPrinterManagementPresenter::removePrinterWithDelegate(OVPrinterManagementPresenterDelegate* delegate) {
  // Refused while a merge is under way, because the merge changes the same working list.
  if (!delegate || !mWorkPrinterList || communications_) return;
  if (!delegate->showConfirmationPanelWithPrinterManagementPresenter(this, 0)) return;
  for (uint32_t id : mWorkPrinterList->GetSelectedPrinterIds()) mWorkPrinterList->Delete(id);
  mWorkPrinterList->RefreshPrinterId();
  // Removing one of two duplicates can leave the other unique, so the marks are worked out again
  // before the rows are redrawn.
  mWorkPrinterList->CheckDuplicatePrinters();
  delegate->updateDisplayWithPrinterManagementPresenter(this);
}

bool OVPrinterManagementPresenter::hasIPv6CommunicationError() const {
  if (!mWorkPrinterList) return false;
  for (const CBasePrinterInfo& printer : mWorkPrinterList->GetPrinterInfoList())
    if (printer.NicIndexUpdateError()) return true;
  return false;
}

bool OVPrinterManagementPresenter::getAddedPrinterInfoList(std::vector<CBasePrinterInfo>* printers) {
  if (!printers) return false;
  // Starts as a failure, so a call that leaves it untouched is not taken for success. On failure
  // the caller's vector is not changed.
  uint32_t result = 1;
  CPrinterList* added = mPrinterListModel.GetAddedPrinterList(&result);
  if (result != 0 || !added) return false;
  *printers = added->GetPrinterInfoList();
  return true;
}

// ---- Registration and merge ----------------------------------------------------------------------

bool OVPrinterManagementPresenter::showPrinterRegisterPanelWithDelegate(
    OVPrinterManagementPresenterDelegate*) {
  return windows_ && windows_->runRegisterWindow(this) == 1;
}

// Marks the communication as running, queues the slow part for the worker and redraws at once, so
// the window can show that it is busy. finishMerge ends that state on the main thread.
void OVPrinterManagementPresenter::updateHoldPrinterWithDelegate(
    OVPrinterManagementPresenterDelegate* delegate) {
  setCommunications(true);
  // Raised before the work is queued, so that the count covers the merge from its beginning. The
  // call posted by the worker lowers it again.
  ++mergesPending_;
  enqueueMerge([this, delegate] { mergePrinterInfosWithDelegate(delegate); });
  if (delegate) delegate->updateDisplayWithPrinterManagementPresenter(this);
}

// The single worker starts with the first merge and takes the queue in order, so queued merges run
// one after another.
void OVPrinterManagementPresenter::enqueueMerge(std::function<void()> work) {
  std::lock_guard<std::mutex> lock(workerMutex_);
  workerQueue_.push_back(std::move(work));
  if (!worker_.joinable()) worker_ = std::thread([this] { workerLoop(); });
  workerWake_.notify_one();
}

void OVPrinterManagementPresenter::workerLoop() {
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock<std::mutex> lock(workerMutex_);
      workerWake_.wait(lock, [&] { return workerStop_ || !workerQueue_.empty(); });
      // Tested before the queue is looked at, so a stop also discards work that has not begun.
      if (workerStop_) return;
      work = std::move(workerQueue_.front());
      workerQueue_.pop_front();
    }
    // Runs without the lock. Otherwise the main thread would be held up while queueing another
    // merge or setting the stop flag for as long as the printers take to answer.
    work();
  }
}

// Fetches the added printers, marks what is wrong with them and leaves the merge to finishMerge.
// On the main thread that happens at once and its result is returned. On the worker it is posted,
// and the return value says only whether there is anything to merge.
bool OVPrinterManagementPresenter::mergePrinterInfosWithDelegate(
    OVPrinterManagementPresenterDelegate* delegate) {
  const bool onMain = velmora::platform::isMainThread();
  uint32_t result = 1;
  // Imported printers are taken without communication. The others are asked over their connection,
  // which the cancel callback can break off.
  CPrinterList* added = imported_ ? mPrinterListModel.GetAddedPrinterList(&result)
                                  : mPrinterListModel.GetAddedPrinterListWithCommunication(
                                        CCommunicationCancel::cbCommunicationCancel,
                                        CCommunicationCancel::GetCancelCallbackParameter(), &result, true);
  // A copy of the merge's own: the main thread merges it while the model's lists may be used again.
  auto copy = std::make_shared<CPrinterList>();
  const bool fatal = result == MPL_E_FAITAL;
  if (fatal) {
    VELMORA_APPLOG_E(3, "Faital Error in GetAddedPrinterList(WithCommunication). ");
  } else if (added) {
    copy->Copy(*added);
    // Imported printers skip the application and driver checks; the calibration check after this
    // applies to both kinds.
    if (!imported_) {
      copy->SetDuplicateNotSupportForApplication();
      copy->SetDuplicateV4Driver();
    }
    copy->SetDuplicateNotSupportCalibration();
  }
  if (onMain) return finishMerge(delegate, copy, fatal);
  velmora::platform::runOnMainThread(weakSelf_, [this, delegate, copy, fatal] {
    finishMerge(delegate, copy, fatal);
    --mergesPending_;
  });
  return !fatal && copy->GetListSize() > 0;
}

// Ends a merge on the main thread, the one place where added printers enter the working list. Each
// way out first turns the communication state off, because removal would stay blocked if it were
// left on.
bool OVPrinterManagementPresenter::finishMerge(OVPrinterManagementPresenterDelegate* delegate,
                                               const std::shared_ptr<CPrinterList>& added, bool fatal) {
  if (delegate && delegate != managementDelegate_) delegate = nullptr;  // that window has gone
  if (fatal) {
    setCommunications(false);
    if (delegate) delegate->showMessageDialogWithPrinterManagementPresenter(this, 8);
    return false;
  }
  // A printer ticked twice (over IPv4 and IPv6) or registered already is registered once: the
  // checks have just read every added printer's MAC address.
  const size_t leftOut = !imported_ && mWorkPrinterList ? KeepOnePerPrinter(*added, *mWorkPrinterList) : 0;
  // Of three added printers with one registered already, one is left out and reported and two go
  // on to the merge. If all three are left out, the list is empty and the method ends below with
  // false.
  if (leftOut > 0) {
    VELMORA_APPLOG_I(static_cast<unsigned>(leftOut), "printers registered already were not added again.");
    if (delegate) delegate->showMessageDialogWithPrinterManagementPresenter(this, 11);
  }
  if (!mWorkPrinterList || added->GetListSize() == 0) {
    setCommunications(false);
    return false;
  }
  mWorkPrinterList->MergePrinterList(*added);
  mWorkPrinterList->CheckDuplicatePrinters();
  // Clears the selection of old and new printers alike, so that no earlier tick remains for
  // removal or the detail setting to act on.
  for (uint32_t id : mWorkPrinterList->GetPrinterIds()) mWorkPrinterList->SelectPrinter(id, false);
  setCommunications(false);
  if (delegate) delegate->updateDisplayWithPrinterManagementPresenter(this);
  return true;
}

// Forgets the window, so that a merge ending later finds no match in finishMerge and does not call
// into it. If another delegate has taken its place, that one stays.
void OVPrinterManagementPresenter::managementWindowClosing(OVPrinterManagementPresenterDelegate* delegate) {
  if (managementDelegate_ == delegate) managementDelegate_ = nullptr;
}

// ---- Search ------------------------------------------------------------------------------------------

bool OVPrinterManagementPresenter::setupPrinterManagementRegisterWithDelegate(
    OVPrinterManagementPresenterRegisterDelegate* delegate) {
  // Drops the results of an earlier search, so the window opens empty. With searchStarted_ false
  // it also shows no outcome text until a search has been made.
  if (CPrinterList* found = mPrinterListModel.GetSearchPrinterList()) found->Clear();
  searchStarted_ = false;
  if (delegate) delegate->updateDisplayWithPrinterManagementPresenter(this);
  return true;
}

void OVPrinterManagementPresenter::searchPrinterWithDelegate(
    OVPrinterManagementPresenterRegisterDelegate* delegate, int searchType, const std::string& ipAddress) {
  // One callback object serves all searches, so a new one cannot start before the last has
  // finished with it.
  if (!searchEnded()) {
    VELMORA_APPLOG_E(0, "a printer search is still running.");
    return;
  }
  if (CPrinterList* found = mPrinterListModel.GetSearchPrinterList()) found->Clear();
  if (delegate) delegate->clearPrinterListWithPrinterManagementPresenter(this);
  // The callback is pointed at this window and marked as not done before the search starts, since
  // answers may arrive as soon as it runs.
  mPrinterSearchCallback->SetCallbackDelegate(delegate);
  mPrinterSearchCallback->SetPresenter(this);
  mPrinterSearchCallback->ResetDone(false);
  searchStarted_ = true;
  searchType_ = searchType;
  searchAddress_ = ipAddress;
  // Read anew for each search, so a name changed in the option dialog counts from the next search
  // on.
  const std::string community = getCommunityName();
  // When the search does not start, the callback is marked done again. Otherwise searchEnded would
  // stay false and refuse every later search.
  if (!mPrinterListModel.SearchPrinters(mPrinterSearchCallback.get(), searchType, ipAddress.c_str(),
                                        searchTimeOut_, hopCount_, cancelInterval_, community.c_str()))
    mPrinterSearchCallback->ResetDone(true);
  if (delegate) delegate->updateDisplayWithPrinterManagementPresenter(this);
}

// Does not wait for the search to end; endSearchForClosingWindow does that.
void OVPrinterManagementPresenter::cancelSearchPrinterWithDelegate(
    OVPrinterManagementPresenterRegisterDelegate*) {
  mPrinterListModel.CancelSearchPrinters();
}

void OVPrinterManagementPresenter::endSearchForClosingWindow() {
  // Detached before the wait, so that answers still coming in do not reach a window that is
  // closing.
  mPrinterSearchCallback->Detach();
  if (searchEnded()) return;
  mPrinterListModel.CancelSearchPrinters();
  const auto deadline = std::chrono::steady_clock::now() + kSearchEndLimit;
  auto running = [&] { return !searchEnded() && std::chrono::steady_clock::now() < deadline; };
  // The session service does the waiting where there is one. The loop after it covers a missing
  // service and one that returns early. Both use the same deadline, so the limit is not counted
  // twice.
  if (velmora::platform::ModalSessionService* sessions = velmora::platform::uiServices().modalSessions)
    sessions->runWhile(running, std::chrono::milliseconds(10));
  while (running()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!searchEnded()) VELMORA_APPLOG_E(0, "the cancelled printer search has not ended.");
}

void OVPrinterManagementPresenter::refreshResultPrinterBaseUIWithDelegate(
    OVPrinterManagementBasePresenterDelegate* delegate, size_t printerNum) {
  sendFoundRows(delegate, printerNum, false);
}

// printerNum is the number of rows to skip, so a view can ask for just the new ones: with 5
// printers found and 3 shown, the rows at index 3 and 4 are sent. A number past the end sends
// none, but the enabled state still goes out.
void OVPrinterManagementPresenter::sendFoundRows(OVPrinterManagementBasePresenterDelegate* delegate,
                                                 size_t printerNum, bool markRegistered) {
  CPrinterList* found = mPrinterListModel.GetSearchPrinterList();
  if (!delegate || !found) return;
  const std::vector<uint32_t> ids = found->GetPrinterIds();
  for (size_t i = printerNum; i < ids.size(); ++i) {
    CBasePrinterInfo printer;
    if (!found->GetPrinterInfo(ids[i], printer)) continue;
    OVPrinterRow row = RowOf(printer);
    // Only the register window asks for this mark; the plain selection list leaves the status
    // empty.
    if (markRegistered && mWorkPrinterList && RegisteredAlready(printer, *mWorkPrinterList))
      row.status = localizedString("IDS_OV_REGISTERED");
    delegate->printerManagementPresenterAddPrinter(this, row);
  }
  delegate->printerManagementPresenterIsEnable(this, AnySelected(found));
}

void OVPrinterManagementPresenter::refreshPrinterRegisterUIWithDelegate(
    OVPrinterManagementPresenterRegisterDelegate* delegate, size_t printerNum) {
  sendFoundRows(delegate, printerNum, true);
  if (!delegate) return;
  // The search counts as running until the callback has completed too, not just until the model
  // stops.
  const bool searching = mPrinterListModel.IsSearching() || !mPrinterSearchCallback->Completed();
  CPrinterList* found = mPrinterListModel.GetSearchPrinterList();
  delegate->printerManagementPresenterIsSearching(this, searching, AnySelected(found));
  // Sent even when empty: while a search runs, or before the first one, this clears an outcome
  // shown earlier.
  delegate->printerManagementPresenterSearchOutcome(
      this, searching || !searchStarted_ ? std::string() : searchOutcome(found));
}

// Counts the printers found and how many of them are in the working list already; without a list
// both are 0. The text also depends on how the last search was made, which is why its type and
// address are kept.
std::string OVPrinterManagementPresenter::searchOutcome(const CPrinterList* found) const {
  size_t registered = 0, count = 0;
  if (found) {
    for (const CBasePrinterInfo& printer : found->GetPrinterInfoList()) {
      ++count;
      if (mWorkPrinterList && RegisteredAlready(printer, *mWorkPrinterList)) ++registered;
    }
  }
  return SearchOutcomeText(searchType_, searchAddress_, mPrinterSearchCallback->Result(), count, registered);
}

void OVPrinterManagementPresenter::selectPrinterWithDelegate(
    OVPrinterManagementBasePresenterDelegate* delegate, bool isSelected, uint32_t printerId) {
  CPrinterList* found = mPrinterListModel.GetSearchPrinterList();
  if (!found) return;
  CBasePrinterInfo printer;
  if (found->GetPrinterInfo(printerId, printer)) {
    // GetPrinterInfo fills a local object, so the change has to be written back to the list to
    // take effect.
    printer.SetIsSelected(isSelected);
    found->SetPrinterInfo(printerId, printer);
  }
  // While the search runs the button stays disabled, even with a printer ticked.
  const bool searching = mPrinterListModel.IsSearching() || !mPrinterSearchCallback->Completed();
  if (delegate) delegate->printerManagementPresenterIsEnable(this, !searching && AnySelected(found));
}

bool OVPrinterManagementPresenter::setupPrinterManagementSelectionWithDelegate(
    OVPrinterManagementBasePresenterDelegate* delegate) {
  if (delegate) delegate->updateDisplayWithPrinterManagementPresenter(this);
  return true;
}

// ---- Community name ------------------------------------------------------------------------------

std::string OVPrinterManagementPresenter::getCommunityName() const {
  // The default store is used unless an identifier was set. setCommunityName has to choose in the
  // same way, or a stored name would not be found again.
  const velmora::platform::UserDefaults defaults = defaultsIdentifier_.empty()
                                                       ? velmora::platform::UserDefaults()
                                                       : velmora::platform::UserDefaults(defaultsIdentifier_);
  // A name that was never stored gives an empty text.
  return defaults.string(kCommunityKey).value_or(std::string());
}

void OVPrinterManagementPresenter::setCommunityName(const std::string& name) {
  velmora::platform::UserDefaults defaults = defaultsIdentifier_.empty()
                                                 ? velmora::platform::UserDefaults()
                                                 : velmora::platform::UserDefaults(defaultsIdentifier_);
  if (!defaults.setString(kCommunityKey, name)) VELMORA_APPLOG_E(0, "the search option could not be stored.");
}

void OVPrinterManagementPresenter::openSearchOption() {
  if (usage_) usage_->count("SearchOption");
  std::string name = getCommunityName();
  // The same string carries the present name into the dialog and the new one out; it is stored
  // only if the dialog ends with 1.
  if (windows_ && windows_->runSearchOptionDialog(&name, usage_) == 1) setCommunityName(name);
}

// ---- Detail setting ----------------------------------------------------------------------------------

namespace {
// True for exactly one selected printer. None or several give false, because the detail setting
// edits a single name.
bool OnlySelected(CPrinterList* list, CBasePrinterInfo& printer) {
  if (!list) return false;
  const std::vector<uint32_t> ids = list->GetSelectedPrinterIds();
  return ids.size() == 1 && list->GetPrinterInfo(ids.front(), printer);
}
}  // namespace

bool OVPrinterManagementPresenter::showPrinterDetailSettingPanelWithDelegate(
    OVPrinterManagementPresenterDelegate*) {
  return windows_ && windows_->runSettingWindow(this) == 1;
}

void OVPrinterManagementPresenter::setupPrinterDetailSettingWithDelegate(
    OVPrinterManagementPresenterSettingDelegate* delegate) {
  CBasePrinterInfo printer;
  if (!delegate || !OnlySelected(mWorkPrinterList.get(), printer)) {
    VELMORA_APPLOG_E(0, "no single printer is selected.");
    return;
  }
  delegate->setupWithPresenter(this, printer.DisplayName(), printer.SerialNo());
}

bool OVPrinterManagementPresenter::applyPrinterDetailSettingWithDelegate(
    OVPrinterManagementPresenterSettingDelegate* delegate, const std::string& printerName) {
  CBasePrinterInfo printer;
  // The selection is looked up again here, not carried over from the setup, so the printer has to
  // be still selected and still alone.
  if (!OnlySelected(mWorkPrinterList.get(), printer)) {
    VELMORA_APPLOG_E(0, "no single printer is selected.");
    return false;
  }
  if (printerName.empty()) {
    if (delegate) delegate->showMessageDialogWithPrinterManagementPresenter(this, 0);
    return false;
  }
  printer.SetDisplayName(printerName);
  // Changes only the working list; the new name reaches the model when the list is applied.
  return mWorkPrinterList->SetPrinterInfo(printer.PrinterId(), printer);
}

// ---- Apply and cancel ----------------------------------------------------------------------------

bool OVPrinterManagementPresenter::applyCurrentPrinterListWithDelegate(
    OVPrinterManagementPresenterDelegate* delegate) {
  if (!mWorkPrinterList) return false;
  // Joins the blocking bits of all printers in one word, so a single blocked printer keeps the
  // whole list from being saved.
  uint32_t word = 0;
  CBasePrinterInfo last;
  for (const CBasePrinterInfo& printer : mWorkPrinterList->GetPrinterInfoList()) {
    word |= printer.DuplicationInfo() & kBlockingBits;
    last = printer;
  }
  if (word != 0) {
    // The mismatch argument is fixed to true, so code 7 cannot come out here.
    // DUPLICATE_NOT_REACHED anywhere in the list without DUPLICATE_V4_DRIVER gives code 6 and so
    // message 5.
    const int code = GetPrinterStatusToDisplay(static_cast<int32_t>(word), true,
                                               last.IsCalibrationAvailable(), last.NicIndexUpdateError());
    int message = -1;
    if (code == 5 || code == 6)
      message = 5;
    else if (code == 2)
      message = 4;
    else if (code == 3 || code == 4)
      message = 3;
    if (message >= 0 && delegate) delegate->showMessageDialogWithPrinterManagementPresenter(this, message);
    return false;
  }
  // Only a result of 1 leads to a save. Otherwise the method reports success without writing, and
  // printerListUpdated_ stays as it was.
  if (mPrinterListModel.CmpPrinterListMemAndTarget(*mWorkPrinterList) != 1) return true;
  // A second model without a controller serves only to hold a copy of the present list, to be put
  // back if saving fails.
  CMngPrinterListModel kept(nullptr);
  if (CPrinterList* current = mPrinterListModel.GetCurrentPrinterList())
    kept.ChangeCurrentPrinterList(*current);
  // The model saves its own current list, so the working list has to be in place before the save.
  mPrinterListModel.ChangeCurrentPrinterList(*mWorkPrinterList);
  if (mPrinterListModel.SaveCurrentPrinterList(true)) {
    printerListUpdated_ = true;
    return true;
  }
  // Puts the earlier list back, so that the model does not go on with one that was not saved. The
  // working list keeps the user's changes for another attempt.
  mPrinterListModel.ChangeCurrentPrinterList(*kept.GetCurrentPrinterList());
  if (delegate) delegate->showMessageDialogWithPrinterManagementPresenter(this, 0);
  return false;
}

// True means that the changes may be dropped. The user is asked only when the comparison gives 1;
// with no delegate there is nobody to ask, and the answer is false.
bool OVPrinterManagementPresenter::cancelApplyPrinterListWithDelegate(
    OVPrinterManagementPresenterDelegate* delegate) {
  if (!mWorkPrinterList) return true;
  if (mPrinterListModel.CmpPrinterListMemAndTarget(*mWorkPrinterList) != 1) return true;
  return delegate && delegate->showConfirmationPanelWithPrinterManagementPresenter(this, 2);
}

}  // namespace velmora::console
