// Import and export of printer list files, and the interface-index update of imported printers.
#include "console/presenters/PrinterListTransfer.h"

#include <chrono>
#include <thread>

#include "AppSpec/AppSpec.h"
#include "CommonUtil/CommonUtil.h"
#include "Logger/LogEntry.h"
#include "console/presenters/Localized.h"
#include "console/presenters/OVPrinterManagementPresenter.h"
#include "platform/ui_services.h"

namespace velmora::console {

// A comparison that fails counts as not importable, so a version that cannot be compared is
// refused. Otherwise an order of zero or below is accepted.
bool ImportableListVersion(const std::string& fileVersion, const std::string& supportedVersion) {
  int32_t order = 0;
  if (!CommonUtil::cmpVersion(fileVersion.c_str(), supportedVersion.c_str(), false, &order)) return false;
  return order <= 0;
}

namespace {
// Skips a null list. The import calls this before loading and again when it turns a file down, so
// that earlier entries do not mix with the new ones.
void ClearSearchList(CMngPrinterListModel& model) {
  if (CPrinterList* found = model.GetSearchPrinterList()) found->Clear();
}
}  // namespace

// Takes the import from file choice through loading, version check, printer selection and index
// update to the merge. It does nothing while communications_ is set, and a cancelled dialog or
// empty path ends it before the search list is touched.
void OVPrinterManagementPresenter::importWithDelegate(OVPrinterManagementPresenterDelegate* delegate) {
  if (!delegate || communications_) return;
  const std::optional<std::string> path = delegate->showFileDialogWithPrinterManagementPresenter(this, 0);
  if (!path || path->empty()) return;
  ClearSearchList(mPrinterListModel);
  const int loaded = mPrinterListModel.Import(path->c_str());
  // Load results 2 to 4 give the same message 6 as a version that is refused; other failures give
  // message 2. A partial load passes both tests and goes on.
  if (loaded >= 2 && loaded <= 4) {
    delegate->showMessageDialogWithPrinterManagementPresenter(this, 6);
    ClearSearchList(mPrinterListModel);
    return;
  }
  if (loaded != MPL_LOAD_OK && loaded != MPL_LOAD_PART) {
    delegate->showMessageDialogWithPrinterManagementPresenter(this, 2);
    return;
  }
  std::string version;
  if (mPrinterListModel.GetImportedPrinterListVersion(version) != 0) {
    delegate->showMessageDialogWithPrinterManagementPresenter(this, 6);
    ClearSearchList(mPrinterListModel);
    return;
  }
  if (!appSpec_) {
    VELMORA_APPLOG_E(0, "fail Get AppSpec Instance");
    ClearSearchList(mPrinterListModel);
    return;
  }
  if (!velmora::console::ImportableListVersion(version, appSpec_->SupportPrinterListVersion())) {
    delegate->showMessageDialogWithPrinterManagementPresenter(this, 6);
    ClearSearchList(mPrinterListModel);
    return;
  }
  // The notice about a partial load waits until the version is accepted, so a file with a refused
  // version shows a single message.
  if (loaded == MPL_LOAD_PART) delegate->showMessageDialogWithPrinterManagementPresenter(this, 7);
  if (!windows_ || windows_->runSelectionWindow(this) != 1) return;

  // The flag covers just the index update and the merge. A failed merge is therefore logged
  // without returning, so that the flag is reset and the display refreshed.
  imported_ = true;
  updateNicIndexForImportPrinters();
  if (!mergePrinterInfosWithDelegate(delegate)) VELMORA_APPLOG_E(0, "GetAddedPrinterInfoAndMerge() failed.");
  imported_ = false;
  delegate->updateDisplayWithPrinterManagementPresenter(this);
  if (usage_) usage_->count("ImportPrinterList");
}

// Keeps the user interface running while a worker does the search, and returns only when the
// worker has ended. The result is 0 when no matching network printer is selected, otherwise the
// worker's code.
uint32_t OVPrinterManagementPresenter::updateNicIndexForImportPrinters() {
  if (!mPrinterListModel.NetworkConnectionPrinterSelected(NETWORK_LEAVE_OUT_IPV4)) {
    VELMORA_APPLOG_D(0, "Update target printer is not selected.");
    return 0;
  }
  // Both values are shared because the worker and the running callback hold their own copies. The
  // worker stores the result before it sets finished.
  auto result = std::make_shared<std::atomic<uint32_t>>(1);
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::thread worker([this, result, finished] {
    *result = threadUpdateNicIndexForImportPrinters();
    *finished = true;
  });
  auto running = [finished] { return !finished->load(); };
  if (windows_)
    windows_->runProgressWindow(localizedString("IDS_MSG_OV105"), running);
  else if (velmora::platform::ModalSessionService* sessions = velmora::platform::uiServices().modalSessions)
    sessions->runWhile(running, std::chrono::milliseconds(50));
  // With neither a progress window nor a modal session, this join does all the waiting. It is
  // needed in every case, because the worker uses this object and destroying a joinable thread
  // ends the program.
  worker.join();
  return *result;
}

// Searches the local networks, then updates the interface index of the selected printers. It
// returns 1 if the search cannot start, otherwise the update's code, where 0 is success.
uint32_t OVPrinterManagementPresenter::threadUpdateNicIndexForImportPrinters() {
  // No window is redrawn during this search; the callback lives until the model is done with it.
  auto* callback = new OVPrinterSearchResultCallback();
  const std::string community = getCommunityName();
  uint32_t result = 1;
  // Cleared before the search starts so that the wait below sees this search's end. If the start
  // fails, the flag is set by hand and the wait ends at once.
  callback->ResetDone(false);
  if (!mPrinterListModel.SearchPrintersForImport(callback, SEARCH_LOCAL_NETWORKS, "", searchTimeOut_,
                                                 hopCount_, cancelInterval_, community.c_str())) {
    VELMORA_APPLOG_E(0, "SearchPrintersForImport() failed.");
    callback->ResetDone(true);
  } else {
    result = static_cast<uint32_t>(mPrinterListModel.UpdateSelectionPrinterNicIndex(NETWORK_LEAVE_OUT_IPV4));
    if (result != 0) VELMORA_APPLOG_E(result, "UpdateSelectionPrinterNicIndex() failed.");
  }
  // The 30 seconds count from here, after the index update has returned, and not from the start of
  // the search.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!callback->Done() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // After a timeout the model may still call the callback, so deleting it then would leave a
  // dangling pointer.
  if (callback->Done())
    delete callback;
  else
    VELMORA_APPLOG_E(0, "the interface-index search has not ended; its callback is kept.");
  return result;
}

// Saves the current list, not the working one, which is why the working list is applied before the
// file dialog opens. Each refused question or failed step ends the export without writing a file.
void OVPrinterManagementPresenter::exportWithDelegate(OVPrinterManagementPresenterDelegate* delegate) {
  if (!delegate || !mWorkPrinterList || communications_) return;
  if (!delegate->showConfirmationPanelWithPrinterManagementPresenter(this, 3)) return;
  bool exportable = false;
  for (uint32_t id : mWorkPrinterList->GetPrinterIds()) {
    std::string type;
    // One printer with a readable port type other than usb or ipv6 is enough to go on. A list of
    // one usb and one ipv6 printer stops with message 10.
    if (mWorkPrinterList->GetPortType(id, type) && type != "usb" && type != "ipv6") {
      exportable = true;
      break;
    }
  }
  if (!exportable) {
    delegate->showMessageDialogWithPrinterManagementPresenter(this, 10);
    return;
  }
  // The result has three cases: -1 is an error, 0 skips the second confirmation, and other values
  // ask for it. The working list is applied in both of the last two.
  const int compared = mPrinterListModel.CmpPrinterListMemAndTarget(*mWorkPrinterList);
  if (compared == -1) {
    VELMORA_APPLOG_E(0, "fail compare printer list");
    return;
  }
  if (compared != 0 && !delegate->showConfirmationPanelWithPrinterManagementPresenter(this, 4)) return;
  if (!applyCurrentPrinterListWithDelegate(delegate)) return;
  const std::optional<std::string> path = delegate->showFileDialogWithPrinterManagementPresenter(this, 1);
  if (!path || path->empty()) return;
  const bool written = mPrinterListModel.SaveCurrentPrinterList(path->c_str(), false);
  delegate->showMessageDialogWithPrinterManagementPresenter(this, written ? 9 : 1);
  if (usage_) usage_->count("ExportPrinterList");
}

}  // namespace velmora::console
